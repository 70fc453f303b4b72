#include "package/Zip.h"
#include "support/FakeHost.h"
#include "support/Wine.h"
#include "table/PastedTable.h"
#include "files/ExportTable.h"
#include "xlsx/Workbook.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pugixml.hpp>

using ExportRows = QList<ExportRow>;
Q_DECLARE_METATYPE(ExportRows)

namespace {

std::optional<double> noNumber()
{
    return std::nullopt;
}

ExportField text(const QString& name, const QString& value)
{
    return {name, ExportValue(value)};
}

ExportField number(const QString& name, std::optional<double> value)
{
    return {name, ExportValue(value)};
}

// "A1|s|text" or "B2|n|2.5" per cell, row by row.
QString cellLine(const QString& ref, char type, const QString& value)
{
    return ref + QLatin1Char('|') + QLatin1Char(type) + QLatin1Char('|') + value;
}

QByteArray zipEntry(const QByteArray& archive, const QString& name)
{
    ooxml::ZipReader zip;
    QString error;
    if (!zip.open(archive, &error))
        return {};
    const int index = zip.indexOf(name);
    if (index < 0)
        return {};
    return zip.read(index, &error).value_or(QByteArray());
}

// The cells of the sheet as written, read straight from its XML.
QStringList cellsFromXml(const QByteArray& archive)
{
    const QByteArray xml = zipEntry(archive, QStringLiteral("xl/worksheets/sheet1.xml"));
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata))
        return {QStringLiteral("unreadable sheet")};
    QStringList cells;
    for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            const QString ref = QString::fromUtf8(c.attribute("r").value());
            const QByteArray type = c.attribute("t").value();
            if (type == "inlineStr")
                cells.append(cellLine(ref, 's', QString::fromUtf8(c.child("is").child("t").text().get())));
            else if (type.isEmpty())
                cells.append(cellLine(ref, 'n', QString::number(c.child("v").text().as_double(), 'g', 17)));
            else
                cells.append(cellLine(ref, '?', QString::fromUtf8(type)));
        }
    return cells;
}

// The cells as the program's own workbook reader sees them.
QStringList cellsFromEngine(const QByteArray& archive, QStringList* sheets)
{
    ooxml::Workbook book;
    QString error;
    if (!book.load(archive, &error))
        return {u"unreadable: "_qs + error};
    *sheets = book.sheetNames();
    const std::optional<ooxml::SheetData> sheet = book.readSheet(0, &error);
    if (!sheet)
        return {u"unreadable sheet: "_qs + error};
    QStringList cells;
    for (const ooxml::Cell& c : sheet->cells) {
        const QString ref = ooxml::cellReference(c.row, c.column);
        if (c.value.type == ooxml::CellValue::Type::Text)
            cells.append(cellLine(ref, 's', c.value.text));
        else if (c.value.type == ooxml::CellValue::Type::Number)
            cells.append(cellLine(ref, 'n', QString::number(c.value.number, 'g', 17)));
        else
            cells.append(cellLine(ref, '?', QString()));
    }
    return cells;
}

// Reads the workbook with openpyxl; nothing when it is not installed.
const char kOpenpyxlScript[] = R"PY(
import json, sys
try:
    import openpyxl
except ImportError:
    sys.exit(3)
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "cells": []}
ws = wb.worksheets[0]
for (r, c) in sorted(ws._cells):
    cell = ws._cells[(r, c)]
    v = cell.value
    if cell.data_type == "n":
        v = float(v)
        v = str(int(v)) if v.is_integer() else repr(v)
    out["cells"].append([cell.coordinate, cell.data_type, v])
sys.stdout.write(json.dumps(out, ensure_ascii=False))
)PY";

struct OpenpyxlRead {
    bool available = false;
    QStringList sheets;
    QStringList cells;
    QString error;
};

OpenpyxlRead readWithOpenpyxl(const QByteArray& archive)
{
    OpenpyxlRead read;
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        return read;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size()) {
        read.error = QStringLiteral("cannot write the workbook");
        return read;
    }
    file.close();
    QProcess python;
    python.start(debianPython3(),
                 {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxlScript), pathForUnixProgram(path)});
    python.waitForFinished(60000);
    if (python.exitCode() == 3)
        return read;
    read.available = true;
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        read.error = QString::fromUtf8(python.readAllStandardError());
        return read;
    }
    const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const QJsonValue& s : out.value(QStringLiteral("sheets")).toArray())
        read.sheets.append(s.toString());
    for (const QJsonValue& v : out.value(QStringLiteral("cells")).toArray()) {
        const QJsonArray cell = v.toArray();
        const QString type = cell.at(1).toString();
        read.cells.append(cellLine(cell.at(0).toString(),
                                   type == u"s"_qs       ? 's'
                                       : type == u"n"_qs ? 'n'
                                                         : '?',
                                   cell.at(2).toString()));
    }
    return read;
}

} // namespace

class TestTableExport : public QObject {
    Q_OBJECT
private slots:
    void workbook_data();
    void workbook();
    void package();
    void escapes();
    void limits_data();
    void limits();
    void pastedRows();
    void exportTableSaves();
    void exportTableCancelled();
    void exportTableWriteFails();
    void exportTableTooLong();
};

void TestTableExport::workbook_data()
{
    QTest::addColumn<ExportRows>("rows");
    QTest::addColumn<QStringList>("cells");

    QTest::newRow("titles, then the page's own column")
        << ExportRows{{text(u"姓名"_qs, u"张三"_qs), text(u"学号"_qs, u"01"_qs), number(u"投票数"_qs, 3)},
                      {text(u"姓名"_qs, u"李四"_qs), text(u"学号"_qs, u"02"_qs), number(u"投票数"_qs, 2.5)}}
        << QStringList{cellLine(u"A1"_qs, 's', u"姓名"_qs),   cellLine(u"B1"_qs, 's', u"学号"_qs),
                       cellLine(u"C1"_qs, 's', u"投票数"_qs), cellLine(u"A2"_qs, 's', u"张三"_qs),
                       cellLine(u"B2"_qs, 's', u"01"_qs),     cellLine(u"C2"_qs, 'n', u"3"_qs),
                       cellLine(u"A3"_qs, 's', u"李四"_qs),   cellLine(u"B3"_qs, 's', u"02"_qs),
                       cellLine(u"C3"_qs, 'n', u"2.5"_qs)};
    QTest::newRow("columns in order of first appearance")
        << ExportRows{{text(u"a"_qs, u"1"_qs), text(u"b"_qs, u"2"_qs)},
                      {text(u"c"_qs, u"3"_qs), text(u"a"_qs, u"4"_qs)},
                      {text(u"b"_qs, u"5"_qs), text(u"d"_qs, u"6"_qs)}}
        << QStringList{cellLine(u"A1"_qs, 's', u"a"_qs), cellLine(u"B1"_qs, 's', u"b"_qs),
                       cellLine(u"C1"_qs, 's', u"c"_qs), cellLine(u"D1"_qs, 's', u"d"_qs),
                       cellLine(u"A2"_qs, 's', u"1"_qs), cellLine(u"B2"_qs, 's', u"2"_qs),
                       cellLine(u"A3"_qs, 's', u"4"_qs), cellLine(u"C3"_qs, 's', u"3"_qs),
                       cellLine(u"B4"_qs, 's', u"5"_qs), cellLine(u"D4"_qs, 's', u"6"_qs)};
    QTest::newRow("empty text is a cell, absent field and empty number are not")
        << ExportRows{{text(u"姓名"_qs, u"张三"_qs), number(u"投票数"_qs, -1)},
                      {text(u"姓名"_qs, QString()), number(u"投票数"_qs, noNumber())},
                      {number(u"投票数"_qs, 3000000000.0)}}
        << QStringList{cellLine(u"A1"_qs, 's', u"姓名"_qs), cellLine(u"B1"_qs, 's', u"投票数"_qs),
                       cellLine(u"A2"_qs, 's', u"张三"_qs), cellLine(u"B2"_qs, 'n', u"-1"_qs),
                       cellLine(u"A3"_qs, 's', QString()),  cellLine(u"B4"_qs, 'n', u"3000000000"_qs)};
    QTest::newRow("a table without rows has no cell at all") << ExportRows{} << QStringList{};
    QTest::newRow("texts come back as typed")
        << ExportRows{{text(u"备注"_qs, u"第一行\n第二行"_qs)},
                      {text(u"备注"_qs, u"a & b < c > \"d\" 'e'"_qs)},
                      {text(u"备注"_qs, u"  两边有空格  "_qs)},
                      {text(u"备注"_qs, u"😀 𠀀"_qs)},
                      {text(u"备注"_qs, u"0123"_qs)}}
        << QStringList{cellLine(u"A1"_qs, 's', u"备注"_qs),
                       cellLine(u"A2"_qs, 's', u"第一行\n第二行"_qs),
                       cellLine(u"A3"_qs, 's', u"a & b < c > \"d\" 'e'"_qs),
                       cellLine(u"A4"_qs, 's', u"  两边有空格  "_qs),
                       cellLine(u"A5"_qs, 's', u"😀 𠀀"_qs),
                       cellLine(u"A6"_qs, 's', u"0123"_qs)};
}

void TestTableExport::workbook()
{
    QFETCH(ExportRows, rows);
    QFETCH(QStringList, cells);

    ExportFailure failure = ExportFailure::Packing;
    const std::optional<QByteArray> archive = buildTableWorkbook(rows, &failure);
    QVERIFY(archive);
    QCOMPARE(int(failure), int(ExportFailure::None));
    QCOMPARE(cellsFromXml(*archive), cells);
    QStringList sheets;
    QCOMPARE(cellsFromEngine(*archive, &sheets), cells);
    QCOMPARE(sheets, QStringList{u"Sheet1"_qs});

    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlRead read = readWithOpenpyxl(*archive);
    if (!read.available)
        QSKIP("openpyxl is not installed; the sheet was checked from its XML only");
    QCOMPARE(read.error, QString());
    QCOMPARE(read.sheets, QStringList{u"Sheet1"_qs});
    QCOMPARE(read.cells, cells);
}

void TestTableExport::package()
{
    const std::optional<QByteArray> archive = buildTableWorkbook(
        {{text(u"姓名"_qs, u"张三"_qs)}, {text(u"姓名"_qs, u"李四"_qs)}});
    QVERIFY(archive);
    ooxml::ZipReader zip;
    QString error;
    QVERIFY2(zip.open(*archive, &error), qPrintable(error));
    QStringList names;
    for (const ooxml::ZipEntryInfo& entry : zip.entries()) {
        names.append(entry.name);
        QCOMPARE(entry.method, 8); // deflated
    }
    names.sort();
    // Texts live in the cells: no shared-string table.
    QCOMPARE(names,
             (QStringList{u"[Content_Types].xml"_qs, u"_rels/.rels"_qs, u"xl/_rels/workbook.xml.rels"_qs,
                          u"xl/styles.xml"_qs, u"xl/workbook.xml"_qs, u"xl/worksheets/sheet1.xml"_qs}));
    const QByteArray workbook = zipEntry(*archive, u"xl/workbook.xml"_qs);
    QVERIFY(workbook.contains("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"));
}

void TestTableExport::escapes()
{
    // Characters XML cannot carry are written as _xHHHH_, and an underscore that
    // would read as such a sequence is escaped itself; a carriage return survives
    // as a reference.
    const std::optional<QByteArray> archive = buildTableWorkbook(
        {{text(u"备注"_qs, QStringLiteral("a\x01z"))},
         {text(u"备注"_qs, u"_x0041_ and _x12_"_qs)},
         {text(u"备注"_qs, QStringLiteral("一\r\n二"))}});
    QVERIFY(archive);
    const QByteArray xml = zipEntry(*archive, u"xl/worksheets/sheet1.xml"_qs);
    QVERIFY2(xml.contains("<t>a_x0001_z</t>"), xml.constData());
    QVERIFY2(xml.contains("<t>_x005F_x0041_ and _x12_</t>"), xml.constData());
    QVERIFY2(xml.contains("<t>\xE4\xB8\x80&#13;\n\xE4\xBA\x8C</t>"), xml.constData());
    pugi::xml_document doc;
    QVERIFY(doc.load_buffer(xml.constData(), size_t(xml.size())));
}

void TestTableExport::limits_data()
{
    QTest::addColumn<ExportRows>("rows");
    QTest::addColumn<int>("failure");

    const QString longest(kMaxCellTextLength, QLatin1Char('x'));
    const QString tooLong(kMaxCellTextLength + 1, QLatin1Char('x'));
    QTest::newRow("value of 32767") << ExportRows{{text(u"备注"_qs, longest)}} << int(ExportFailure::None);
    QTest::newRow("value of 32768") << ExportRows{{text(u"备注"_qs, u"短"_qs)}, {text(u"备注"_qs, tooLong)}}
                                    << int(ExportFailure::TextTooLong);
    QTest::newRow("name of 32768") << ExportRows{{text(tooLong, u"x"_qs)}} << int(ExportFailure::TextTooLong);
    QTest::newRow("too long even in a table that is otherwise fine")
        << ExportRows{{text(u"a"_qs, u"1"_qs), number(u"b"_qs, 1)}, {text(u"a"_qs, tooLong)}}
        << int(ExportFailure::TextTooLong);

    ExportRow widest;
    for (qsizetype c = 0; c < kMaxSheetColumns; ++c)
        widest.append(text(QString::number(c), QString()));
    QTest::newRow("16384 columns") << ExportRows{widest} << int(ExportFailure::None);
    ExportRow tooWide = widest;
    tooWide.append(text(u"one more"_qs, QString()));
    QTest::newRow("16385 columns") << ExportRows{tooWide} << int(ExportFailure::TooManyColumns);
}

void TestTableExport::limits()
{
    QFETCH(ExportRows, rows);
    QFETCH(int, failure);
    ExportFailure got = ExportFailure::Packing;
    const std::optional<QByteArray> archive = buildTableWorkbook(rows, &got);
    QCOMPARE(int(got), failure);
    QCOMPARE(archive.has_value(), failure == int(ExportFailure::None));
}

void TestTableExport::pastedRows()
{
    // A pasted 关键词 column and the computed keyword both stay out of the export;
    // the page's conversion runs on a copy; an empty number leaves no cell.
    PastedTable table = ParsePastedTable(u"姓名\t关键词\t选择\n张三\told\t是\n李四\n"_qs);
    QCOMPARE(table.rows.size(), 2);
    table.rows[0].set(u"投票数"_qs, 2.0);
    table.rows[1].set(u"投票数"_qs, QVariant(QMetaType::fromType<double>()));
    const ExportConversion convert = [](PastedRow& row) {
        row.set(u"选择"_qs, row.text(u"选择"_qs) == u"是"_qs ? u"是"_qs : u"否"_qs);
    };
    const std::optional<QByteArray> archive = buildExportWorkbook(table.rows, convert);
    QVERIFY(archive);
    QCOMPARE(cellsFromXml(*archive),
             (QStringList{cellLine(u"A1"_qs, 's', u"姓名"_qs), cellLine(u"B1"_qs, 's', u"选择"_qs),
                          cellLine(u"C1"_qs, 's', u"投票数"_qs), cellLine(u"A2"_qs, 's', u"张三"_qs),
                          cellLine(u"B2"_qs, 's', u"是"_qs), cellLine(u"C2"_qs, 'n', u"2"_qs),
                          cellLine(u"A3"_qs, 's', u"李四"_qs), cellLine(u"B3"_qs, 's', u"否"_qs)}));
    // The table itself is untouched.
    QCOMPARE(table.rows[0].keyword(), u"张三|zhangsan|zs"_qs);
    QCOMPARE(table.rows[1].contains(u"选择"_qs), false);
}

void TestTableExport::exportTableSaves()
{
    FakeHost host;
    RecordingFeedback feedback;
    QObject context;
    const QString target = host.path(u"out.xlsx"_qs);
    host.saveAnswers = {target};
    const PastedTable table = ParsePastedTable(u"姓名\n张三\n李四\n"_qs);
    std::optional<ExportOutcome> outcome;
    ExportTable(&context, host, &feedback, table.rows, u"表格备注.xlsx"_qs, {},
                [&](ExportOutcome o) { outcome = o; });
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(int(*outcome), int(ExportOutcome::Saved));
    QCOMPARE(host.saveRequests.size(), 1);
    QCOMPARE(host.saveRequests[0].defaultPath, u"表格备注.xlsx"_qs);
    QCOMPARE(host.saveRequests[0].title, u"导出文件"_qs);
    QCOMPARE(host.saveRequests[0].filters.size(), 1);
    QCOMPARE(host.saveRequests[0].filters[0].name, u"xlsx"_qs);
    QCOMPARE(host.saveRequests[0].filters[0].extensions, QStringList{u"xlsx"_qs});
    const std::optional<QByteArray> written = host.readBinaryFile(target);
    QVERIFY(written);
    QCOMPARE(cellsFromXml(*written),
             (QStringList{cellLine(u"A1"_qs, 's', u"姓名"_qs), cellLine(u"A2"_qs, 's', u"张三"_qs),
                          cellLine(u"A3"_qs, 's', u"李四"_qs)}));
    QCOMPARE(feedback.toasts.size(), 0);
}

void TestTableExport::exportTableCancelled()
{
    FakeHost host;
    RecordingFeedback feedback;
    QObject context;
    host.saveAnswers = {std::nullopt};
    std::optional<ExportOutcome> outcome;
    ExportTable(&context, host, &feedback, ParsePastedTable(u"姓名\n张三\n"_qs).rows, u"表格标记.xlsx"_qs, {},
                [&](ExportOutcome o) { outcome = o; });
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(int(*outcome), int(ExportOutcome::Cancelled));
    QCOMPARE(host.saveRequests.size(), 1);
    QCOMPARE(host.readDir(host.resourceDir(), false)->size(), 0);
    QCOMPARE(feedback.toasts.size(), 0);
    QCOMPARE(feedback.notices.size(), 0);
}

void TestTableExport::exportTableWriteFails()
{
    FakeHost host;
    RecordingFeedback feedback;
    QObject context;
    // A folder that does not exist: the write fails and the user is told.
    host.saveAnswers = {host.path(u"missing/out.xlsx"_qs)};
    std::optional<ExportOutcome> outcome;
    ExportTable(&context, host, &feedback, ParsePastedTable(u"姓名\n张三\n"_qs).rows, u"投票统计.xlsx"_qs, {},
                [&](ExportOutcome o) { outcome = o; });
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(int(*outcome), int(ExportOutcome::WriteFailed));
    QCOMPARE(feedback.toasts.size(), 1);
    QCOMPARE(int(feedback.toasts[0].kind), int(ToastKind::Error));
    QVERIFY2(feedback.toasts[0].text.startsWith(u"保存失败："_qs), qPrintable(feedback.toasts[0].text));
    QVERIFY(feedback.toasts[0].text.size() > QStringLiteral("保存失败：").size());
}

void TestTableExport::exportTableTooLong()
{
    FakeHost host;
    RecordingFeedback feedback;
    QObject context;
    host.saveAnswers = {host.path(u"out.xlsx"_qs)};
    PastedTable table = ParsePastedTable(u"姓名\n张三\n"_qs);
    table.rows[0].set(u"备注"_qs, QString(kMaxCellTextLength + 1, QLatin1Char('x')));
    std::optional<ExportOutcome> outcome;
    ExportTable(&context, host, &feedback, table.rows, u"表格备注.xlsx"_qs, {},
                [&](ExportOutcome o) { outcome = o; });
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(int(*outcome), int(ExportOutcome::Refused));
    QCOMPARE(host.saveRequests.size(), 0); // stopped before the dialog
    QCOMPARE(host.pathExists(u"out.xlsx"_qs), std::optional<bool>(false));
    QCOMPARE(feedback.toasts.size(), 0);
}

QTEST_GUILESS_MAIN(TestTableExport)
#include "test_table_export.moc"
