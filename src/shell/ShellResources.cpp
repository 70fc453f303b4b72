#include "ShellResources.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QPalette>
#include <QTranslator>

static void initResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(ui);
    Q_INIT_RESOURCE(translations);
}

void initShellResources()
{
    static const bool done = [] {
        initResourcesOutsideNamespace();
        return true;
    }();
    (void)done;
}

QStringList chineseUiFontFamilies()
{
    // Han characters are drawn in the forms of the first family that has them.
    // Without a Chinese locale the system's fallback is often a Japanese
    // family (直, 骨, 复 then look wrong), so the Simplified Chinese families
    // come first on every platform; each also carries Latin letters.
    return {QStringLiteral("Noto Sans CJK SC"),   QStringLiteral("Source Han Sans SC"),
            QStringLiteral("Microsoft YaHei"),    QStringLiteral("Microsoft YaHei UI"),
            QStringLiteral("PingFang SC"),        QStringLiteral("Noto Sans SC"),
            QStringLiteral("WenQuanYi Micro Hei")};
}

void applyChineseLocaleAndFont()
{
    // Qt's own texts and formats (dialogs, dates, numbers) read as in China,
    // whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    QFont font = QApplication::font();
    QStringList families = chineseUiFontFamilies();
    for (const QString& family : font.families().isEmpty() ? QStringList{font.family()} : font.families())
        if (!families.contains(family))
            families.append(family);
    font.setFamilies(families);
    QApplication::setFont(font);
}

void applyShellLook()
{
    initShellResources();
    applyChineseLocaleAndFont();
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral(":/i18n/qtbase_zh_CN.qm")))
        QCoreApplication::installTranslator(translator);
    QFile sheet(QStringLiteral(":/theme/orvane.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    // Widgets that paint themselves (spinners, drop-zone icons, selections) take
    // the primary colour from the palette.
    QPalette palette = QApplication::palette();
    const QColor primary(0x11, 0xb4, 0xa0);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::Link, primary);
    palette.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(palette);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon-128.png")));
}
