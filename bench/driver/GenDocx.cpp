// orvane-bench gen-docx DATA.xlsx TEMPLATE.docx OUT.docx
// orvane-bench gen-docx --per-row NAMECOLUMN DATA.xlsx TEMPLATE.docx OUT.zip
//
// What the document template generator page does on "点击下载": the data workbook
// read as the page reads it (in-cell pictures included), then one document with
// every row, or one document per row named after NAMECOLUMN, packed in a ZIP.

#include "Driver.h"

#include "TemplateGenerators/DataWorkbook.h"
#include "TemplateGenerators/DocumentGeneration.h"

#include <QFile>
#include <QSaveFile>

namespace {

std::optional<QByteArray> readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        driverError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return std::nullopt;
    }
    return f.readAll();
}

int runGenDocx(QStringList args)
{
    QString nameColumn;
    bool perRow = false;
    if (!args.isEmpty() && args.first() == QLatin1String("--per-row")) {
        if (args.size() < 2) {
            driverError(QStringLiteral("--per-row needs a column title"));
            return 2;
        }
        perRow = true;
        nameColumn = args.at(1);
        args = args.mid(2);
    }
    if (args.size() != 3) {
        driverError(QStringLiteral(
            "usage: orvane-bench gen-docx [--per-row NAMECOLUMN] DATA.xlsx TEMPLATE.docx OUT"));
        return 2;
    }
    std::optional<QByteArray> data = readFile(args.at(0));
    const std::optional<QByteArray> tpl = data ? readFile(args.at(1)) : std::nullopt;
    if (!data || !tpl)
        return 1;
    ooxml::EngineError error;
    const std::optional<DataTable> table = readDataWorkbook(*data, &error);
    data.reset(); // as the page, which keeps the rows and not the file
    if (!table) {
        driverError(
            QStringLiteral("cannot read %1: %2 %3")
                .arg(args.at(0), QString::fromLatin1(ooxml::errorCodeName(error.code)), error.detail));
        return 1;
    }
    const GenerationResult result = perRow ? generatePerRow(*tpl, table->rows, nameColumn)
                                           : generateAllRows(*tpl, table->rows);
    switch (result.failure) {
    case GenerationResult::Failure::None:
        break;
    case GenerationResult::Failure::NoData:
        driverError(QStringLiteral("no data rows in %1").arg(args.at(0)));
        return 1;
    case GenerationResult::Failure::Refused:
        driverError(QStringLiteral("template refused: %1 %2")
                        .arg(QString::fromLatin1(ooxml::errorCodeName(result.error.code)), result.detail));
        return 1;
    case GenerationResult::Failure::MissingName:
        driverError(
            QStringLiteral("row %1 has no value in \"%2\" to name its file").arg(result.row).arg(nameColumn));
        return 1;
    case GenerationResult::Failure::PackFailed:
        driverError(QStringLiteral("cannot pack the archive: %1").arg(result.detail));
        return 1;
    }
    QSaveFile out(args.at(2));
    if (!out.open(QIODevice::WriteOnly) || out.write(result.bytes) != result.bytes.size() || !out.commit()) {
        driverError(QStringLiteral("cannot write %1: %2").arg(args.at(2), out.errorString()));
        return 1;
    }
    return 0;
}

const DriverCommand
    kGenDocx(QStringLiteral("gen-docx"),
             QStringLiteral("[--per-row NAMECOLUMN] DATA.xlsx TEMPLATE.docx OUT.docx|OUT.zip"), runGenDocx);

} // namespace
