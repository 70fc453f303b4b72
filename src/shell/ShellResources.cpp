#include "ShellResources.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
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

void applyShellLook()
{
    initShellResources();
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
