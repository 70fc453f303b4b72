#include "app/AppPages.h"
#include "host/CommandLine.h"
#include "host/DesktopHost.h"
#include "host/DropFolderWatcher.h"
#include "host/ProcessEnd.h"
#include "host/WindowShadow.h"
#include "shell/MainWindow.h"
#include "shell/ShellResources.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

namespace {
// A windowed program has no console of its own: the answer goes to the console
// it was started from, unless its output is already a file or a pipe.
void printToParentConsole()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE* console = std::freopen("CONOUT$", "w", stdout);
        (void)console;
        SetConsoleOutputCP(CP_UTF8);
    }
}
} // namespace
#endif

int main(int argc, char** argv)
{
    // --version and --help answer without a window (and without a display).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (const auto info = commandLineInfo(args)) {
#ifdef _WIN32
        printToParentConsole();
#endif
        std::fputs(info->toUtf8().constData(), stdout);
        return 0;
    }

    int code = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Orvane"));
        QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));
        QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
        QApplication::setDesktopFileName(QStringLiteral("Vesslo"));

        const QString resourceDir = findResourceDir();
        if (resourceDir.isEmpty()) {
            std::fputs("运行程序时出错：程序所在的文件夹和用户数据文件夹都不能存放数据\n", stderr);
            return 1;
        }

        applyShellLook();
        registerAllPages();

        DesktopHost host(resourceDir);
        MainWindow window(&host);
        host.setWindow(&window);

        // Setup step: the drop-folder watcher (which stops quietly when the folder
        // is missing), then the window shadow.
        const auto watcher = DropFolderWatcher::start(host.resolveResource(QStringLiteral("file-watcher")),
                                                      &host);
        applyWindowShadow(&window);

        window.show();
        code = app.exec();
        // Pages never wait for their work when they go; work still reading or
        // writing through the host ends before the host does.
        QThreadPool::globalInstance()->waitForDone();
    }
    // The window, the pages, the host and the application are gone here.
    return endProcess(code);
}
