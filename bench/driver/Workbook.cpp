// orvane-bench subcommands for the workbook file tools:
//   split IN.xlsx OUT.zip              what the split page saves
//   merge OUT.xlsx IN1.xlsx IN2.xlsx…  what the merge page saves
//   repack IN.xlsx OUT.xlsx            every part's stored bytes copied into a new
//                                      package once, no editing: the floor for split
//   make-workbook OUT.xlsx SHEETS ROWS COLS [PREFIX]   a large styled workbook for timing

#include "Driver.h"

#include "xlsx/Workbook.h"
#include "files/WorkbookJobs.h"
#include "package/Package.h"
#include "package/Zip.h"

#include <QFile>
#include <QSaveFile>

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

// "<code> [subject] (file): detail", so sweeps can count refusals by code.
QString describe(const ooxml::EngineError& error)
{
    QString text = QString::fromLatin1(ooxml::errorCodeName(error.code));
    if (!error.subject.isEmpty())
        text += QStringLiteral(" [%1]").arg(error.subject);
    if (!error.file.isEmpty())
        text += QStringLiteral(" (%1)").arg(error.file);
    return text + QStringLiteral(": ") + error.detail;
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        driverError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

int runSplit(const QStringList& args)
{
    if (args.size() != 2) {
        driverError(QStringLiteral("usage: split IN.xlsx OUT.zip"));
        return 2;
    }
    std::optional<QByteArray> in = readAll(args[0]);
    if (!in)
        return 1;
    ooxml::EngineError error;
    std::optional<QByteArray> zip = splitWorkbookArchive(*in, &error);
    if (!zip) {
        driverError(QStringLiteral("split failed: %1").arg(describe(error)));
        return 1;
    }
    return writeAll(args[1], *zip) ? 0 : 1;
}

int runMerge(const QStringList& args)
{
    if (args.size() < 2) {
        driverError(QStringLiteral("usage: merge OUT.xlsx IN1.xlsx [IN2.xlsx ...]"));
        return 2;
    }
    QList<QByteArray> buffers;
    QStringList names;
    for (int i = 1; i < args.size(); ++i) {
        std::optional<QByteArray> in = readAll(args[i]);
        if (!in)
            return 1;
        buffers.append(*in);
        names.append(args[i]);
    }
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks(buffers, &error, names);
    if (!out) {
        driverError(QStringLiteral("merge failed: %1").arg(describe(error)));
        return 1;
    }
    return writeAll(args[0], *out) ? 0 : 1;
}

int runRepack(const QStringList& args)
{
    if (args.size() != 2) {
        driverError(QStringLiteral("usage: repack IN.xlsx OUT.xlsx"));
        return 2;
    }
    std::optional<QByteArray> in = readAll(args[0]);
    if (!in)
        return 1;
    ooxml::EngineError error;
    ooxml::Package pkg;
    std::optional<QByteArray> bytes;
    if (!pkg.load(*in, &error) || !(bytes = pkg.save(&error))) {
        driverError(describe(error));
        return 1;
    }
    return writeAll(args[1], *bytes) ? 0 : 1;
}

QByteArray sheetXml(int sheet, int rows, int cols, int stringsPerSheet)
{
    QByteArray x;
    x.reserve(rows * cols * 40);
    x +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"1\" width=\"18\" customWidth=\"1\"/></cols>"
        "<sheetData>";
    for (int r = 0; r < rows; ++r) {
        x += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < cols; ++c) {
            QByteArray ref;
            int cc = c + 1;
            while (cc > 0) {
                ref.prepend(char('A' + (cc - 1) % 26));
                cc = (cc - 1) / 26;
            }
            ref += QByteArray::number(r + 1);
            const int style = 1 + (r + c) % 4;
            switch (c % 4) {
            case 0: // text from the shared strings
                x += "<c r=\"" + ref + "\" s=\"" + QByteArray::number(style) + "\" t=\"s\"><v>"
                    + QByteArray::number((sheet * 7 + r * cols + c) % stringsPerSheet) + "</v></c>";
                break;
            case 1: // a date
                x += "<c r=\"" + ref + "\" s=\"5\"><v>" + QByteArray::number(45000 + (r % 900)) + "</v></c>";
                break;
            case 2: // a number
                x += "<c r=\"" + ref + "\" s=\"" + QByteArray::number(style) + "\"><v>"
                    + QByteArray::number(r * 1.25 + c, 'g', 10) + "</v></c>";
                break;
            default: // a formula with its cached result
                x += "<c r=\"" + ref + "\" s=\"6\"><f>" + "C" + QByteArray::number(r + 1) + "*2</f><v>"
                    + QByteArray::number((r * 1.25 + 2) * 2, 'g', 10) + "</v></c>";
                break;
            }
        }
        x += "</row>";
    }
    x +=
        "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "</worksheet>";
    return x;
}

int runMakeWorkbook(const QStringList& args)
{
    if (args.size() != 4 && args.size() != 5) {
        driverError(QStringLiteral("usage: make-workbook OUT.xlsx SHEETS ROWS COLS [SHEET-NAME-PREFIX]"));
        return 2;
    }
    const int sheets = args[1].toInt();
    const int rows = args[2].toInt();
    const int cols = args[3].toInt();
    if (sheets < 1 || rows < 1 || cols < 1) {
        driverError(QStringLiteral("SHEETS, ROWS and COLS must be positive"));
        return 2;
    }
    const int strings = 2000;
    const QByteArray prefix = args.size() == 5 ? args[4].toUtf8() : QByteArray("表");
    ooxml::ZipWriter w;
    const QDateTime when(QDate(2024, 1, 1), QTime(0, 0));
    QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    QByteArray wb = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
    QByteArray wbRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int s = 1; s <= sheets; ++s) {
        types += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(s)
            + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        wb += "<sheet name=\"" + prefix + QByteArray::number(s) + "\" sheetId=\"" + QByteArray::number(s)
            + "\" r:id=\"rId" + QByteArray::number(s) + "\"/>";
        wbRels += "<Relationship Id=\"rId" + QByteArray::number(s)
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet"
            + QByteArray::number(s) + ".xml\"/>";
    }
    types += "</Types>";
    wb += "</sheets><definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'" + prefix
        + "1'!$A$1:$D$20</definedName>"
          "</definedNames></workbook>";
    wbRels +=
        "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "</Relationships>";
    const QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></numFmts>"
        "<fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/><name val=\"Calibri\"/></font>"
        "<font><i/><sz val=\"12\"/><name val=\"宋体\"/></font></fonts>"
        "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
        "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
        "<border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/><bottom style=\"thick\"/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"7\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
        "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFill=\"1\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyBorder=\"1\"/>"
        "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"10\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        "<dxfs count=\"0\"/></styleSheet>";
    QByteArray sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
        + QByteArray::number(qint64(sheets) * rows * ((cols + 3) / 4)) + "\" uniqueCount=\""
        + QByteArray::number(strings) + "\">";
    static const char* const surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄"};
    for (int i = 0; i < strings; ++i)
        sst += QByteArray("<si><t>") + surnames[i % 8] + "某" + QByteArray::number(i) + "</t></si>";
    sst += "</sst>";
    w.addFile(QStringLiteral("[Content_Types].xml"), types, ooxml::ZipWriter::Deflated, 6, when);
    w.addFile(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>",
        ooxml::ZipWriter::Deflated, 6, when);
    w.addFile(QStringLiteral("xl/workbook.xml"), wb, ooxml::ZipWriter::Deflated, 6, when);
    w.addFile(QStringLiteral("xl/_rels/workbook.xml.rels"), wbRels, ooxml::ZipWriter::Deflated, 6, when);
    w.addFile(QStringLiteral("xl/styles.xml"), styles, ooxml::ZipWriter::Deflated, 6, when);
    w.addFile(QStringLiteral("xl/sharedStrings.xml"), sst, ooxml::ZipWriter::Deflated, 6, when);
    for (int s = 1; s <= sheets; ++s)
        w.addFile(QStringLiteral("xl/worksheets/sheet%1.xml").arg(s), sheetXml(s, rows, cols, strings),
                  ooxml::ZipWriter::Deflated, 6, when);
    QString error;
    std::optional<QByteArray> out = w.finish(&error);
    if (!out) {
        driverError(error);
        return 1;
    }
    return writeAll(args[0], *out) ? 0 : 1;
}

const DriverCommand kSplit(QStringLiteral("split"), QStringLiteral("IN.xlsx OUT.zip"), runSplit);
const DriverCommand kMerge(QStringLiteral("merge"), QStringLiteral("OUT.xlsx IN1.xlsx [IN2.xlsx ...]"),
                           runMerge);
const DriverCommand kRepack(QStringLiteral("repack"), QStringLiteral("IN.xlsx OUT.xlsx"), runRepack);
const DriverCommand kMakeWorkbook(QStringLiteral("make-workbook"),
                                  QStringLiteral("OUT.xlsx SHEETS ROWS COLS [SHEET-NAME-PREFIX]"),
                                  runMakeWorkbook);

} // namespace
