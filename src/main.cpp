#include "app/AppPages.h"
#include "host/DesktopHost.h"
#include "host/DropFolderWatcher.h"
#include "host/WindowShadow.h"
#include "shell/MainWindow.h"
#include "shell/ShellResources.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("Vesslo"));

    const QString resourceDir = findResourceDir();
    if (resourceDir.isEmpty()) {
        std::fprintf(stderr, "error while running the application: the program's own folder cannot be determined\n");
        return 1;
    }

    applyShellLook();
    registerAllPages();

    DesktopHost host(resourceDir);
    MainWindow window(&host);
    host.setWindow(&window);

    // Setup step: the drop-folder watcher (which stops quietly when the folder
    // is missing), then the window shadow.
    const auto watcher = DropFolderWatcher::start(host.resolveResource(QStringLiteral("file-watcher")), &host);
    applyWindowShadow(&window);

    window.show();
    return app.exec();
}
