// orvane-bench subcommands for the spreadsheet template generator:
//   fill-xlsx TEMPLATE.xlsx DATA.txt OUT.xlsx [--keep-sizes] [--keep-print-areas] [--keep-visibility]
//       what the page generates: DATA.txt is pasted text (UTF-8, tab-separated);
//       the three switches are on as on the page, each flag turns one off.
//       Prints "changed N"; on failure exits 1 with a one-line reason.
//   grid IN.xlsx
//       the preview's grid model (20 columns at least) as JSON.

#include "Driver.h"

#include "TemplateGenerators/ExcelTemplateGeneration.h"
#include "TemplateGenerators/WorkbookGrid.h"
#include "ooxml/Workbook.h"

#include <QFile>
#include <QSaveFile>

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

int runFillXlsx(const QStringList& arguments)
{
    QStringList args = arguments;
    GenerateOptions options;
    for (int i = int(args.size()) - 1; i >= 0; --i) {
        if (args[i] == QLatin1String("--keep-sizes"))
            options.sameCellSize = false;
        else if (args[i] == QLatin1String("--keep-print-areas"))
            options.samePrintArea = false;
        else if (args[i] == QLatin1String("--keep-visibility"))
            options.hideUnchanged = false;
        else
            continue;
        args.removeAt(i);
    }
    if (args.size() != 3) {
        driverError(QStringLiteral("usage: fill-xlsx TEMPLATE.xlsx DATA.txt OUT.xlsx [--keep-sizes] "
                                   "[--keep-print-areas] [--keep-visibility]"));
        return 2;
    }
    const std::optional<QByteArray> templateBytes = readAll(args[0]);
    const std::optional<QByteArray> text = readAll(args[1]);
    if (!templateBytes || !text)
        return 1;
    const PastedTable data = ParsePastedTable(QString::fromUtf8(*text));
    const GenerateResult result = GenerateWorkbook(*templateBytes, data, options);
    if (!result.bytes) {
        driverError(QStringLiteral("fill failed: %1").arg(generateFailureDetail(result.failure)));
        return 1;
    }
    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(*result.bytes) != result.bytes->size()
        || !out.commit()) {
        driverError(QStringLiteral("cannot write %1: %2").arg(args[2], out.errorString()));
        return 1;
    }
    std::printf("changed %d\n", result.changed);
    if (result.rowsWithoutName > 0)
        std::printf("skipped %d\n", result.rowsWithoutName);
    return 0;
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

const DriverCommand kFillXlsx(
    QStringLiteral("fill-xlsx"),
    QStringLiteral("TEMPLATE.xlsx DATA.txt OUT.xlsx [--keep-sizes] [--keep-print-areas] [--keep-visibility]"),
    runFillXlsx);
const DriverCommand kGrid(QStringLiteral("grid"), QStringLiteral("IN.xlsx"), runGrid);

} // namespace
