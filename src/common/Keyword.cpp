#include "Keyword.h"

#include "Pinyin.h"

#include <QStringMatcher>

QString BuildKeyword(QStringView value)
{
    static constexpr QChar kDot(0x00B7);
    QString keyword;
    keyword.reserve(value.size() * 8 + 2);
    keyword.append(value);
    keyword.append(u'|');

    QString initials;
    initials.reserve(value.size());
    const qsizetype dot = value.indexOf(kDot);
    if (dot < 0) {
        AppendPinyin(value, keyword, initials);
    } else {
        // Only the first dot goes: it separates a transcribed given name from
        // the family name, and the pinyin should read as one word.
        QString withoutDot;
        withoutDot.reserve(value.size() - 1);
        withoutDot.append(value.left(dot));
        withoutDot.append(value.mid(dot + 1));
        AppendPinyin(withoutDot, keyword, initials);
    }
    keyword.append(u'|');
    keyword.append(initials);
    return keyword;
}

QList<int> FilterRows(const QList<PastedRow>& rows, const QString& query)
{
    QList<int> shown;
    if (query.isEmpty()) {
        shown.resize(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            shown[i] = i;
        return shown;
    }
    const QStringMatcher matcher(query, Qt::CaseSensitive);
    for (int i = 0; i < rows.size(); ++i) {
        const QString& keyword = rows[i].keyword();
        if (keyword.size() >= query.size() && matcher.indexIn(keyword) >= 0)
            shown.append(i);
    }
    return shown;
}

QStringList KeywordSuggestions(const QList<PastedRow>& rows, const QString& keyColumn,
                               const QString& query)
{
    QStringList out;
    if (query.isEmpty())
        return out;
    for (int i : FilterRows(rows, query))
        out.append(rows[i].text(keyColumn));
    return out;
}
