// orvane-bench subcommands for the spreadsheet template generator:
//   fill-xlsx ...  see bench/fill/FillXlsx.h (orvane-bench runs it in
//       orvane-bench-fill; this copy answers when called here directly)
//   grid IN.xlsx
//       the preview's grid model (20 columns at least) as JSON.

#include "../fill/FillXlsx.h"
#include "Driver.h"

#include "xlsx/Workbook.h"
#include "xlsx/WorkbookGrid.h"

#include <QFile>

#include <cstdio>

namespace {

std::optional<QByteArray> readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        driverError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return std::nullopt;
    }
    return f.readAll();
}

int runGrid(const QStringList& args)
{
    if (args.size() != 1) {
        driverError(QStringLiteral("usage: grid IN.xlsx"));
        return 2;
    }
    const std::optional<QByteArray> bytes = readAll(args[0]);
    if (!bytes)
        return 1;
    ooxml::Workbook wb;
    QString error;
    if (!wb.load(*bytes, &error)) {
        driverError(QStringLiteral("not a workbook: %1").arg(error));
        return 1;
    }
    GridOptions options;
    options.minColLength = 20;
    const std::optional<QList<GridSheet>> grid = WorkbookToGrid(wb, options, &error);
    if (!grid) {
        driverError(QStringLiteral("grid failed: %1").arg(error));
        return 1;
    }
    const QByteArray json = gridToJson(*grid);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}

const DriverCommand kFillXlsx(QStringLiteral("fill-xlsx"), QLatin1String(kFillXlsxUsage), runFillXlsx);
const DriverCommand kGrid(QStringLiteral("grid"), QStringLiteral("IN.xlsx"), runGrid);

} // namespace
