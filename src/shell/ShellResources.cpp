#include "ShellResources.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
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
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon-128.png")));
}
