#include "FillXlsx.h"

#include "TemplateGenerators/ExcelTemplateGeneration.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <optional>

namespace {

void fail(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return std::nullopt;
    }
    return f.readAll();
}

} // namespace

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
        fail(QStringLiteral("usage: fill-xlsx %1").arg(QLatin1String(kFillXlsxUsage)));
        return 2;
    }
    const std::optional<QByteArray> templateBytes = readAll(args[0]);
    const std::optional<QByteArray> text = readAll(args[1]);
    if (!templateBytes || !text)
        return 1;
    const PastedTable data = ParsePastedTable(QString::fromUtf8(*text));
    const GenerateResult result = GenerateWorkbook(*templateBytes, data, options);
    if (!result.bytes) {
        fail(QStringLiteral("fill failed: %1").arg(generateFailureDetail(result.failure)));
        return 1;
    }
    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(*result.bytes) != result.bytes->size()
        || !out.commit()) {
        fail(QStringLiteral("cannot write %1: %2").arg(args[2], out.errorString()));
        return 1;
    }
    std::printf("changed %d\n", result.changed);
    if (result.rowsWithoutName > 0)
        std::printf("skipped %d\n", result.rowsWithoutName);
    return 0;
}
