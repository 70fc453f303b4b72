#include "TestData.h"
#include "XlsxBuilder.h"

#include "xlsx/NumberFormat.h"
#include "xlsx/Workbook.h"

#include <QtTest>

using namespace ooxml;

Q_DECLARE_METATYPE(ooxml::CellValue::Type)

namespace {

} // namespace

class TestSpreadsheetRead : public QObject {
    Q_OBJECT
private slots:
    void isDateFormat_data();
    void isDateFormat();
    void serialDates_data();
    void serialDates();
    void cellValues_data();
    void cellValues();
    void richTextRuns();
    void cellsShareTheirSharedString();
    void sharedFormulasTranslated_data();
    void sharedFormulasTranslated();
    void sheetRenamedInFormulas_data();
    void sheetRenamedInFormulas();
    void sheetLayout();
    void cellFormats();
    void sheetsInTabOrder();
    void secondLoadForgetsTheFirst();
    void fixtureDates_data();
    void fixtureDates();
    void fixtureFormulas();
};

void TestSpreadsheetRead::isDateFormat_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::newRow("builtin 14") << 14 << QString() << true;
    QTest::newRow("builtin 22") << 22 << QString() << true;
    QTest::newRow("builtin 45 mm:ss") << 45 << QString() << true;
    QTest::newRow("builtin zh 31") << 31 << QString() << true;
    QTest::newRow("builtin 0 General") << 0 << QString() << false;
    QTest::newRow("builtin 4") << 4 << QString() << false;
    QTest::newRow("builtin 49 text") << 49 << QString() << false;
    QTest::newRow("yyyy-mm-dd") << 164 << u"yyyy-mm-dd"_qs << true;
    QTest::newRow("escaped dashes") << 164 << u"yyyy\\-mm\\-dd"_qs << true;
    QTest::newRow("chinese quoted") << 164 << u"yyyy\"年\"m\"月\"d\"日\""_qs << true;
    QTest::newRow("time only") << 164 << u"h:mm:ss AM/PM"_qs << true;
    QTest::newRow("elapsed hours") << 164 << u"[h]:mm"_qs << true;
    QTest::newRow("elapsed only") << 164 << u"[mm]"_qs << true;
    QTest::newRow("locale and date") << 164 << u"[$-804]yyyy/m/d"_qs << true;
    QTest::newRow("quoted days not a date") << 164 << u"0.00 \"days\""_qs << false;
    QTest::newRow("colour bracket") << 164 << u"[Red]0.00"_qs << false;
    QTest::newRow("currency bracket") << 164 << u"[$USD-409]#,##0.00"_qs << false;
    QTest::newRow("escaped d") << 164 << u"0\\d"_qs << false;
    QTest::newRow("fill and spacing") << 164 << u"_(* #,##0_);_(* (#,##0)"_qs << false;
    QTest::newRow("General") << 164 << u"General"_qs << false;
    QTest::newRow("scientific") << 164 << u"0.00E+00"_qs << false;
    QTest::newRow("date only in text section") << 164 << u"0;-0;0;\"d\"@"_qs << false;
}

void TestSpreadsheetRead::isDateFormat()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(bool, date);
    QCOMPARE(ooxml::isDateFormat(id, code), date);
}

void TestSpreadsheetRead::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first day") << 1.0 << false << u"1900-01-01T00:00:00"_qs;
    QTest::newRow("before the phantom day") << 59.0 << false << u"1900-02-28T00:00:00"_qs;
    QTest::newRow("after the phantom day") << 61.0 << false << u"1900-03-01T00:00:00"_qs;
    QTest::newRow("2024-01-31") << 45322.0 << false << u"2024-01-31T00:00:00"_qs;
    QTest::newRow("noon") << 45322.5 << false << u"2024-01-31T12:00:00"_qs;
    QTest::newRow("float noise carries into the next day")
        << 45322.9999999999 << false << u"2024-02-01T00:00:00"_qs;
    QTest::newRow("1904 system") << 0.0 << true << u"1904-01-01T00:00:00"_qs;
    QTest::newRow("1904 system 2024") << 43860.0 << true << u"2024-01-31T00:00:00"_qs;
}

void TestSpreadsheetRead::serialDates()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);
    std::optional<QDateTime> when = serialToDateTime(serial, date1904);
    QVERIFY(when);
    QCOMPARE(when->toString(Qt::ISODate).left(19), expected);
    QCOMPARE(qRound64(dateTimeToSerial(*when, date1904) * 86400), qRound64(serial * 86400));
}

void TestSpreadsheetRead::cellValues_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("format"); // custom number format of style 1, empty = General
    QTest::addColumn<int>("builtinId"); // builtin id of style 1 when format is empty
    QTest::addColumn<CellValue::Type>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("formula");

    using T = CellValue::Type;
    QTest::newRow("number") << QByteArray("<c r=\"A1\"><v>42.5</v></c>") << QString() << 0 << T::Number
                            << QString() << 42.5 << QString();
    QTest::newRow("shared string") << QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c>") << QString() << 0
                                   << T::Text << u"张三"_qs << 0.0 << QString();
    QTest::newRow("phonetic runs are not text") << QByteArray("<c r=\"A1\" t=\"s\"><v>2</v></c>") << QString()
                                                << 0 << T::Text << u"漢字"_qs << 0.0 << QString();
    QTest::newRow("inline string") << QByteArray(
        "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> 内联 </t></is></c>")
                                   << QString() << 0 << T::Text << u" 内联 "_qs << 0.0 << QString();
    QTest::newRow("boolean") << QByteArray("<c r=\"A1\" t=\"b\"><v>1</v></c>") << QString() << 0 << T::Boolean
                             << QString() << 1.0 << QString();
    QTest::newRow("error") << QByteArray("<c r=\"A1\" t=\"e\"><v>#N/A</v></c>") << QString() << 0 << T::Error
                           << u"#N/A"_qs << 0.0 << QString();
    QTest::newRow("formula cached number") << QByteArray("<c r=\"A1\"><f>1+1</f><v>2</v></c>") << QString()
                                           << 0 << T::Number << QString() << 2.0 << u"1+1"_qs;
    QTest::newRow("formula cached text")
        << QByteArray("<c r=\"A1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>") << QString() << 0
        << T::Text << u"ab"_qs << 0.0 << u"\"a\"&\"b\""_qs;
    QTest::newRow("formula cached error") << QByteArray("<c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>")
                                          << QString() << 0 << T::Error << u"#DIV/0!"_qs << 0.0 << u"1/0"_qs;
    QTest::newRow("formula cached boolean") << QByteArray("<c r=\"A1\" t=\"b\"><f>1&gt;0</f><v>1</v></c>")
                                            << QString() << 0 << T::Boolean << QString() << 1.0 << u"1>0"_qs;
    QTest::newRow("formula without result") << QByteArray("<c r=\"A1\"><f>NOW()</f></c>") << QString() << 0
                                            << T::Empty << QString() << 0.0 << u"NOW()"_qs;
    QTest::newRow("date builtin 14") << QByteArray("<c r=\"A1\" s=\"1\"><v>45322</v></c>") << QString() << 14
                                     << T::Date << u"2024-01-31T00:00:00"_qs << 45322.0 << QString();
    QTest::newRow("time builtin 20") << QByteArray("<c r=\"A1\" s=\"1\"><v>0.75</v></c>") << QString() << 20
                                     << T::Date << u"1899-12-31T18:00:00"_qs << 0.75 << QString();
    QTest::newRow("date custom chinese") << QByteArray("<c r=\"A1\" s=\"1\"><v>45322</v></c>")
                                         << u"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"_qs << 0
                                         << T::Date << u"2024-01-31T00:00:00"_qs << 45322.0 << QString();
    QTest::newRow("custom quoted days is number")
        << QByteArray("<c r=\"A1\" s=\"1\"><v>3</v></c>") << u"0 &quot;days&quot;"_qs << 0 << T::Number
        << QString() << 3.0 << QString();
    QTest::newRow("custom colour is number")
        << QByteArray("<c r=\"A1\" s=\"1\"><v>3</v></c>") << u"[Red]0.00"_qs << 0 << T::Number << QString()
        << 3.0 << QString();
    QTest::newRow("formula cached date")
        << QByteArray("<c r=\"A1\" s=\"1\"><f>DATE(2024,1,31)</f><v>45322</v></c>") << QString() << 14
        << T::Date << u"2024-01-31T00:00:00"_qs << 45322.0 << u"DATE(2024,1,31)"_qs;
    QTest::newRow("ISO date cell") << QByteArray("<c r=\"A1\" t=\"d\"><v>2024-01-31T08:30:00</v></c>")
                                   << QString() << 0 << T::Date << u"2024-01-31T08:30:00"_qs
                                   << 45322.0 + 8.5 / 24 << QString();
    QTest::newRow("empty styled cell") << QByteArray("<c r=\"A1\" s=\"1\"/>") << QString() << 14 << T::Empty
                                       << QString() << 0.0 << QString();
    QTest::newRow("dangling string index") << QByteArray("<c r=\"A1\" t=\"s\"><v>99</v></c>") << QString()
                                           << 0 << T::Empty << QString() << 0.0 << QString();
}

void TestSpreadsheetRead::cellValues()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, format);
    QFETCH(int, builtinId);
    QFETCH(CellValue::Type, type);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(QString, formula);

    XlsxBuilder b;
    b.strings = {"<t>张三</t>", "<r><rPr><b/></rPr><t>粗</t></r><r><t>体</t></r>",
                 "<t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh>"};
    const int id = format.isEmpty() ? builtinId : 164;
    if (!format.isEmpty())
        b.numFmts = {{164, format.toUtf8()}};
    b.xfs.append("<xf numFmtId=\"" + QByteArray::number(id)
                 + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    b.sheet(u"S"_qs, XlsxBuilder::cells("<row r=\"1\">" + cell + "</row>"));

    Workbook wb;
    ooxml::EngineError error;
    QVERIFY2(wb.load(b.build(), &error), qPrintable(error.detail));
    std::optional<SheetData> data = wb.readSheet(0, &error);
    QVERIFY2(data, qPrintable(error.detail));
    QCOMPARE(data->cells.size(), 1);
    const CellValue& v = data->cells[0].value;
    QCOMPARE(v.type, type);
    QCOMPARE(v.formula, formula);
    if (type == CellValue::Type::Date) {
        QCOMPARE(v.dateTime.toString(Qt::ISODate).left(19), text);
        QCOMPARE(qRound64(v.number * 86400), qRound64(number * 86400));
    } else if (type == CellValue::Type::Text || type == CellValue::Type::Error) {
        QCOMPARE(v.text, text);
    } else {
        QCOMPARE(v.number, number);
    }
}

void TestSpreadsheetRead::richTextRuns()
{
    XlsxBuilder b;
    b.strings = {
        "<r><rPr><b/><sz val=\"14\"/><color rgb=\"FFFF0000\"/><rFont val=\"宋体\"/></rPr><t>红色粗体</t></r>"
        "<r><t xml:space=\"preserve\"> 普通 </t></r><r><rPr><i/><u/></rPr><t>斜体</t></r>"};
    b.sheet(u"S"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row>"));
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(b.build(), &error));
    const SheetData data = *wb.readSheet(0, &error);
    const Cell* cell = data.find(0, 1);
    QVERIFY(cell);
    QCOMPARE(cell->value.text, u"红色粗体 普通 斜体"_qs);
    QCOMPARE(cell->value.runs.size(), 3);
    QCOMPARE(cell->value.runs[0].bold, true);
    QCOMPARE(cell->value.runs[0].size, 14.0);
    QCOMPARE(cell->value.runs[0].color, u"FFFF0000"_qs);
    QCOMPARE(cell->value.runs[0].font, u"宋体"_qs);
    QCOMPARE(cell->value.runs[1].bold, false);
    QCOMPARE(cell->value.runs[1].text, u" 普通 "_qs);
    QCOMPARE(cell->value.runs[2].italic, true);
    QCOMPARE(cell->value.runs[2].underline, true);
}

void TestSpreadsheetRead::cellsShareTheirSharedString()
{
    // Cells naming one shared string (rich text here) hold one text and one list
    // of runs between them, not a decoded copy each.
    XlsxBuilder b;
    b.strings = {"<r><rPr><b/></rPr><t>" + QByteArray(64 * 1024, 'y') + "</t></r><r><t>尾</t></r>",
                 "<t>other</t>"};
    QByteArray rows;
    for (int r = 1; r <= 40; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
            + "\" t=\"s\"><v>0</v></c><c r=\"B" + QByteArray::number(r) + "\" t=\"s\"><v>1</v></c></row>";
    b.sheet(u"S"_qs, XlsxBuilder::cells(rows));
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(b.build(), &error));
    const std::optional<SheetData> data = wb.readSheet(0, &error);
    QVERIFY2(data, qPrintable(error.detail));
    QCOMPARE(data->cells.size(), 80);
    const Cell* a1 = data->find(0, 0);
    QVERIFY(a1);
    QCOMPARE(a1->value.text.size(), 64 * 1024 + 1);
    QCOMPARE(a1->value.runs.size(), 2);
    for (int r = 0; r < 40; ++r) {
        const Cell* a = data->find(r, 0);
        const Cell* bCell = data->find(r, 1);
        QVERIFY(a && bCell);
        QCOMPARE(a->value.text.constData(), a1->value.text.constData());
        QCOMPARE(a->value.runs.constData(), a1->value.runs.constData());
        QCOMPARE(a->value.runs[0].bold, true);
        QCOMPARE(bCell->value.text, u"other"_qs);
        QVERIFY(bCell->value.text.constData() != a1->value.text.constData());
    }
}

void TestSpreadsheetRead::sharedFormulasTranslated_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << u"A2+B2"_qs << 1 << 0 << u"A3+B3"_qs;
    QTest::newRow("absolute parts stay") << u"$A2+B$2+$C$2"_qs << 2 << 1 << u"$A4+C$2+$C$2"_qs;
    QTest::newRow("range and function") << u"SUM(A1:B2)*LOG10(C1)"_qs << 1 << 1 << u"SUM(B2:C3)*LOG10(D2)"_qs;
    QTest::newRow("strings and sheet names untouched")
        << u"'A1 sheet'!A1&\"B2\""_qs << 1 << 0 << u"'A1 sheet'!A2&\"B2\""_qs;
    QTest::newRow("off the sheet") << u"A1"_qs << -1 << 0 << u"#REF!"_qs;
    QTest::newRow("structured reference")
        << u"SUM(Table1[Col1])+A1"_qs << 1 << 0 << u"SUM(Table1[Col1])+A2"_qs;
}

void TestSpreadsheetRead::sharedFormulasTranslated()
{
    QFETCH(QString, formula);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QString, expected);
    QCOMPARE(shiftFormula(formula, rows, cols), expected);
}

void TestSpreadsheetRead::sheetRenamedInFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName"); // empty: the sheet is gone
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain name, quoted when needed")
        << u"Sheet1!A1+1"_qs << u"Sheet1"_qs << u"新 表"_qs << u"'新 表'!A1+1"_qs;
    QTest::newRow("any letter case") << u"sheet1!$A$1:$B$2"_qs << u"Sheet1"_qs << u"X"_qs
                                     << u"X!$A$1:$B$2"_qs;
    QTest::newRow("quoted name with a doubled quote")
        << u"'It''s'!A1"_qs << u"It's"_qs << u"X"_qs << u"X!A1"_qs;
    QTest::newRow("new name with a quote") << u"S!A1"_qs << u"S"_qs << u"a'b"_qs << u"'a''b'!A1"_qs;
    QTest::newRow("string literal untouched")
        << u"\"Sheet1!A1\"&Sheet1!B2"_qs << u"Sheet1"_qs << u"X"_qs << u"\"Sheet1!A1\"&X!B2"_qs;
    QTest::newRow("longer name untouched")
        << u"Sheet10!A1+Sheet1!A1"_qs << u"Sheet1"_qs << u"X"_qs << u"Sheet10!A1+X!A1"_qs;
    QTest::newRow("gone") << u"SUM(Sheet1!A1:A3)"_qs << u"Sheet1"_qs << QString() << u"SUM(#REF!A1:A3)"_qs;
    QTest::newRow("unclosed quote kept") << u"'Sheet1"_qs << u"Sheet1"_qs << u"X"_qs << u"'Sheet1"_qs;
    QTest::newRow("unclosed string kept")
        << u"\"Sheet1!A1"_qs << u"Sheet1"_qs << u"X"_qs << u"\"Sheet1!A1"_qs;
}

void TestSpreadsheetRead::sheetRenamedInFormulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QString, expected);
    QCOMPARE(renameSheetInFormula(formula, oldName, newName), expected);
}

void TestSpreadsheetRead::sheetLayout()
{
    XlsxBuilder b;
    b.sheet(
        u"S"_qs,
        "<sheetFormatPr defaultRowHeight=\"18\" defaultColWidth=\"10\"/>"
        "<cols><col min=\"1\" max=\"1\" width=\"20.5\" customWidth=\"1\"/><col min=\"3\" max=\"4\" width=\"5\" hidden=\"1\" outlineLevel=\"1\"/></cols>"
        "<sheetData><row r=\"2\" ht=\"30\" customHeight=\"1\"><c r=\"A2\"><v>1</v></c></row>"
        "<row r=\"4\" hidden=\"1\"><c r=\"C4\"><v>2</v></c><c><v>3</v></c></row></sheetData>"
        "<mergeCells count=\"2\"><mergeCell ref=\"A1:C1\"/><mergeCell ref=\"B5:B7\"/></mergeCells>");
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(b.build(), &error));
    const SheetData d = *wb.readSheet(0, &error);
    QCOMPARE(d.defaultRowHeight, 18.0);
    QCOMPARE(d.columns.size(), 2);
    QCOMPARE(d.columns[0].width, 20.5);
    QCOMPARE(d.columns[1].first, 2);
    QCOMPARE(d.columns[1].last, 3);
    QCOMPARE(d.columns[1].hidden, true);
    QCOMPARE(d.columns[1].outlineLevel, 1);
    QCOMPARE(d.rows.size(), 2);
    QCOMPARE(d.rows[0].row, 1);
    QCOMPARE(d.rows[0].height, 30.0);
    QCOMPARE(d.rows[1].hidden, true);
    QCOMPARE(d.merges.size(), 2);
    QCOMPARE(d.merges[1].firstRow, 4);
    QCOMPARE(d.merges[1].lastRow, 6);
    QCOMPARE(d.merges[1].firstColumn, 1);
    // A cell without a reference follows the one before it.
    QVERIFY(d.find(3, 3));
    QCOMPARE(d.find(3, 3)->value.number, 3.0);
    QCOMPARE(d.rowCount, 4);
    QCOMPARE(d.columnCount, 4);
}

void TestSpreadsheetRead::cellFormats()
{
    XlsxBuilder b;
    b.fonts.append("<font><b/><i/><u/><sz val=\"14\"/><color rgb=\"FF00FF00\"/><name val=\"黑体\"/></font>");
    b.numFmts = {{170, "0.000"}};
    b.xfs.append(
        "<xf numFmtId=\"170\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><alignment horizontal=\"center\" wrapText=\"1\"/></xf>");
    b.sheet(u"S"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>"));
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(b.build(), &error));
    const CellFormat f = wb.cellFormat(1);
    QCOMPARE(f.numberFormat, u"0.000"_qs);
    QCOMPARE(f.isDate, false);
    QCOMPARE(f.font.name, u"黑体"_qs);
    QCOMPARE(f.font.size, 14.0);
    QCOMPARE(f.font.bold, true);
    QCOMPARE(f.font.italic, true);
    QCOMPARE(f.font.underline, true);
    QCOMPARE(f.font.color, u"FF00FF00"_qs);
    QCOMPARE(f.horizontal, u"center"_qs);
    QCOMPARE(f.wrapText, true);
    QCOMPARE(wb.cellFormat(0).numberFormat, u"General"_qs);
    QCOMPARE(wb.cellFormat(99).numberFormat, u"General"_qs); // out of range: the default
}

void TestSpreadsheetRead::sheetsInTabOrder()
{
    XlsxBuilder b;
    b.sheet(u"第一"_qs, "")
        .sheet(u"Hidden"_qs, "", "hidden")
        .sheet(u"Very"_qs, "", "veryHidden")
        .sheet(u"末"_qs, "");
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(b.build(), &error));
    QCOMPARE(wb.sheetNames(), QStringList({u"第一"_qs, u"Hidden"_qs, u"Very"_qs, u"末"_qs}));
    QCOMPARE(wb.sheets()[1].state, SheetState::Hidden);
    QCOMPARE(wb.sheets()[2].state, SheetState::VeryHidden);
    QCOMPARE(wb.sheets()[3].state, SheetState::Visible);
    QCOMPARE(wb.indexOf(u"hidden"_qs, Qt::CaseInsensitive), 1);
    QCOMPARE(wb.indexOf(u"hidden"_qs), -1);
}

void TestSpreadsheetRead::secondLoadForgetsTheFirst()
{
    // themed.xlsx colours A1's font with accent 1 of its own theme (C00000, darkened);
    // merge_a.xlsx has the standard theme (accent 1 4F81BD).
    Workbook fresh;
    ooxml::EngineError error;
    QVERIFY2(fresh.load(readFixture(u"themed.xlsx"_qs), &error), qPrintable(error.detail));
    const int style = fresh.readSheet(0, &error)->find(0, 0)->style;
    const QString expected = fresh.cellFormat(style).font.color;
    QCOMPARE(expected, u"FF900000"_qs);

    Workbook reused;
    QVERIFY(reused.load(readFixture(u"merge_a.xlsx"_qs), &error));
    QVERIFY(reused.readSheet(0, &error));
    reused.cellFormat(0); // reads and keeps the first book's theme
    QVERIFY(reused.load(readFixture(u"themed.xlsx"_qs), &error));
    QCOMPARE(reused.sheetNames(), fresh.sheetNames());
    QCOMPARE(reused.cellFormat(style).font.color, expected);
    QCOMPARE(reused.date1904(), false);

    // A failed load leaves nothing of the book before it.
    QVERIFY(!reused.load(readFixture(u"not_a_workbook.xlsx"_qs), &error));
    QCOMPARE(reused.sheets().size(), 0);
}

void TestSpreadsheetRead::fixtureDates_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::newRow("yyyy-mm-dd") << 1 << u"2024-01-31T00:00:00"_qs;
    QTest::newRow("m/d/yy") << 2 << u"2023-12-01T00:00:00"_qs;
    QTest::newRow("chinese") << 3 << u"2024-02-29T00:00:00"_qs;
    QTest::newRow("date and time") << 4 << u"2024-03-05T14:30:00"_qs;
    QTest::newRow("d-mmm-yy") << 6 << u"1999-12-31T00:00:00"_qs;
}

void TestSpreadsheetRead::fixtureDates()
{
    QFETCH(int, row);
    QFETCH(QString, expected);
    const QByteArray bytes = readFixture(u"dates.xlsx"_qs);
    QVERIFY2(!bytes.isEmpty(), "the committed fixture dates.xlsx is missing");
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY2(wb.load(bytes, &error), qPrintable(error.detail));
    const SheetData d = *wb.readSheet(0, &error);
    const Cell* c = d.find(row, 1);
    QVERIFY(c);
    QCOMPARE(c->value.type, CellValue::Type::Date);
    QCOMPARE(c->value.dateTime.toString(Qt::ISODate).left(19), expected);
    QCOMPARE(wb.cellFormat(c->style).isDate, true);
}

void TestSpreadsheetRead::fixtureFormulas()
{
    const QByteArray bytes = readFixture(u"formulas.xlsx"_qs);
    QVERIFY2(!bytes.isEmpty(), "the committed fixture formulas.xlsx is missing");
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY2(wb.load(bytes, &error), qPrintable(error.detail));
    const SheetData d = *wb.readSheet(0, &error);
    // C2:C5 is one shared formula with its master in C2.
    QCOMPARE(d.find(1, 2)->value.formula, u"A2+B2"_qs);
    QCOMPARE(d.find(3, 2)->value.formula, u"A4+B4"_qs);
    QCOMPARE(d.find(1, 2)->value.type, CellValue::Type::Number);
    QCOMPARE(d.find(1, 2)->value.number, 3.0);
    QCOMPARE(d.find(1, 5)->value.type, CellValue::Type::Boolean);
    QCOMPARE(d.find(1, 6)->value.type, CellValue::Type::Error);
    QCOMPARE(d.find(1, 6)->value.text, u"#DIV/0!"_qs);
    QCOMPARE(d.find(1, 4)->value.type, CellValue::Type::Text);
}

QTEST_GUILESS_MAIN(TestSpreadsheetRead)
#include "test_spreadsheet_read.moc"
