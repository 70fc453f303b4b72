// What the workbook preview shows: cell texts under number and date formats,
// colour rules, borders, sizes, merged ranges and the lengths the grid offers;
// which cells merged ranges cover, and the bounds of a sheet the preview shows.

#include "TestData.h"
#include "XlsxBuilder.h"
#include "xlsx/WorkbookGrid.h"

#include <QTest>

using ooxml::CellColour;

namespace {

CellColour theme(int index, std::optional<double> tint = std::nullopt)
{
    CellColour c;
    c.kind = CellColour::Kind::Theme;
    c.index = index;
    c.tint = tint;
    return c;
}

CellColour indexed(int index)
{
    CellColour c;
    c.kind = CellColour::Kind::Indexed;
    c.index = index;
    return c;
}

CellColour rgb(const QString& text)
{
    CellColour c;
    c.kind = CellColour::Kind::Rgb;
    c.rgb = text;
    return c;
}

std::optional<GridSheet> gridOf(const XlsxBuilder& b, int sheet = 0, int minCols = 20)
{
    static ooxml::Workbook* wb = nullptr;
    delete wb;
    wb = new ooxml::Workbook;
    QString error;
    if (!wb->load(b.build(), &error)) {
        qWarning("%s", qPrintable(error));
        return std::nullopt;
    }
    GridOptions o;
    o.minColLength = minCols;
    return SheetToGrid(*wb, sheet, o, &error);
}

// A sheet whose cells (each holding its position in the list) come in the given
// order, a <row> element for each run of cells in one row, under merged ranges.
QByteArray sheetOf(const QStringList& cells, const QStringList& merges)
{
    QByteArray rows;
    int open = -1;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        int r = 0, c = 0;
        if (!ooxml::parseCellReference(cells[i], &r, &c))
            qFatal("bad cell %s", qPrintable(cells[i]));
        if (r != open) {
            if (open >= 0)
                rows += "</row>";
            rows += "<row r=\"" + QByteArray::number(r + 1) + "\">";
            open = r;
        }
        rows += "<c r=\"" + cells[i].toLatin1() + "\"><v>" + QByteArray::number(i) + "</v></c>";
    }
    if (open >= 0)
        rows += "</row>";
    QByteArray body = XlsxBuilder::cells(rows);
    if (!merges.isEmpty()) {
        body += "<mergeCells count=\"" + QByteArray::number(merges.size()) + "\">";
        for (const QString& m : merges)
            body += "<mergeCell ref=\"" + m.toLatin1() + "\"/>";
        body += "</mergeCells>";
    }
    return body;
}

std::optional<GridSheet> gridOfSheet(const QByteArray& sheetBody, const GridOptions& options)
{
    XlsxBuilder b;
    b.sheet(u"S"_qs, sheetBody);
    ooxml::Workbook wb;
    QString error;
    if (!wb.load(b.build(), &error)) {
        qWarning("%s", qPrintable(error));
        return std::nullopt;
    }
    return SheetToGrid(wb, 0, options, &error);
}

} // namespace

class TestWorkbookGrid : public QObject {
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("percent decimals") << 0.1234 << u"0.00%"_qs << u"12.34%"_qs;
        QTest::newRow("percent") << 0.5 << u"0%"_qs << u"50%"_qs;
        QTest::newRow("percent shortest") << 0.1234 << u"0%"_qs << u"12.34%"_qs;
        QTest::newRow("yuan") << 1234.5 << u"\"¥\"#,##0.00"_qs << u"¥1,234.50"_qs;
        QTest::newRow("negative grouped") << -1234.0 << u"#,##0"_qs << u"-1,234"_qs;
        QTest::newRow("grouped decimals") << 1234567.5 << u"#,##0.00"_qs << u"1,234,567.50"_qs;
        QTest::newRow("accounting zero")
            << 0.0 << u"_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ "_qs << u"-"_qs;
        QTest::newRow("accounting value")
            << 1234.0 << u"_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ "_qs << u"1,234.00"_qs;
        QTest::newRow("dollar") << 5.0 << u"$#,##0.00"_qs << u"$5.00"_qs;
        QTest::newRow("red negatives") << -2.5 << u"#,##0.00_);[Red]\\(#,##0.00\\)"_qs << u"-2.50"_qs;
        QTest::newRow("no decimals") << 2.5 << u"0"_qs << u"3"_qs;
        QTest::newRow("one decimal") << 3.0 << u"0.0"_qs << u"3.0"_qs;
        QTest::newRow("zero group not at end") << 3.0 << u"0.00 \"元\""_qs << u"3"_qs;
        QTest::newRow("minus zero") << -0.001 << u"0.00"_qs << u"0.00"_qs;
        QTest::newRow("general") << 12.5 << u"General"_qs << u"12.5"_qs;
        QTest::newRow("text format") << 5.0 << u"@"_qs << u"5"_qs;
        QTest::newRow("general million") << 1000000.0 << u"General"_qs << u"1000000"_qs;
        QTest::newRow("general huge") << 1e21 << u"General"_qs << u"1e+21"_qs;
        QTest::newRow("general small") << 0.1 + 0.2 << u"General"_qs << u"0.30000000000000004"_qs;
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(gridNumberText(value, format), text);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("iso") << u"yyyy-mm-dd;@"_qs << u"2024-07-28"_qs;
        QTest::newRow("builtin 14") << u"mm-dd-yy"_qs << u"2024/07/28"_qs;
        QTest::newRow("long") << u"[$-F800]dddd, mmmm dd, yyyy"_qs << u"2024年7月28日 周日"_qs;
        QTest::newRow("month day") << u"m\"月\"d\"日\";@"_qs << u"7月28日"_qs;
        QTest::newRow("date time") << u"yyyy/m/d h:mm;@"_qs << u"2024/7/28 09:05"_qs;
        QTest::newRow("date time builtin 22") << u"m/d/yy \"h\":mm"_qs << u"2024/7/28 09:05"_qs;
        QTest::newRow("time") << u"h:mm;@"_qs << u"09:05"_qs;
        QTest::newRow("other") << u"d-mmm-yy"_qs << u"2024-07-28"_qs;
    }
    void dates()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        const QDateTime when(QDate(2024, 7, 28), QTime(9, 5), Qt::UTC);
        QCOMPARE(gridDateText(when, format), text);
    }

    void twoDigitDay()
    {
        const QDateTime when(QDate(2024, 7, 5), QTime(21, 5), Qt::UTC);
        QCOMPARE(gridDateText(when, u"yyyy/m/d h:mm;@"_qs), u"2024/7/05 21:05"_qs);
        QCOMPARE(gridDateText(when, u"[$-F800]dddd, mmmm dd, yyyy"_qs), u"2024年7月5日 周五"_qs);
    }

    void themeColours_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("tint");
        QTest::addColumn<QString>("colour");
        QTest::newRow("accent 1 lighter") << 4 << 0.4 << u"#8eaadb"_qs;
        QTest::newRow("accent 1 darker") << 4 << -0.25 << u"#335593"_qs;
        QTest::newRow("no tint") << 4 << 0.0 << u"#4472c4"_qs;
        QTest::newRow("dark 1") << 1 << 0.0 << u"#000000"_qs;
        QTest::newRow("light 1 darker") << 0 << -0.5 << u"#7f7f7f"_qs;
        QTest::newRow("index 9") << 9 << 0.0 << u"#71ad47"_qs;
        QTest::newRow("index 10") << 10 << 0.0 << u"#C7C9CC"_qs;
    }
    void themeColours()
    {
        QFETCH(int, index);
        QFETCH(double, tint);
        QFETCH(QString, colour);
        QCOMPARE(themeColour(index, tint == 0 ? std::nullopt : std::optional<double>(tint)), colour);
    }

    void argb_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour"); // "" = none
        QTest::newRow("argb") << u"FF11AA33"_qs << u"#11aa33"_qs;
        QTest::newRow("alpha dropped") << u"00FFFFFF"_qs << u"#ffffff"_qs;
        QTest::newRow("six") << u"11AA33"_qs << u"#11AA33"_qs;
        QTest::newRow("six with hash") << u"#11aa33"_qs << u"#11aa33"_qs;
        QTest::newRow("five") << u"11AA3"_qs << QString();
        QTest::newRow("not hex") << u"FF11AA3G"_qs << QString();
    }
    void argb()
    {
        QFETCH(QString, text);
        QFETCH(QString, colour);
        QCOMPARE(argbColour(text).value_or(QString()), colour);
    }

    void indexedColours()
    {
        QCOMPARE(indexedColour(64, std::nullopt).value_or(QString()), u"#000000"_qs);
        QCOMPARE(indexedColour(2, std::nullopt).value_or(QString()), u"#FF0000"_qs);
        QCOMPARE(indexedColour(63, std::nullopt).value_or(QString()), u"#333333"_qs);
        QCOMPARE(indexedColour(22, std::nullopt).value_or(QString()), u"#C0C0C0"_qs);
        QVERIFY(!indexedColour(65, std::nullopt));
        // A workbook's own palette speaks for its indexes.
        const QList<QString> palette{u"000000"_qs, u"FFFFFF"_qs, u"123456"_qs};
        QCOMPARE(indexedColour(2, palette).value_or(QString()), u"#123456"_qs);
        QCOMPARE(indexedColour(3, palette).value_or(QString()), u"#00FF00"_qs);
    }

    void styles()
    {
        ooxml::RawCellFormat f;
        f.fillPattern = u"solid"_qs;
        f.fillForeground = theme(4, 0.4);
        f.fontColour = indexed(70);
        f.horizontal = u"center"_qs;
        f.vertical = u"center"_qs;
        f.wrapText = true;
        f.border[0] = ooxml::RawBorderSide{u"medium"_qs, indexed(64)};
        f.border[1] = ooxml::RawBorderSide{QString(), rgb(u"FFFF0000"_qs)};
        f.border[2] = ooxml::RawBorderSide{u"dashed"_qs, std::nullopt};
        f.border[3] = ooxml::RawBorderSide{u"thin"_qs, indexed(80)};
        const GridStyle s = gridStyleOf(f, std::nullopt);
        QCOMPARE(s.bgcolor.value_or(QString()), u"#8eaadb"_qs);
        QCOMPARE(s.color.value_or(QString()), u"#000000"_qs); // outside the table
        QCOMPARE(s.align.value_or(QString()), u"center"_qs);
        QVERIFY(s.textwrap);
        QCOMPARE(s.border[0]->style, u"medium"_qs);
        QCOMPARE(s.border[0]->colour.value_or(QString()), u"#000000"_qs); // indexed 64 is black
        QCOMPARE(s.border[1]->style, u"thin"_qs); // no style given
        QCOMPARE(s.border[1]->colour.value_or(QString()), u"#ff0000"_qs);
        QCOMPARE(s.border[2]->colour.value_or(QString()), u"#000000"_qs); // no colour given
        QVERIFY(!s.border[3]->colour); // outside the table

        ooxml::RawCellFormat g;
        g.fillPattern = u"solid"_qs;
        g.fillForeground = indexed(70);
        QCOMPARE(gridStyleOf(g, std::nullopt).bgcolor.value_or(QString()), u"#C7C9CC"_qs);
        g.fillForeground = CellColour{}; // automatic
        QCOMPARE(gridStyleOf(g, std::nullopt).bgcolor.value_or(QString()), u"#C7C9CC"_qs);
        g.fillPattern = u"none"_qs;
        QVERIFY(!gridStyleOf(g, std::nullopt).bgcolor);
        g.fillPattern.clear();
        g.fillForeground.reset();
        QVERIFY(!gridStyleOf(g, std::nullopt).bgcolor);
        QVERIFY(!gridStyleOf(g, std::nullopt).color);
        QVERIFY(!gridStyleOf(g, std::nullopt).border[0]);
    }

    void sizesAndLengths()
    {
        XlsxBuilder b;
        b.sheet(
            u"A"_qs,
            "<cols><col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"20\" customWidth=\"1\"/></cols>"
                + XlsxBuilder::cells(
                    "<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                    "<row r=\"3\"><c r=\"C3\"><v>2</v></c></row>"));
        const auto g = gridOf(b);
        QVERIFY(g);
        QCOMPARE(g->columnWidths.value(0), 60.0);
        QCOMPARE(g->columnWidths.value(1), 80.0); // within the defined columns, no width
        QCOMPARE(g->columnWidths.value(2), 120.0);
        QVERIFY(!g->columnWidths.contains(3));
        QCOMPARE(g->columnLength, 20);
        QCOMPARE(g->rows.value(0).height, 30.0);
        QCOMPARE(g->rows.value(2).height, 24.0);
        QCOMPARE(g->rowLength, 100);
    }

    void lengths_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("empty") << XlsxBuilder::cells("") << 100 << 20;
        QTest::newRow("row 150") << XlsxBuilder::cells("<row r=\"150\"><c r=\"A150\"><v>1</v></c></row>")
                                 << 150 << 20;
        // Cells beyond the defined columns stay reachable.
        QTest::newRow("30 columns") << XlsxBuilder::cells("<row r=\"1\"><c r=\"AD1\"><v>1</v></c></row>")
                                    << 100 << 30;
        QTest::newRow("many defined")
            << QByteArray("<cols><col min=\"1\" max=\"5000\" width=\"9\" customWidth=\"1\"/></cols>")
                + XlsxBuilder::cells("")
            << 100 << 999;
    }
    void lengths()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        QFETCH(int, columns);
        XlsxBuilder b;
        b.sheet(u"S"_qs, body);
        const auto g = gridOf(b);
        QVERIFY(g);
        QCOMPARE(g->rowLength, rows);
        QCOMPARE(g->columnLength, columns);
    }

    void cellsAndMerges()
    {
        XlsxBuilder b;
        b.numFmts = {{164, "0.00%"}, {165, "yyyy-mm-dd;@"}};
        b.xfs.append(
            "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
        b.xfs.append(
            "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
        b.strings = {"<t>表格模板</t>", "<r><t>富</t></r><r><rPr><b/></rPr><t>文本</t></r>"};
        b.sheet(
            u"模板"_qs,
            XlsxBuilder::cells(
                "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>hidden</t></is></c></row>"
                "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>0.1234</v></c><c r=\"B2\" s=\"2\"><v>45501</v></c>"
                "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"e\"><v>#N/A</v></c>"
                "<c r=\"E2\" s=\"1\"><f>A2</f><v>0.1234</v></c><c r=\"F2\" t=\"s\"><v>1</v></c>"
                "<c r=\"G2\" s=\"1\"/></row>")
                + "<mergeCells count=\"1\"><mergeCell ref=\"A1:O1\"/></mergeCells>");
        b.sheet(u"藏"_qs, XlsxBuilder::cells(""), "hidden");
        ooxml::Workbook wb;
        QString error;
        QVERIFY(wb.load(b.build(), &error));
        const auto grid = WorkbookToGrid(wb, {}, &error);
        QVERIFY(grid);
        QCOMPARE(grid->size(), 2); // hidden sheets included
        QCOMPARE(grid->at(1).name, u"藏"_qs);
        const GridSheet& g = grid->first();
        QCOMPARE(g.merges, QStringList{u"A1:O1"_qs});
        const GridRow& r1 = g.rows.value(0);
        QCOMPARE(r1.find(0)->text.value_or(QString()), u"表格模板"_qs);
        QCOMPARE(r1.find(0)->mergeRows, 0);
        QCOMPARE(r1.find(0)->mergeColumns, 14);
        QVERIFY(!r1.find(1)->text); // covered by the merge
        const GridRow& r2 = g.rows.value(1);
        QCOMPARE(r2.find(0)->text.value_or(QString()), u"12.34%"_qs);
        QCOMPARE(r2.find(1)->text.value_or(QString()), u"2024-07-28"_qs);
        QCOMPARE(r2.find(2)->text.value_or(QString()), u"TRUE"_qs);
        QCOMPARE(r2.find(3)->text.value_or(QString()), u"#N/A"_qs);
        QCOMPARE(r2.find(4)->text.value_or(QString()), u"0.1234"_qs); // formula: cached result as is
        QCOMPARE(r2.find(5)->text.value_or(QString()), u"富文本"_qs);
        QVERIFY(!r2.find(6)->text); // an empty cell
        QVERIFY(r2.find(6));
        // Cells of one format share one resolved style.
        QCOMPARE(r2.find(0)->style, r2.find(6)->style);
        QVERIFY(r2.find(0)->style != r2.find(1)->style);

        const QByteArray json = gridToJson(*grid);
        QVERIFY(json.contains("\"merges\":[\"A1:O1\"]"));
        QVERIFY(json.contains("\"merge\":[0,14]"));
        QVERIFY(json.contains("\"len\":100"));
    }

    // The first cell of a merged range shows its text, every other cell of it
    // shows nothing: whatever the range's size, its neighbours and overlaps, and
    // whatever order the file lists its rows in.
    void coveredCells_data()
    {
        QTest::addColumn<QStringList>("merges");
        QTest::addColumn<QStringList>("cells"); // in the file's order
        QTest::addColumn<QStringList>("shown"); // the cells that show their value
        QTest::newRow("one range") << QStringList{u"A1:C2"_qs}
                                   << QStringList{u"A1"_qs, u"B1"_qs, u"C1"_qs, u"D1"_qs,
                                                  u"A2"_qs, u"C2"_qs, u"A3"_qs}
                                   << QStringList{u"A1"_qs, u"D1"_qs, u"A3"_qs};
        QTest::newRow("adjacent ranges")
            << QStringList{u"A1:B1"_qs, u"C1:D1"_qs, u"A2:A3"_qs}
            << QStringList{u"A1"_qs, u"B1"_qs, u"C1"_qs, u"D1"_qs, u"E1"_qs, u"A2"_qs, u"A3"_qs, u"A4"_qs}
            << QStringList{u"A1"_qs, u"C1"_qs, u"E1"_qs, u"A2"_qs, u"A4"_qs};
        // A range's first cell shows even inside another range.
        QTest::newRow("overlapping ranges")
            << QStringList{u"A1:C3"_qs, u"B2:D4"_qs}
            << QStringList{u"A1"_qs, u"D1"_qs, u"B2"_qs, u"C3"_qs, u"D4"_qs, u"E5"_qs}
            << QStringList{u"A1"_qs, u"D1"_qs, u"B2"_qs, u"E5"_qs};
        QTest::newRow("one-cell range")
            << QStringList{u"B2:B2"_qs} << QStringList{u"B2"_qs, u"B3"_qs} << QStringList{u"B2"_qs, u"B3"_qs};
        QTest::newRow("whole sheet") << QStringList{u"A1:XFD1048576"_qs}
                                     << QStringList{u"A1"_qs, u"XFD1"_qs, u"B500000"_qs, u"XFD1048576"_qs}
                                     << QStringList{u"A1"_qs};
        QTest::newRow("small range inside a huge one")
            << QStringList{u"A1:XFD1048576"_qs, u"C3:D4"_qs}
            << QStringList{u"A1"_qs, u"C3"_qs, u"D4"_qs, u"E4"_qs} << QStringList{u"A1"_qs, u"C3"_qs};
        QTest::newRow("rows after and before a range")
            << QStringList{u"C10:D20"_qs} << QStringList{u"C9"_qs,  u"C10"_qs, u"D10"_qs, u"C15"_qs,
                                                         u"E15"_qs, u"B20"_qs, u"D20"_qs, u"C21"_qs}
            << QStringList{u"C9"_qs, u"C10"_qs, u"E15"_qs, u"B20"_qs, u"C21"_qs};
        QTest::newRow("ranges from one row, of several heights")
            << QStringList{u"A1:A10"_qs, u"B1:B2"_qs, u"C1:C5"_qs}
            << QStringList{u"A5"_qs, u"B2"_qs, u"B3"_qs, u"C5"_qs, u"C6"_qs, u"A11"_qs}
            << QStringList{u"B3"_qs, u"C6"_qs, u"A11"_qs};
        QTest::newRow("rows out of order")
            << QStringList{u"A1:D5"_qs, u"F8:G9"_qs}
            << QStringList{u"G9"_qs, u"D5"_qs, u"A1"_qs, u"H9"_qs, u"F8"_qs, u"E3"_qs, u"B2"_qs}
            << QStringList{u"A1"_qs, u"H9"_qs, u"F8"_qs, u"E3"_qs};
        QTest::newRow("last column") << QStringList{u"XFC1:XFD2"_qs}
                                     << QStringList{u"XFB1"_qs, u"XFC1"_qs, u"XFD1"_qs, u"XFD2"_qs,
                                                    u"XFD3"_qs}
                                     << QStringList{u"XFB1"_qs, u"XFC1"_qs, u"XFD3"_qs};
    }
    void coveredCells()
    {
        QFETCH(QStringList, merges);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, shown);
        const auto g = gridOfSheet(sheetOf(cells, merges), {});
        QVERIFY(g);
        QCOMPARE(g->merges.size(), merges.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            int r = 0, c = 0;
            QVERIFY(ooxml::parseCellReference(cells[i], &r, &c));
            const GridCell* cell = g->rows.value(r).find(c);
            QVERIFY2(cell, qPrintable(cells[i]));
            const bool shows = cell->text.has_value();
            QVERIFY2(shows == shown.contains(cells[i]), qPrintable(cells[i]));
            if (shows)
                QCOMPARE(*cell->text, QString::number(i));
        }
    }

    // A tiny file claiming 640 ranges of 100 × 999 cells: every range's first cell
    // shows its text and carries the span, the cells it covers show nothing.
    void manyMerges()
    {
        const QByteArray bytes = readFixture(u"many_merges.xlsx"_qs);
        QVERIFY(!bytes.isEmpty());
        ooxml::Workbook wb;
        QString error;
        QVERIFY(wb.load(bytes, &error));
        GridOptions preview;
        preview.maxCells = kPreviewMaxCells;
        preview.maxSpanWork = kPreviewMaxSpanWork;
        const auto g = SheetToGrid(wb, 0, preview, &error);
        QVERIFY(g);
        QVERIFY(!g->tooLarge);
        QCOMPARE(g->merges.size(), 640);
        QCOMPARE(g->merges.last(), u"A63901:ALK64000"_qs);
        QCOMPARE(g->rows.size(), 1280);
        for (int k = 0; k < 640; ++k) {
            const GridCell* first = g->rows.value(100 * k).find(0);
            QVERIFY(first);
            QCOMPARE(first->text.value_or(QString()), u"块%1"_qs.arg(k + 1));
            QCOMPARE(first->mergeRows, 99);
            QCOMPARE(first->mergeColumns, 998);
            const GridCell* inside = g->rows.value(100 * k + 1).find(1);
            QVERIFY(inside);
            QVERIFY(!inside->text);
        }
        QCOMPARE(g->rowLength, 63902);
        QCOMPARE(g->columnLength, 20);
        // Cut to the grid's 20 columns and 63,902 rows (the last range to 2 rows),
        // each span is one first row, its rows and its columns.
        QCOMPARE(gridSpanWork(*g), 639 * (1 + 100 + 20) + (1 + 2 + 20));
    }

    void spanWork_data()
    {
        QTest::addColumn<QStringList>("merges");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<qint64>("work");
        QTest::newRow("no ranges") << QStringList{} << QStringList{u"A1"_qs} << qint64(0);
        QTest::newRow("one range") << QStringList{u"A1:C3"_qs} << QStringList{u"A1"_qs} << qint64(1 + 3 + 3);
        QTest::newRow("first cell absent") << QStringList{u"A1:C3"_qs} << QStringList{u"B2"_qs} << qint64(0);
        QTest::newRow("one-cell range") << QStringList{u"A1:A1"_qs} << QStringList{u"A1"_qs} << qint64(0);
        QTest::newRow("cut to the rows")
            << QStringList{u"A1:A200"_qs} << QStringList{u"A1"_qs} << qint64(1 + 100 + 1);
        QTest::newRow("cut to the columns")
            << QStringList{u"S1:AB1"_qs} << QStringList{u"S1"_qs} << qint64(1 + 1 + 2);
        // The second range's first row lies within the first range's rows.
        QTest::newRow("first rows within")
            << QStringList{u"A1:A10"_qs, u"B5:B6"_qs} << QStringList{u"A1"_qs, u"B5"_qs}
            << qint64((2 + 10 + 1) + (1 + 2 + 1));
        QTest::newRow("a whole sheet")
            << QStringList{u"A1:XFD1048576"_qs} << QStringList{u"A1"_qs, u"XFD1048576"_qs}
            << qint64(1 + 1048576 + 16384);
    }
    void spanWork()
    {
        QFETCH(QStringList, merges);
        QFETCH(QStringList, cells);
        QFETCH(qint64, work);
        const auto g = gridOfSheet(sheetOf(cells, merges), {});
        QVERIFY(g);
        QCOMPARE(gridSpanWork(*g), work);
    }

    // A sheet beyond a bound comes back with its name only, marked too large.
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("maxCells");
        QTest::addColumn<qint64>("maxSpanWork");
        QTest::addColumn<bool>("tooLarge");
        const QStringList four{u"A1"_qs, u"B1"_qs, u"A2"_qs, u"B2"_qs};
        QTest::newRow("cells at the bound") << sheetOf(four, {}) << 4 << qint64(0) << false;
        QTest::newRow("cells over the bound") << sheetOf(four, {}) << 3 << qint64(0) << true;
        QTest::newRow("rows without cells count") << XlsxBuilder::cells(
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\" ht=\"30\" customHeight=\"1\"/>"
            "<row r=\"3\" ht=\"30\" customHeight=\"1\"/>")
                                                  << 2 << qint64(0) << true;
        // Five ranges from rows 1 to 5 down to the last row, with a cell there:
        // each span reaches over a million rows.
        const QStringList tall{u"A1:B1048576"_qs, u"A2:B1048576"_qs, u"A3:B1048576"_qs, u"A4:B1048576"_qs,
                               u"A5:B1048576"_qs};
        const QStringList firsts{u"A1"_qs, u"A2"_qs, u"A3"_qs, u"A4"_qs, u"A5"_qs};
        QTest::newRow("tall overlapping spans")
            << sheetOf(firsts + QStringList{u"C1048576"_qs}, tall) << 0 << kPreviewMaxSpanWork << true;
        // The same ranges over a grid of 100 rows cost little.
        QTest::newRow("the same spans in a short grid")
            << sheetOf(firsts, tall) << 0 << kPreviewMaxSpanWork << false;
        QTest::newRow("no bounds") << sheetOf(firsts + QStringList{u"C1048576"_qs}, tall) << 0 << qint64(0)
                                   << false;
    }
    void bounds()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, maxCells);
        QFETCH(qint64, maxSpanWork);
        QFETCH(bool, tooLarge);
        GridOptions o;
        o.maxCells = maxCells;
        o.maxSpanWork = maxSpanWork;
        const auto g = gridOfSheet(body, o);
        QVERIFY(g);
        QCOMPARE(g->name, u"S"_qs);
        QCOMPARE(g->tooLarge, tooLarge);
        QCOMPARE(g->rows.isEmpty(), tooLarge);
        QCOMPARE(g->merges.isEmpty(), tooLarge || !body.contains("mergeCell"));
        QCOMPARE(gridToJson({*g}).contains("\"tooLarge\":true"), tooLarge);
    }
};

QTEST_GUILESS_MAIN(TestWorkbookGrid)
#include "test_workbook_grid.moc"
