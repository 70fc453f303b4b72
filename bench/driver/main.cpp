#include "Driver.h"

#include <QCoreApplication>
#include <QApplication>
#include <QMap>

#include <cstdio>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

struct Entry {
    QString usage;
    DriverCommand::Run run;
};

QMap<QString, Entry>& registry()
{
    static QMap<QString, Entry> commands;
    return commands;
}

} // namespace

DriverCommand::DriverCommand(const QString& name, const QString& usage, Run run)
{
    registry().insert(name, Entry{usage, std::move(run)});
}

void driverError(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

int main(int argc, char** argv)
{
#ifdef _WIN32
    // Output as on Linux: LF line ends, bytes as written.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Laying out and showing documents needs a GUI application (render-docx:
    // offscreen by default).
    const bool render = argc > 1 && std::strcmp(argv[1], "render-docx") == 0;
    const bool gui = render || (argc > 1 && std::strcmp(argv[1], "show-docx") == 0);
    if (render && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(gui ? new QApplication(argc, argv)
                                              : new QCoreApplication(argc, argv));
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty() || !registry().contains(args.first())) {
        driverError(QStringLiteral("usage: orvane-bench COMMAND ARGS..."));
        for (auto it = registry().cbegin(); it != registry().cend(); ++it)
            driverError(QStringLiteral("  %1 %2").arg(it.key(), it->usage));
        return 2;
    }
    const QString name = args.takeFirst();
    return registry().value(name).run(args);
}
