#include "RowNotice.h"

QString rowNoticeMessage(const QString& keyColumn, const std::optional<QString>& keyValue)
{
    return keyColumn + QLatin1Char(':') + keyValue.value_or(QString());
}

bool pastedMark(const std::optional<QString>& cell)
{
    return cell && *cell == QStringLiteral("是");
}

QString markNoticeDescription(bool ticked)
{
    return QStringLiteral("当前标记为：") + markText(ticked);
}

QString markText(bool ticked)
{
    return ticked ? QStringLiteral("是") : QStringLiteral("否");
}
