#include "Driver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMap>

#include <cstdio>
#include <cstring>
#include <memory>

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
    // Laying out text needs the fonts of a GUI application (offscreen by default).
    const bool gui = argc > 1 && std::strcmp(argv[1], "render-docx") == 0;
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(gui ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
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
