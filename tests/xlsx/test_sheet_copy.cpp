#include "OpenpyxlRead.h"
#include "PackageCheck.h"
#include "TestData.h"
#include "XlsxBuilder.h"

#include "package/Xml.h"
#include "package/Zip.h"
#include "xlsx/Workbook.h"

#include <QtTest>

using namespace ooxml;

namespace {

QString describe(const Cell& c)
{
    return QStringLiteral("%1").arg(cellReference(c.row, c.column));
}

// Everything the reader sees of a sheet, compared cell by cell, format by format.
void compareSheets(const Workbook& aw, const SheetData& a, const Workbook& bw, const SheetData& b)
{
    QCOMPARE(b.cells.size(), a.cells.size());
    for (int i = 0; i < a.cells.size(); ++i) {
        const Cell& x = a.cells[i];
        const Cell& y = b.cells[i];
        const QByteArray where = describe(x).toUtf8();
        QCOMPARE(y.row, x.row);
        QCOMPARE(y.column, x.column);
        QVERIFY2(y.value.type == x.value.type, where.constData());
        QCOMPARE(y.value.text, x.value.text);
        QCOMPARE(y.value.number, x.value.number);
        QCOMPARE(y.value.formula, x.value.formula);
        QCOMPARE(y.value.dateTime, x.value.dateTime);
        QCOMPARE(y.value.runs.size(), x.value.runs.size());
        for (int r = 0; r < x.value.runs.size(); ++r) {
            QCOMPARE(y.value.runs[r].bold, x.value.runs[r].bold);
            QCOMPARE(y.value.runs[r].color, x.value.runs[r].color);
        }
        const CellFormat fx = aw.cellFormat(x.style);
        const CellFormat fy = bw.cellFormat(y.style);
        QVERIFY2(fy.numberFormat == fx.numberFormat, where.constData());
        QCOMPARE(fy.isDate, fx.isDate);
        QCOMPARE(fy.font.name, fx.font.name);
        QCOMPARE(fy.font.size, fx.font.size);
        QCOMPARE(fy.font.bold, fx.font.bold);
        QCOMPARE(fy.font.italic, fx.font.italic);
        QCOMPARE(fy.font.underline, fx.font.underline);
        QCOMPARE(fy.font.color, fx.font.color);
        QCOMPARE(fy.fillColor, fx.fillColor);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(fy.hasBorder[k], fx.hasBorder[k]);
        QCOMPARE(fy.horizontal, fx.horizontal);
        QCOMPARE(fy.wrapText, fx.wrapText);
    }
    QCOMPARE(b.merges.size(), a.merges.size());
    for (int i = 0; i < a.merges.size(); ++i) {
        QCOMPARE(b.merges[i].firstRow, a.merges[i].firstRow);
        QCOMPARE(b.merges[i].lastColumn, a.merges[i].lastColumn);
    }
    QCOMPARE(b.rows.size(), a.rows.size());
    for (int i = 0; i < a.rows.size(); ++i) {
        QCOMPARE(b.rows[i].row, a.rows[i].row);
        QCOMPARE(b.rows[i].height, a.rows[i].height);
        QCOMPARE(b.rows[i].hidden, a.rows[i].hidden);
        QCOMPARE(b.rows[i].outlineLevel, a.rows[i].outlineLevel);
    }
    QCOMPARE(b.columns.size(), a.columns.size());
    for (int i = 0; i < a.columns.size(); ++i) {
        QCOMPARE(b.columns[i].first, a.columns[i].first);
        QCOMPARE(b.columns[i].width, a.columns[i].width);
        QCOMPARE(b.columns[i].hidden, a.columns[i].hidden);
    }
    QCOMPARE(b.defaultRowHeight, a.defaultRowHeight);
}

// Relationship kinds of a sheet part, each with the parts reachable behind it.
QStringList dependents(const Package& pkg, const QString& part)
{
    QStringList out;
    QList<QString> queue{part};
    QSet<QString> seen{part};
    while (!queue.isEmpty()) {
        const QString p = queue.takeFirst();
        for (const Relationship& r : pkg.relationships(p)) {
            out << r.type.mid(r.type.lastIndexOf(QLatin1Char('/')) + 1)
                    + (r.external ? u":external"_qs : QString());
            if (r.external)
                continue;
            const QString t = pkg.resolve(p, r);
            if (!seen.contains(t) && pkg.has(t)) {
                seen.insert(t);
                queue.append(t);
            }
        }
    }
    out.sort();
    return out;
}

pugi::xml_node workbookRoot(const Workbook& wb, pugi::xml_document& doc)
{
    const QString part = wb.package().mainPart(rel::officeDocument);
    parseXml(*wb.package().read(part, nullptr), doc, nullptr);
    return doc.document_element();
}

} // namespace

class TestSheetCopy : public QObject {
    Q_OBJECT
private slots:
    void copyKeepsEverything_data();
    void copyKeepsEverything();
    void copyOfHiddenSheetIsVisible();
    void copyInsideStrictBook();
    void tableCopiesGetFreshIdsAndNames();
    void sheetNamesCarryOver();
    void tableRenameInFormula_data();
    void tableRenameInFormula();
    void renamedTableFollowsInFormulas();
    void picturesCarryTheirMedia();
    void copyDropsPageBreaksAndTabSelection();
    void invalidNames_data();
    void invalidNames();
    void stylesAreAddedOnceAcrossCopies();
    void prefixedWorkbookGetsPrefixedElements();
    void themeColours_data();
    void themeColours();
    void bigSheetsCopyInBlocks_data();
    void bigSheetsCopyInBlocks();
    void damagedSheetIsRefused_data();
    void damagedSheetIsRefused();
    void splitKeepsOnlyItsOwnStrings();
    void splitRenumbersStrings_data();
    void splitRenumbersStrings();
    void splitBlanksOrRenumbersStrings_data();
    void splitBlanksOrRenumbersStrings();
    void splitReadsCellsWrittenAnyWay_data();
    void splitReadsCellsWrittenAnyWay();
    void mergeCopiesCellsWrittenAnyWay_data();
    void mergeCopiesCellsWrittenAnyWay();
    void copiedNumbersFitTheTables_data();
    void copiedNumbersFitTheTables();
    void splitDropsOtherSheetsPivotCachesAndNotes();
    void splitFixtures();
};

void TestSheetCopy::copyKeepsEverything_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("sameWorkbook");
    const QStringList fixtures{
        u"dates.xlsx"_qs,      u"formulas.xlsx"_qs,    u"merged_borders.xlsx"_qs, u"styles.xlsx"_qs,
        u"validation.xlsx"_qs, u"conditional.xlsx"_qs, u"comment.xlsx"_qs,        u"hyperlink.xlsx"_qs,
        u"table.xlsx"_qs,      u"picture.xlsx"_qs,     u"chart.xlsx"_qs,          u"print_filter.xlsx"_qs,
        u"frozen.xlsx"_qs,     u"sizes.xlsx"_qs,       u"rich_text.xlsx"_qs,      u"split_mix.xlsx"_qs};
    for (const QString& f : fixtures) {
        QTest::newRow(qPrintable(f + u" into another workbook"_qs)) << f << false;
        QTest::newRow(qPrintable(f + u" inside its workbook"_qs)) << f << true;
    }
}

void TestSheetCopy::copyKeepsEverything()
{
    QFETCH(QString, fixture);
    QFETCH(bool, sameWorkbook);
    const QByteArray bytes = readFixture(fixture);
    const QByteArray targetBytes = readFixture(u"merge_b.xlsx"_qs);
    // Committed fixtures: a missing one is a failure, never a skip.
    QVERIFY2(!bytes.isEmpty(), qPrintable(fixture));
    QVERIFY(!targetBytes.isEmpty());
    ooxml::EngineError error;
    Workbook source;
    QVERIFY2(source.load(bytes, &error), qPrintable(error.detail));
    Workbook other;
    QVERIFY2(other.load(targetBytes, &error), qPrintable(error.detail));
    Workbook& target = sameWorkbook ? source : other;
    // Read the source before copying: a copy inside one workbook must not change it.
    QList<SheetData> before;
    for (int i = 0; i < source.sheets().size(); ++i)
        before.append(*source.readSheet(i, &error));

    const int sheets = source.sheets().size();
    QList<int> copies;
    for (int i = 0; i < sheets; ++i) {
        const int idx = target.copySheet(source, i, u"副本%1"_qs.arg(i), &error);
        QVERIFY2(idx >= 0, qPrintable(error.detail));
        copies.append(idx);
    }
    std::optional<QByteArray> saved = target.save(&error);
    QVERIFY2(saved, qPrintable(error.detail));
    QCOMPARE(checkPackage(*saved), QStringList());

    Workbook back;
    QVERIFY2(back.load(*saved, &error), qPrintable(error.detail));
    Workbook original;
    QVERIFY(original.load(bytes, &error));
    for (int i = 0; i < sheets; ++i) {
        std::optional<SheetData> copy = back.readSheet(copies[i], &error);
        QVERIFY2(copy, qPrintable(error.detail));
        compareSheets(original, before[i], back, *copy);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(back.sheets()[copies[i]].state, SheetState::Visible);
        // Same dependent parts (notes, tables, drawings, pictures, charts, links),
        // pivot tables aside.
        QStringList want = dependents(original.package(), original.sheets()[i].part);
        want.removeAll(u"pivotTable"_qs);
        QCOMPARE(dependents(back.package(), back.sheets()[copies[i]].part), want);
    }
    if (sameWorkbook) {
        // The originals are untouched.
        for (int i = 0; i < sheets; ++i)
            compareSheets(original, before[i], back, *back.readSheet(i, &error));
    }
}

void TestSheetCopy::copyOfHiddenSheetIsVisible()
{
    Workbook source, target;
    ooxml::EngineError error;
    QVERIFY(source.load(readFixture(u"hidden_sheet.xlsx"_qs), &error));
    QVERIFY(target.load(readFixture(u"merge_a.xlsx"_qs), &error));
    QCOMPARE(source.sheets()[2].state, SheetState::Hidden);
    const int idx = target.copySheet(source, 2, u"Hidden"_qs, &error);
    QVERIFY2(idx >= 0, qPrintable(error.detail));
    Workbook back;
    QVERIFY(back.load(*target.save(&error), &error));
    QCOMPARE(back.sheetNames().last(), u"Hidden"_qs);
    QCOMPARE(back.sheets().last().state, SheetState::Visible);
}

void TestSheetCopy::tableCopiesGetFreshIdsAndNames()
{
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(readFixture(u"table.xlsx"_qs), &error));
    QVERIFY(wb.copySheet(wb, 0, u"二"_qs, &error) > 0);
    QVERIFY(wb.copySheet(wb, 0, u"三"_qs, &error) > 0);
    const QByteArray saved = *wb.save(&error);
    QCOMPARE(checkPackage(saved), QStringList());
    Workbook back;
    QVERIFY(back.load(saved, &error));
    QSet<QString> names;
    QSet<QString> ids;
    for (const QString& part : back.package().partNames()) {
        if (!back.package().contentType(part).endsWith(u"table+xml"_qs))
            continue;
        pugi::xml_document doc;
        QVERIFY(parseXml(*back.package().read(part, nullptr), doc, nullptr));
        names.insert(qstr(doc.document_element().attribute("name").value()));
        ids.insert(qstr(doc.document_element().attribute("id").value()));
    }
    QCOMPARE(names.size(), 3);
    QCOMPARE(ids.size(), 3);
    QVERIFY(names.contains(u"人员表"_qs));
}

void TestSheetCopy::tableRenameInFormula_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("renamed");
    QTest::newRow("column") << u"SUM(Table1[Amount])"_qs << u"SUM(Table1_2[Amount])"_qs;
    QTest::newRow("this row") << u"Table1[[#This Row],[Amount]]*2"_qs
                              << u"Table1_2[[#This Row],[Amount]]*2"_qs;
    QTest::newRow("whole table") << u"ROWS(Table1)+ROWS(table1[])"_qs
                                 << u"ROWS(Table1_2)+ROWS(Table1_2[])"_qs;
    QTest::newRow("column named like the table") << u"Table1[Table1]"_qs << u"Table1_2[Table1]"_qs;
    QTest::newRow("escaped bracket in a column")
        << u"Table1[a']Table1]+Table1[b]"_qs << u"Table1_2[a']Table1]+Table1_2[b]"_qs;
    QTest::newRow("text stays") << u"\"Table1[x]\"&Table1[x]"_qs << u"\"Table1[x]\"&Table1_2[x]"_qs;
    QTest::newRow("longer names stay")
        << u"Table10[x]+MyTable1[x]+Table1.x"_qs << u"Table10[x]+MyTable1[x]+Table1.x"_qs;
    QTest::newRow("other book") << u"[1]!Table1[x]+Book.xlsx!Table1[x]"_qs
                                << u"[1]!Table1[x]+Book.xlsx!Table1[x]"_qs;
    QTest::newRow("sheet named so") << u"Table1!A1+'Table1'!B2"_qs << u"Table1!A1+'Table1'!B2"_qs;
}

void TestSheetCopy::tableRenameInFormula()
{
    QFETCH(QString, formula);
    QFETCH(QString, renamed);
    QCOMPARE(renameTableInFormula(formula, u"Table1"_qs, u"Table1_2"_qs), renamed);
}

void TestSheetCopy::renamedTableFollowsInFormulas()
{
    // Copies inside one workbook (as the template generator makes them): each copy
    // gets its own table, and its formulas must sum that table, not the original.
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(readFixture(u"table_sum_b.xlsx"_qs), &error));
    QCOMPARE(wb.copySheet(wb, 0, u"乙2"_qs, &error), 1);
    QCOMPARE(wb.copySheet(wb, 0, u"乙3"_qs, &error), 2);
    const QByteArray saved = *wb.save(&error);
    QCOMPARE(checkPackage(saved), QStringList());
    Workbook back;
    QVERIFY(back.load(saved, &error));
    const QStringList sums{u"SUM(Table1[Amount])"_qs, u"SUM(Table1_2[Amount])"_qs,
                           u"SUM(Table1_3[Amount])"_qs};
    const QStringList counts{u"COUNT(Table1[[#Data],[Amount]])"_qs, u"COUNT(Table1_2[[#Data],[Amount]])"_qs,
                             u"COUNT(Table1_3[[#Data],[Amount]])"_qs};
    for (int i = 0; i < 3; ++i) {
        const SheetData d = *back.readSheet(i, &error);
        QCOMPARE(d.find(0, 3)->value.formula, sums[i]);
        QCOMPARE(d.find(1, 3)->value.formula, counts[i]);
        QCOMPARE(d.find(0, 3)->value.number, 300.0); // cached result kept
        // The table the formula names is the one on this sheet.
        const QString sheetPart = back.sheets()[i].part;
        QString tableName;
        for (const Relationship& r : back.package().relationships(sheetPart)) {
            if (!r.type.endsWith(u"/table"_qs))
                continue;
            pugi::xml_document doc;
            QVERIFY(
                parseXml(*back.package().read(back.package().resolve(sheetPart, r), nullptr), doc, nullptr));
            tableName = qstr(doc.document_element().attribute("displayName").value());
        }
        QVERIFY2(sums[i].contains(tableName + u"["_qs), qPrintable(tableName));
    }
}

void TestSheetCopy::sheetNamesCarryOver()
{
    // The second sheet of print_filter.xlsx has a print area, print titles and a filter.
    Workbook source, target;
    ooxml::EngineError error;
    QVERIFY(source.load(readFixture(u"print_filter.xlsx"_qs), &error));
    QVERIFY(target.load(readFixture(u"merge_b.xlsx"_qs), &error));
    const int idx = target.copySheet(source, 1, u"打印 副本"_qs, &error);
    QVERIFY2(idx >= 0, qPrintable(error.detail));
    Workbook back;
    QVERIFY(back.load(*target.save(&error), &error));
    pugi::xml_document doc;
    const pugi::xml_node root = workbookRoot(back, doc);
    QStringList found;
    for (pugi::xml_node n = childLocal(childLocal(root, "definedNames"), "definedName"); n;
         n = n.next_sibling())
        if (n.attribute("localSheetId").as_int(-1) == idx)
            found << qstr(n.attribute("name").value()) + u"="_qs + qstr(n.text().get());
    found.sort();
    QVERIFY2(found.size() >= 2, qPrintable(found.join(u" | "_qs)));
    for (const QString& f : found)
        QVERIFY2(f.contains(u"'打印 副本'!"_qs), qPrintable(f));
    QVERIFY(found.join(u" "_qs).contains(u"_xlnm.Print_Area"_qs));
}

void TestSheetCopy::picturesCarryTheirMedia()
{
    Workbook source, target;
    ooxml::EngineError error;
    QVERIFY(source.load(readFixture(u"picture.xlsx"_qs), &error));
    QVERIFY(target.load(readFixture(u"merge_a.xlsx"_qs), &error)); // has a picture of its own
    const int idx = target.copySheet(source, 0, u"图"_qs, &error);
    QVERIFY2(idx >= 0, qPrintable(error.detail));
    Workbook back;
    QVERIFY(back.load(*target.save(&error), &error));
    auto imagesOf = [](const Workbook& wb, int sheet) {
        QList<QByteArray> out;
        const Package& pkg = wb.package();
        QList<QString> queue{wb.sheets()[sheet].part};
        while (!queue.isEmpty()) {
            const QString p = queue.takeFirst();
            for (const Relationship& r : pkg.relationships(p)) {
                const QString t = pkg.resolve(p, r);
                if (r.type.endsWith(u"/image"_qs))
                    out << *pkg.read(t, nullptr);
                else if (!r.external)
                    queue << t;
            }
        }
        return out;
    };
    const QList<QByteArray> want = imagesOf(source, 0);
    QCOMPARE(want.size(), 1);
    QCOMPARE(imagesOf(back, idx), want);
    QCOMPARE(imagesOf(back, 1).size(), 1); // the target's own picture stays
    QVERIFY(imagesOf(back, 1) != want);
}

void TestSheetCopy::copyDropsPageBreaksAndTabSelection()
{
    XlsxBuilder b;
    b.sheet(
        u"S"_qs,
        "<sheetPr codeName=\"Sheet1\"><tabColor rgb=\"FFFF0000\"/></sheetPr>"
        "<sheetViews><sheetView tabSelected=\"1\" zoomScale=\"150\" workbookViewId=\"0\"/></sheetViews>"
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
        "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"10\" max=\"16383\" man=\"1\"/></rowBreaks>"
        "<colBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"3\" max=\"1048575\" man=\"1\"/></colBreaks>");
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(b.build(), &error));
    const int idx = wb.copySheet(wb, 0, u"T"_qs, &error);
    QCOMPARE(idx, 1);
    Workbook back;
    QVERIFY(back.load(*wb.save(&error), &error));
    pugi::xml_document doc;
    QVERIFY(parseXml(*back.package().read(back.sheets()[1].part, nullptr), doc, nullptr));
    const pugi::xml_node root = doc.document_element();
    QVERIFY(!childLocal(root, "rowBreaks"));
    QVERIFY(!childLocal(root, "colBreaks"));
    const pugi::xml_node view = childLocal(childLocal(root, "sheetViews"), "sheetView");
    QVERIFY(!view.attribute("tabSelected"));
    QCOMPARE(view.attribute("zoomScale").as_int(), 150);
    QCOMPARE(qstr(childLocal(childLocal(root, "sheetPr"), "tabColor").attribute("rgb").value()),
             u"FFFF0000"_qs);
    // The source keeps its breaks.
    pugi::xml_document src;
    QVERIFY(parseXml(*back.package().read(back.sheets()[0].part, nullptr), src, nullptr));
    QVERIFY(childLocal(src.document_element(), "rowBreaks"));
}

void TestSheetCopy::invalidNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << u"cannot be a sheet name"_qs;
    QTest::newRow("32 characters") << QString(32, QLatin1Char('x')) << u"cannot be a sheet name"_qs;
    QTest::newRow("slash") << u"a/b"_qs << u"cannot be a sheet name"_qs;
    QTest::newRow("taken, other case") << u"s"_qs << u"already has a sheet"_qs;
}

void TestSheetCopy::invalidNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    XlsxBuilder b;
    b.sheet(u"S"_qs, XlsxBuilder::cells(""));
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(wb.load(b.build(), &error));
    QCOMPARE(wb.copySheet(wb, 0, name, &error), -1);
    QVERIFY2(error.detail.contains(expected), qPrintable(error.detail));
    QCOMPARE(wb.sheets().size(), 1);
    QCOMPARE(wb.copySheet(wb, 0, QString(31, QLatin1Char('y')), &error), 1); // 31 is the limit
}

void TestSheetCopy::stylesAreAddedOnceAcrossCopies()
{
    XlsxBuilder src;
    src.fonts.append("<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>");
    src.numFmts = {{164, "yyyy-mm-dd"}};
    src.xfs.append(
        "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    src.strings = {"<t>张三</t>"};
    src.sheet(u"A"_qs,
              XlsxBuilder::cells(
                  "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45322</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"));
    src.sheet(u"B"_qs,
              XlsxBuilder::cells(
                  "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45323</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"));
    XlsxBuilder dst; // no shared strings part at all
    dst.sheet(u"T"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    Workbook s, t;
    ooxml::EngineError error;
    QVERIFY(s.load(src.build(), &error));
    QVERIFY(t.load(dst.build(), &error));
    QCOMPARE(t.copySheet(s, 0, u"A"_qs, &error), 1);
    QCOMPARE(t.copySheet(s, 1, u"B"_qs, &error), 2);
    const QByteArray saved = *t.save(&error);
    QCOMPARE(checkPackage(saved), QStringList());
    Workbook back;
    QVERIFY(back.load(saved, &error));
    const SheetData a = *back.readSheet(1, &error);
    const SheetData b = *back.readSheet(2, &error);
    QCOMPARE(a.find(0, 0)->style, b.find(0, 0)->style); // one added format serves both
    QCOMPARE(a.find(0, 0)->value.type, CellValue::Type::Date);
    QCOMPARE(back.cellFormat(a.find(0, 0)->style).numberFormat, u"yyyy-mm-dd"_qs);
    QCOMPARE(back.cellFormat(a.find(0, 0)->style).font.bold, true);
    QCOMPARE(a.find(0, 1)->value.text, u"张三"_qs);
    QCOMPARE(b.find(0, 1)->value.text, u"张三"_qs);
    pugi::xml_document styles;
    QVERIFY(parseXml(*back.package().read(u"xl/styles.xml"_qs, nullptr), styles, nullptr));
    QCOMPARE(int(std::distance(childLocal(styles.document_element(), "cellXfs").children().begin(),
                               childLocal(styles.document_element(), "cellXfs").children().end())),
             2);
}

void TestSheetCopy::prefixedWorkbookGetsPrefixedElements()
{
    // Some generators bind the main namespace to a prefix instead of the default.
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    ZipWriter w;
    w.addFile(
        u"[Content_Types].xml"_qs,
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    w.addFile(u"_rels/.rels"_qs,
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\""
                  + relNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    w.addFile(u"xl/workbook.xml"_qs,
              "<x:workbook xmlns:x=\"" + main + "\" xmlns:r=\"" + relNs
                  + "\"><x:sheets>"
                    "<x:sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>");
    w.addFile(u"xl/_rels/workbook.xml.rels"_qs,
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\""
                  + relNs
                  + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                    "<Relationship Id=\"rId2\" Type=\""
                  + relNs
                  + "/styles\" Target=\"styles.xml\"/>"
                    "<Relationship Id=\"rId3\" Type=\""
                  + relNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    w.addFile(u"xl/worksheets/sheet1.xml"_qs,
              "<x:worksheet xmlns:x=\"" + main
                  + "\"><x:sheetData><x:row r=\"1\">"
                    "<x:c r=\"A1\"><x:v>5</x:v></x:c><x:c r=\"B1\" s=\"1\" t=\"s\"><x:v>0</x:v></x:c>"
                    "</x:row></x:sheetData></x:worksheet>");
    w.addFile(
        u"xl/styles.xml"_qs,
        "<x:styleSheet xmlns:x=\"" + main
            + "\"><x:fonts count=\"2\"><x:font><x:sz val=\"11\"/></x:font>"
              "<x:font><x:b/><x:sz val=\"13\"/></x:font></x:fonts><x:cellXfs count=\"2\">"
              "<x:xf numFmtId=\"0\" fontId=\"0\"/><x:xf numFmtId=\"0\" fontId=\"1\"/></x:cellXfs></x:styleSheet>");
    w.addFile(u"xl/sharedStrings.xml"_qs,
              "<x:sst xmlns:x=\"" + main + "\"><x:si><x:t>前缀</x:t></x:si></x:sst>");
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY2(wb.load(*w.finish(), &error), qPrintable(error.detail));
    QCOMPARE(wb.readSheet(0, &error)->find(0, 0)->value.number, 5.0);
    QCOMPARE(wb.copySheet(wb, 0, u"T"_qs, &error), 1);
    Workbook back;
    QVERIFY2(back.load(*wb.save(&error), &error), qPrintable(error.detail));
    QCOMPARE(back.sheetNames(), QStringList({u"S"_qs, u"T"_qs}));
    QCOMPARE(back.readSheet(1, &error)->find(0, 0)->value.number, 5.0);
    pugi::xml_document doc;
    QVERIFY(parseXml(*back.package().read(u"xl/workbook.xml"_qs, nullptr), doc, nullptr));
    QCOMPARE(QString::fromUtf8(childLocal(doc.document_element(), "sheets").last_child().name()),
             u"x:sheet"_qs);

    // Into a workbook without prefixes: formats and strings take the target's form.
    XlsxBuilder plain;
    plain.strings = {"<t>别的</t>"};
    plain.sheet(u"P"_qs, XlsxBuilder::cells(""));
    Workbook target;
    QVERIFY(target.load(plain.build(), &error));
    QCOMPARE(target.copySheet(back, 1, u"T"_qs, &error), 1);
    const QByteArray saved = *target.save(&error);
    QCOMPARE(checkPackage(saved), QStringList());
    Workbook again;
    QVERIFY2(again.load(saved, &error), qPrintable(error.detail));
    const SheetData d = *again.readSheet(1, &error);
    QCOMPARE(d.find(0, 1)->value.text, u"前缀"_qs);
    QCOMPARE(again.cellFormat(d.find(0, 1)->style).font.bold, true);
    QCOMPARE(again.cellFormat(d.find(0, 1)->style).font.size, 13.0);
    QVERIFY(!again.package().read(u"xl/styles.xml"_qs, nullptr)->contains("x:font"));
    QVERIFY(!again.package().read(u"xl/sharedStrings.xml"_qs, nullptr)->contains("x:si"));
}

void TestSheetCopy::themeColours_data()
{
    QTest::addColumn<QByteArray>("targetTheme"); // empty: the target has no theme part
    QTest::addColumn<bool>("resolved");
    const QList<QByteArray> office{"000000", "FFFFFF", "44546A", "E7E6E6", "4472C4", "ED7D31",
                                   "A5A5A5", "FFC000", "5B9BD5", "70AD47", "0563C1", "954F72"};
    QTest::newRow("other theme") << XlsxBuilder::themeWith(office) << true;
    QTest::newRow("no theme in the target") << QByteArray() << true;
    QTest::newRow("same theme") << QByteArray("same") << false;
}

void TestSheetCopy::themeColours()
{
    // The source's theme: dark 1 navy, light 1 white, accent 1 pure red.
    const QList<QByteArray> own{"1F2D5A", "FFFFFF", "333333", "EEEEEE", "FF0000", "00FF00",
                                "0000FF", "FFFF00", "00FFFF", "FF00FF", "123456", "654321"};
    QFETCH(QByteArray, targetTheme);
    QFETCH(bool, resolved);
    XlsxBuilder src;
    src.theme = XlsxBuilder::themeWith(own);
    src.fonts.append("<font><color theme=\"4\"/><sz val=\"11\"/><name val=\"Calibri\"/></font>");
    src.fonts.append(
        "<font><color theme=\"4\" tint=\"-0.5\"/><sz val=\"11\"/><name val=\"Calibri\"/></font>");
    src.fonts.append("<font><color theme=\"1\"/><sz val=\"11\"/><name val=\"Calibri\"/></font>");
    src.fonts.append(
        "<font><color theme=\"0\" tint=\"-0.25\"/><sz val=\"11\"/><name val=\"Calibri\"/></font>");
    src.fonts.append("<font><color theme=\"4\" tint=\"nan\"/><sz val=\"11\"/><name val=\"Calibri\"/></font>");
    for (int f = 1; f <= 5; ++f)
        src.xfs.append("<xf numFmtId=\"0\" fontId=\"" + QByteArray::number(f)
                       + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
    src.dxfs = {"<dxf><font><color theme=\"5\"/></font></dxf>"};
    src.strings = {"<r><rPr><color theme=\"4\"/></rPr><t>红</t></r>"};
    src.sheet(
        u"S"_qs,
        "<sheetPr><tabColor theme=\"4\"/></sheetPr>"
            + XlsxBuilder::cells(
                "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"2\"><v>2</v></c>"
                "<c r=\"C1\" s=\"3\"><v>3</v></c><c r=\"D1\" s=\"4\"><v>4</v></c><c r=\"E1\" t=\"s\"><v>0</v></c>"
                "<c r=\"F1\" s=\"5\"><v>5</v></c></row>")
            + "<conditionalFormatting sqref=\"A1:D1\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" operator=\"greaterThan\">"
              "<formula>2</formula></cfRule></conditionalFormatting>");
    XlsxBuilder dst;
    dst.theme = targetTheme == "same" ? src.theme : targetTheme;
    dst.sheet(u"T"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    Workbook s, t;
    ooxml::EngineError error;
    QVERIFY2(s.load(src.build(), &error), qPrintable(error.detail));
    QVERIFY2(t.load(dst.build(), &error), qPrintable(error.detail));
    QCOMPARE(t.copySheet(s, 0, u"S"_qs, &error), 1);
    const QByteArray saved = *t.save(&error);
    QCOMPARE(checkPackage(saved), QStringList());
    Workbook back;
    QVERIFY(back.load(saved, &error));
    const SheetData sheet = *back.readSheet(1, &error);
    QStringList colours;
    for (int c : {0, 1, 2, 3, 5})
        colours.append(back.cellFormat(sheet.find(0, c)->style).font.color);
    const QByteArray stylesXml = *back.package().read(u"xl/styles.xml"_qs, nullptr);
    QString stringsPart;
    for (const QString& part : back.package().partNames())
        if (part.contains(u"sharedStrings"_qs))
            stringsPart = part;
    const QByteArray stringsXml = back.package().read(stringsPart, nullptr).value_or(QByteArray());
    const QByteArray sheetXml = *back.package().read(back.sheets()[1].part, nullptr);
    if (resolved) {
        // Accent 1 as is and darkened by half; index 1 is dark 1, index 0 light 1;
        // a tint that is no number counts as none.
        QCOMPARE(
            colours,
            QStringList({u"FFFF0000"_qs, u"FF800000"_qs, u"FF1F2D5A"_qs, u"FFBFBFBF"_qs, u"FFFF0000"_qs}));
        QVERIFY(stylesXml.contains("<color rgb=\"FF00FF00\"/>")); // the conditional format's font
        QVERIFY(stringsXml.contains("<color rgb=\"FFFF0000\"/>"));
        QVERIFY(sheetXml.contains("<tabColor rgb=\"FFFF0000\"/>"));
        QVERIFY(!stylesXml.contains("theme=") && !stringsXml.contains("theme=")
                && !sheetXml.contains("theme="));
    } else {
        // The same theme means the same colours: references stay references,
        // which the reader resolves with the workbook's theme.
        QCOMPARE(
            colours,
            QStringList({u"FFFF0000"_qs, u"FF800000"_qs, u"FF1F2D5A"_qs, u"FFBFBFBF"_qs, u"FFFF0000"_qs}));
        QVERIFY(stylesXml.contains("<color theme=\"4\" tint=\"-0.5\"/>"));
        QVERIFY(stringsXml.contains("<color theme=\"4\"/>"));
        QVERIFY(sheetXml.contains("<tabColor theme=\"4\"/>"));
    }
}

namespace {

// Rows of a sheet big enough to be taken in several blocks: text from the shared
// strings, a styled number and a formula with its result on every row.
QByteArray manyRows(int rows, const QByteArray& beforeEachRow = {})
{
    QByteArray x;
    x.reserve(rows * 140);
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        x += beforeEachRow + "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>"
            + QByteArray::number(r % 7) + "</v></c><c r=\"B" + n + "\" s=\"" + QByteArray::number(1 + r % 2)
            + "\"><v>" + QByteArray::number(r * 3) + "</v></c><c r=\"C" + n + "\"><f>B" + n + "*2</f><v>"
            + QByteArray::number(r * 6) + "</v></c></row>";
    }
    return x;
}

// Rows as other programs write them, "#" standing for the row number; the cells
// A and B are shared strings (s0..s149) whose texts are given. From row `from`
// on (counted from 0) the rows take this form, before it a plain one: the form
// in every block of rows, or only in the last.
void cellFormsTable()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("from");
    const QList<std::tuple<const char*, QByteArray, QStringList>> forms = {
        {"spaces inside tags",
         "<row r=\"#\" ><c r=\"A#\" t = \"s\" ><v>120</v ></c ><c r=\"B#\"  s=\"1\"\n t='s'><v >7</v></c></row >",
         {u"s120"_qs, u"s7"_qs}},
        {"attributes after t and a formula first",
         "<row r=\"#\"><c r=\"A#\" t=\"s\" s=\"1\"><f>A1&amp;\"x\"</f><v>33</v></c>"
         "<c r=\"B#\" t=\"s\" cm=\"0\"><v>149</v></c><c r=\"C#\" s=\"1\"/></row>",
         {u"s33"_qs, u"s149"_qs}},
        {"a comment between cells",
         "<row r=\"#\"><c r=\"A#\" t=\"s\"><v>3</v></c><!-- c --><c r=\"B#\" t=\"s\"><v>140</v></c></row>",
         {u"s3"_qs, u"s140"_qs}},
        {"an inline string beside",
         "<row r=\"#\"><c r=\"A#\" t=\"s\"><v>99</v></c><c r=\"B#\" t=\"s\"><v>98</v></c>"
         "<c r=\"C#\" t=\"inlineStr\"><is><t>\xe8\x87\xaa</t></is></c></row>",
         {u"s99"_qs, u"s98"_qs}},
        {"a format of the row's own",
         "<row r=\"#\" s=\"1\" customFormat=\"1\"><c r=\"A#\" t=\"s\"><v>21</v></c><c r=\"B#\" t=\"s\" s=\"0\"><v>22</v></c></row>",
         {u"s21"_qs, u"s22"_qs}},
        {"a namespace on the row",
         "<row r=\"#\" xmlns:x14ac=\"urn:x\" x14ac:dyDescent=\"0.25\"><c r=\"A#\" t=\"s\"><v>10</v></c>"
         "<c r=\"B#\" t=\"s\"><v>0</v></c></row>",
         {u"s10"_qs, u"s0"_qs}},
        {"leading zeros and line ends",
         "<row r=\"#\">\r\n<c r=\"A#\" t=\"s\"><v>007</v></c>\r\n<c r=\"B#\" t=\"s\"><v>0100</v></c></row>",
         {u"s7"_qs, u"s100"_qs}},
        {"an index in a value with spaces",
         "<row r=\"#\"><c r=\"A#\" t=\"s\"><v> 50</v></c><c r=\"B#\" t=\"s\"><v>51</v></c></row>",
         {u"s50"_qs, u"s51"_qs}},
        {"a text cell beside",
         "<row r=\"#\"><c r=\"A#\" t=\"s\"><v>60</v></c><c r=\"B#\" t=\"s\"><v>61</v></c>"
         "<c r=\"C#\" t=\"str\"><f>\"a&lt;b\"</f><v>a&lt;b</v></c></row>",
         {u"s60"_qs, u"s61"_qs}},
    };
    for (const auto& [name, row, texts] : forms) {
        QTest::addRow("%s, every row", name) << row << texts << 0;
        QTest::addRow("%s, last rows only", name) << row << texts << 2995;
    }
}

constexpr int kFormRows = 3000; // several blocks of rows

// A sheet of kFormRows rows of the form, plain ones before `from`.
QByteArray formRows(const QByteArray& row, int from)
{
    const QByteArray plain =
        "<row r=\"#\"><c r=\"A#\" t=\"s\"><v>148</v></c><c r=\"B#\" t=\"s\"><v>1</v></c></row>";
    QByteArray rows;
    for (int r = 0; r < kFormRows; ++r)
        rows += QByteArray(r < from ? plain : row).replace("#", QByteArray::number(r + 1));
    return rows;
}

XlsxBuilder bigSource(const QByteArray& rows)
{
    XlsxBuilder b;
    for (int i = 0; i < 7; ++i)
        b.strings.append("<t>\u540d\u5b57" + QByteArray::number(i) + "</t>");
    b.numFmts = {{164, "yyyy-mm-dd"}};
    b.xfs.append(
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    b.xfs.append("<xf numFmtId=\"4\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>");
    b.fonts.append("<font><b/><sz val=\"12\"/><name val=\"Arial\"/></font>");
    b.sheet(
        u"大表"_qs,
        "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
        "<sheetData>"
            + rows
            + "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"D1:E1\"/></mergeCells>"
              "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"5\" max=\"16383\" man=\"1\"/></rowBreaks>");
    return b;
}

// The XML of a part of a written package.
QByteArray partOf(const QByteArray& package, const QString& part)
{
    ZipReader zip;
    if (!zip.open(package, static_cast<EngineError*>(nullptr)))
        return {};
    const int i = zip.indexOf(part);
    return i < 0 ? QByteArray() : zip.read(i, static_cast<EngineError*>(nullptr)).value_or(QByteArray());
}

// Every part of a written package, inflated, one after the other.
QByteArray allParts(const QByteArray& package)
{
    ZipReader zip;
    QByteArray all;
    if (!zip.open(package, static_cast<EngineError*>(nullptr)))
        return all;
    for (int i = 0; i < zip.entries().size(); ++i)
        all += zip.read(i, static_cast<EngineError*>(nullptr)).value_or(QByteArray()) + "\n";
    return all;
}

// The source's first sheet copied as 源 behind the target's sheets and saved
// (`saved`); `src` holds the source, `back` what was saved. A failed check
// leaves the test failed.
void copyFirstSheetBehind(const XlsxBuilder& source, const XlsxBuilder& target, Workbook& src, Workbook& back,
                          QByteArray* saved)
{
    EngineError error;
    Workbook dst;
    QVERIFY(src.load(source.build(), &error));
    QVERIFY(dst.load(target.build(), &error));
    QVERIFY2(dst.copySheet(src, 0, u"源"_qs, &error) == 1, qPrintable(error.detail));
    const std::optional<QByteArray> out = dst.save(&error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());
    QVERIFY2(back.load(*out, &error), qPrintable(error.detail));
    *saved = *out;
}

} // namespace

void TestSheetCopy::bigSheetsCopyInBlocks_data()
{
    QTest::addColumn<QByteArray>("beforeEachRow");
    QTest::addColumn<bool>("sameWorkbook");
    // About 3 MB of rows: several blocks.
    QTest::newRow("into another workbook") << QByteArray() << false;
    QTest::newRow("inside the workbook") << QByteArray() << true;
    // Row tags inside comments: cuts between blocks would fall into them.
    QTest::newRow("row tags in comments") << QByteArray("<!-- <row r=\"0\"> -->") << false;
}

void TestSheetCopy::bigSheetsCopyInBlocks()
{
    QFETCH(QByteArray, beforeEachRow);
    QFETCH(bool, sameWorkbook);
    const QByteArray srcBytes = bigSource(manyRows(24000, beforeEachRow)).build();
    XlsxBuilder other; // other strings and formats, so indices must move
    other.strings = {"<t>x</t>", "<t>\u540d\u5b573</t>"};
    other.fonts.append("<font><i/><sz val=\"9\"/><name val=\"Courier\"/></font>");
    other.xfs.append(
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>");
    other.sheet(u"T"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"s\" s=\"1\"><v>0</v></c></row>"));

    EngineError error;
    Workbook src;
    QVERIFY2(src.load(srcBytes, &error), qPrintable(error.detail));
    Workbook dst;
    QVERIFY2(dst.load(sameWorkbook ? srcBytes : other.build(), &error), qPrintable(error.detail));
    const int index = dst.copySheet(sameWorkbook ? dst : src, 0, u"副本"_qs, &error);
    QVERIFY2(index >= 0, qPrintable(error.detail));
    const std::optional<QByteArray> out = dst.save(&error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());

    Workbook back;
    QVERIFY2(back.load(*out, &error), qPrintable(error.detail));
    const std::optional<SheetData> a = src.readSheet(0, &error);
    const std::optional<SheetData> b = back.readSheet(back.indexOf(u"副本"_qs), &error);
    QVERIFY(a && b);
    QCOMPARE(b->cells.size(), 24000 * 3);
    compareSheets(src, *a, back, *b);
    QCOMPARE(b->merges.size(), 1);
    QCOMPARE(b->find(23999, 0)->value.text, u"名字%1"_qs.arg(24000 % 7));
    // What is outside the rows is still edited: no page breaks, no tab selection.
    const QByteArray xml = partOf(*out, back.sheets()[back.indexOf(u"副本"_qs)].part);
    QVERIFY(!xml.contains("rowBreaks"));
    QVERIFY(!xml.contains("tabSelected"));
    QVERIFY(xml.endsWith("</worksheet>"));
}

void TestSheetCopy::damagedSheetIsRefused_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("first row") << "<row r=\"1\"><c r=\"A1\"><v>1</v></row>" + manyRows(10) << QByteArray();
    // Past the first block of rows.
    QTest::newRow("late row") << manyRows(20000) + "<row r=\"20001\"><c r=\"A20001\"><v>1</c></row>"
                              << QByteArray();
    QTest::newRow("outside the rows")
        << manyRows(10) << QByteArray("<mergeCells><mergeCell ref=\"A1:B1\"></mergeCells>");
    QTest::newRow("unclosed rows") << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c>") << QByteArray();
    // Faults past blocks of plain rows, in what a reader of plain rows looks at.
    const QList<QPair<const char*, QByteArray>> late = {
        {"attribute name starting with a digit", "<c r=\"A20001\" 1t=\"s\"><v>1</v></c>"},
        {"attributes not spaced", "<c r=\"A20001\"t=\"s\"><v>1</v></c>"},
        {"unquoted attribute", "<c r=A20001 t=\"s\"><v>1</v></c>"},
        {"value closed by another tag", "<c r=\"A20001\" t=\"s\"><v>1</f></c>"},
        {"cell closed by another tag", "<c r=\"A20001\" t=\"s\"><v>1</v></x>"},
        {"row closed twice", "<c r=\"A20001\" t=\"s\"><v>1</v></c></row>"},
    };
    for (const auto& [name, cells] : late)
        QTest::addRow("late row: %s", name)
            << manyRows(20000) + "<row r=\"20001\">" + cells + "</row>" + manyRows(3).replace("r=\"", "r=\"9")
            << QByteArray();
}

void TestSheetCopy::damagedSheetIsRefused()
{
    QFETCH(QByteArray, rows);
    QFETCH(QByteArray, after);
    XlsxBuilder b = bigSource(manyRows(5));
    b.sheet(u"坏表"_qs, "<sheetData>" + rows + "</sheetData>" + after);
    const QByteArray bytes = b.build();
    EngineError error;

    // Split: the damaged sheet is refused by name; the sound one still splits.
    Workbook split;
    QVERIFY2(split.load(bytes, &error), qPrintable(error.detail));
    QVERIFY(!split.keepOnlySheet(1, &error));
    QVERIFY2((error.subject + u' ' + error.detail).contains(u"坏表"_qs), qPrintable(error.detail));
    Workbook sound;
    QVERIFY(sound.load(bytes, &error));
    QVERIFY2(sound.keepOnlySheet(0, &error), qPrintable(error.detail));

    // Merge: the copy is refused and the target keeps no trace of it.
    Workbook src;
    QVERIFY(src.load(bytes, &error));
    XlsxBuilder t;
    t.sheet(u"T"_qs, XlsxBuilder::cells(""));
    Workbook dst;
    QVERIFY(dst.load(t.build(), &error));
    error = EngineError();
    QCOMPARE(dst.copySheet(src, 1, u"坏表"_qs, &error), -1);
    QVERIFY2((error.subject + u' ' + error.detail).contains(u"not well-formed"_qs), qPrintable(error.detail));
    QCOMPARE(dst.sheets().size(), 1);
    const std::optional<QByteArray> out = dst.save(&error);
    QVERIFY(out);
    QCOMPARE(checkPackage(*out), QStringList());
    QCOMPARE(dst.package().partNames().filter(u"worksheets/"_qs).size(), 1);
}

void TestSheetCopy::splitKeepsOnlyItsOwnStrings()
{
    XlsxBuilder b;
    b.strings = {"<t>\u516c\u5f00\u7532</t>", // 0 公开甲
                 "<t>\u5de5\u8d44\uff1a\u4fdd\u5bc6 8000</t>", // 1 工资：保密 8000
                 "<r><rPr><b/></rPr><t>\u516c\u5f00</t></r><r><t>\u4e59</t></r>", // 2 公开乙, rich
                 "<t>\u5de5\u8d44\u8868\u5916</t>"}; // 3 unused by both
    b.sheet(
        u"公开"_qs,
        XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
                           "<c r=\"C1\" t=\"s\"><v>99</v></c></row>"
                           "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>5</v></c></row>"));
    b.sheet(u"工资"_qs,
            XlsxBuilder::cells(
                "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"),
            "hidden");
    const QByteArray bytes = b.build();
    const struct {
        int index;
        QStringList texts; // A1, B1, A2 as read back
        QByteArray absent; // text that must be nowhere in the output
    } cases[] = {{0, {u"公开乙"_qs, u"公开甲"_qs, u"公开乙"_qs}, "\xe4\xbf\x9d\xe5\xaf\x86"}, // 保密
                 {1, {u"工资：保密 8000"_qs, u"公开甲"_qs}, "\xe4\xb9\x99"}}; // 乙
    for (const auto& c : cases) {
        EngineError error;
        Workbook w;
        QVERIFY(w.load(bytes, &error));
        QVERIFY2(w.keepOnlySheet(c.index, &error), qPrintable(error.detail));
        const std::optional<QByteArray> out = w.save(&error);
        QVERIFY2(out, qPrintable(error.detail));
        QCOMPARE(checkPackage(*out), QStringList());
        const QByteArray all = allParts(*out);
        QVERIFY2(!all.contains(c.absent), all.constData());
        QVERIFY(!all.contains("\xe8\xa1\xa8\xe5\xa4\x96")); // 表外: used by no sheet

        Workbook back;
        QVERIFY2(back.load(*out, &error), qPrintable(error.detail));
        const std::optional<SheetData> data = back.readSheet(0, &error);
        QVERIFY(data);
        QCOMPARE(data->find(0, 0)->value.text, c.texts[0]);
        QCOMPARE(data->find(0, 1)->value.text, c.texts[1]);
        if (c.texts.size() > 2) {
            QCOMPARE(data->find(1, 0)->value.text, c.texts[2]);
            QCOMPARE(data->find(1, 0)->value.runs.size(), 2);
            QVERIFY(data->find(1, 0)->value.runs[0].bold);
            // A dangling index stays an empty cell.
            QCOMPARE(data->find(0, 2)->value.type, CellValue::Type::Empty);
        }
        // The sheet's own strings, and empty items where the table keeps its
        // length; uniqueCount counts the items.
        const QByteArray sst = partOf(*out, u"xl/sharedStrings.xml"_qs);
        const int items = int(sst.count("<si>"));
        QCOMPARE(items - int(sst.count("<si><t/></si>")),
                 int(QSet<QString>(c.texts.begin(), c.texts.end()).size()));
        QVERIFY2(sst.contains(QByteArray("uniqueCount=\"") + QByteArray::number(items) + "\""),
                 sst.constData());
    }
}

void TestSheetCopy::splitRenumbersStrings_data()
{
    // The kept sheet's cells as <v> texts of string cells (t="s"), row by row; the
    // other sheet uses every string, so most indices move. Strings are "s0".."s149".
    QTest::addColumn<QByteArrayList>("values");
    QTest::addColumn<int>("repeat"); // rows of the pattern, for sheets of many blocks
    QTest::newRow("indices shrink across digit counts") << QByteArrayList{"149", "100", "10", "99", "9"} << 1;
    QTest::newRow("an index written as an entity") << QByteArrayList{"120", "&#49;&#48;", "7"} << 1;
    QTest::newRow("an index in CDATA") << QByteArrayList{"120", "<![CDATA[11]]>", "3"} << 1;
    QTest::newRow("spaces around an index") << QByteArrayList{"140", " 50 ", "60"} << 1;
    QTest::newRow("many blocks") << QByteArrayList{"130", "20", "141", "5"} << 6000;
}

void TestSheetCopy::splitRenumbersStrings()
{
    QFETCH(QByteArrayList, values);
    QFETCH(int, repeat);
    XlsxBuilder b;
    for (int i = 0; i < 150; ++i)
        b.strings.append("<t>s" + QByteArray::number(i) + "</t>");
    QByteArray rows;
    for (int r = 0; r < repeat; ++r) {
        const QByteArray n = QByteArray::number(r + 1);
        rows += "<row r=\"" + n + "\">";
        for (int c = 0; c < values.size(); ++c)
            rows += "<c r=\"" + cellReference(r, c).toUtf8() + "\" t=\"s\"><v>" + values[c] + "</v></c>";
        rows += "<c r=\"" + cellReference(r, int(values.size())).toUtf8() + "\"><v>" + n + "</v></c></row>";
    }
    b.sheet(u"留"_qs, XlsxBuilder::cells(rows));
    QByteArray all;
    for (int i = 149; i >= 0; --i)
        all += "<c r=\"" + cellReference(0, 149 - i).toUtf8() + "\" t=\"s\"><v>" + QByteArray::number(i)
            + "</v></c>";
    b.sheet(u"去"_qs, XlsxBuilder::cells("<row r=\"1\">" + all + "</row>"));
    EngineError error;
    Workbook w;
    QVERIFY(w.load(b.build(), &error));
    QVERIFY2(w.keepOnlySheet(0, &error), qPrintable(error.detail));
    const std::optional<QByteArray> out = w.save(&error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());

    // What the source cells meant: the text of each index.
    QStringList expected;
    for (QByteArray v : values) {
        v.replace("&#49;&#48;", "10").replace("<![CDATA[", "").replace("]]>", "");
        expected << u"s"_qs + QString::number(v.trimmed().toInt());
    }
    Workbook back;
    QVERIFY2(back.load(*out, &error), qPrintable(error.detail));
    const std::optional<SheetData> data = back.readSheet(0, &error);
    QVERIFY2(data, qPrintable(error.detail));
    QCOMPARE(data->cells.size(), qsizetype(repeat * (values.size() + 1)));
    for (int r = 0; r < repeat; r += qMax(1, repeat / 7)) {
        for (int c = 0; c < values.size(); ++c)
            QCOMPARE(data->find(r, c)->value.text, expected[c]);
        QCOMPARE(data->find(r, int(values.size()))->value.number, double(r + 1));
    }
    QCOMPARE(data->find(repeat - 1, 0)->value.text, expected[0]);
    // Only the strings the sheet uses are left, and nothing else of the other sheet.
    const QByteArray sst = partOf(*out, u"xl/sharedStrings.xml"_qs);
    const QSet<QString> distinct(expected.begin(), expected.end());
    QVERIFY2(sst.contains("uniqueCount=\"" + QByteArray::number(distinct.size()) + "\""), sst.constData());
    QVERIFY2(sst.contains("count=\"" + QByteArray::number(repeat * values.size()) + "\""), sst.constData());
    QCOMPARE(int(sst.count("<si>")), int(distinct.size()));
}

void TestSheetCopy::splitBlanksOrRenumbersStrings_data()
{
    // The kept sheet's string indices into a table of 40 strings "甲0乙".."甲39乙",
    // all of which the other sheet uses. A sheet using a quarter of the table or
    // more keeps its indices and its bytes; one using less has its strings
    // numbered again.
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<int>("repeat"); // rows of the pattern
    QTest::addColumn<bool>("blanked");
    QList<int> odd;
    for (int i = 1; i < 40; i += 2)
        odd << i;
    QTest::newRow("half the table") << odd << 1 << true;
    QTest::newRow("half the table, many blocks") << odd << 3000 << true;
    QTest::newRow("a quarter of the table") << QList<int>{39, 0, 17, 5, 22, 30, 11, 8, 26, 3} << 1 << true;
    QTest::newRow("under a quarter") << QList<int>{39, 0, 17, 5, 22, 30, 11, 8, 26} << 1 << false;
    QTest::newRow("two strings, many blocks") << QList<int>{37, 2} << 6000 << false;
}

void TestSheetCopy::splitBlanksOrRenumbersStrings()
{
    QFETCH(QList<int>, indices);
    QFETCH(int, repeat);
    QFETCH(bool, blanked);
    const int kStrings = 40;
    const auto text = [](int i) { return u"甲%1乙"_qs.arg(i); };
    XlsxBuilder b;
    for (int i = 0; i < kStrings; ++i)
        b.strings.append("<t>" + text(i).toUtf8() + "</t>");
    QByteArray rows;
    for (int r = 0; r < repeat; ++r) {
        rows += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < indices.size(); ++c)
            rows += "<c r=\"" + cellReference(r, c).toUtf8() + "\" t=\"s\"><v>"
                + QByteArray::number(indices[c]) + "</v></c>";
        rows += "</row>";
    }
    b.sheet(u"留"_qs, XlsxBuilder::cells(rows));
    QByteArray all;
    for (int i = 0; i < kStrings; ++i)
        all += "<c r=\"" + cellReference(0, i).toUtf8() + "\" t=\"s\"><v>"
            + QByteArray::number(kStrings - 1 - i) + "</v></c>";
    b.sheet(u"去"_qs, XlsxBuilder::cells("<row r=\"1\">" + all + "</row>"));
    const QByteArray source = b.build();
    EngineError error;
    Workbook w;
    QVERIFY(w.load(source, &error));
    QVERIFY2(w.keepOnlySheet(0, &error), qPrintable(error.detail));
    const std::optional<QByteArray> out = w.save(&error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());

    // No text of a string the sheet does not use, anywhere in the output.
    const QSet<int> used(indices.begin(), indices.end());
    const QByteArray everything = allParts(*out);
    for (int i = 0; i < kStrings; ++i)
        QVERIFY2(everything.contains(text(i).toUtf8()) == used.contains(i), qPrintable(text(i)));

    // The cells read as they did, by the engine and by openpyxl.
    Workbook back;
    QVERIFY2(back.load(*out, &error), qPrintable(error.detail));
    const std::optional<SheetData> data = back.readSheet(0, &error);
    QVERIFY2(data, qPrintable(error.detail));
    QCOMPARE(data->cells.size(), qsizetype(repeat * indices.size()));
    for (int r = 0; r < repeat; r += qMax(1, repeat / 7))
        for (int c = 0; c < indices.size(); ++c)
            QCOMPARE(data->find(r, c)->value.text, text(indices[c]));
    QCOMPARE(data->find(repeat - 1, int(indices.size()) - 1)->value.text, text(indices.last()));
    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook book = readWithOpenpyxl(*out);
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.names(), QStringList{u"留"_qs});
    QStringList expected;
    for (int r = 0; r < qMin(repeat, 12); ++r)
        for (int c = 0; c < qMin(int(indices.size()), 6); ++c)
            expected << cellReference(r, c) + u'=' + text(indices[c]);
    QCOMPARE(book.sheets[0].cells, expected);

    // The table: its length kept with empty items for the strings not used, or
    // only the strings used; uniqueCount says how many items there are.
    const QByteArray sst = partOf(*out, u"xl/sharedStrings.xml"_qs);
    const int items = int(sst.count("<si>"));
    QCOMPARE(items, blanked ? kStrings : int(used.size()));
    QCOMPARE(int(sst.count("<si><t/></si>")), blanked ? kStrings - int(used.size()) : 0);
    QVERIFY2(sst.contains("uniqueCount=\"" + QByteArray::number(items) + "\""), sst.constData());
    if (!blanked)
        QVERIFY2(sst.contains(" count=\"" + QByteArray::number(repeat * indices.size()) + "\""),
                 sst.constData());

    // On the blank road the sheet's stored entry is the source's, byte for byte.
    ZipReader in, written;
    QVERIFY(in.open(source, &error));
    QVERIFY(written.open(*out, &error));
    const QString part = u"xl/worksheets/sheet1.xml"_qs;
    const std::optional<ZipRawEntry> before = in.readRaw(in.indexOf(part), &error);
    const std::optional<ZipRawEntry> after = written.readRaw(written.indexOf(part), &error);
    QVERIFY(before && after);
    QCOMPARE(after->data == before->data && after->crc == before->crc, blanked);
    QCOMPARE(partOf(*out, part) == partOf(source, part), blanked);
}

void TestSheetCopy::splitReadsCellsWrittenAnyWay_data()
{
    cellFormsTable();
}

void TestSheetCopy::splitReadsCellsWrittenAnyWay()
{
    QFETCH(QByteArray, row);
    QFETCH(QStringList, texts);
    QFETCH(int, from);
    XlsxBuilder b;
    for (int i = 0; i < 150; ++i)
        b.strings.append("<t>s" + QByteArray::number(i) + "</t>");
    b.xfs.append("<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
    b.sheet(u"留"_qs, XlsxBuilder::cells(formRows(row, from)));
    // The other sheet uses every string, backwards, so that the kept one's move.
    QByteArray all;
    for (int i = 149; i >= 0; --i)
        all += "<c r=\"" + cellReference(0, 149 - i).toUtf8() + "\" t=\"s\"><v>" + QByteArray::number(i)
            + "</v></c>";
    b.sheet(u"去"_qs, XlsxBuilder::cells("<row r=\"1\">" + all + "</row>"));
    EngineError error;
    Workbook w;
    QVERIFY(w.load(b.build(), &error));
    QVERIFY2(w.keepOnlySheet(0, &error), qPrintable(error.detail));
    const std::optional<QByteArray> out = w.save(&error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());

    Workbook back;
    QVERIFY2(back.load(*out, &error), qPrintable(error.detail));
    const std::optional<SheetData> data = back.readSheet(0, &error);
    QVERIFY2(data, qPrintable(error.detail));
    for (int r : {0, from - 1, from, kFormRows / 2, kFormRows - 1}) {
        if (r < 0)
            continue;
        const QStringList want = r < from ? QStringList{u"s148"_qs, u"s1"_qs} : texts;
        for (int c = 0; c < want.size(); ++c) {
            const auto* cell = data->find(r, c);
            QVERIFY2(cell, qPrintable(u"row %1 column %2"_qs.arg(r).arg(c)));
            QCOMPARE(cell->value.text, want[c]);
        }
    }
    // Only the sheet's own strings are left.
    const QByteArray sst = partOf(*out, u"xl/sharedStrings.xml"_qs);
    QSet<QString> distinct(texts.begin(), texts.end());
    if (from > 0)
        distinct += {u"s148"_qs, u"s1"_qs};
    QCOMPARE(int(sst.count("<si>")), int(distinct.size()));
}

void TestSheetCopy::mergeCopiesCellsWrittenAnyWay_data()
{
    cellFormsTable();
}

void TestSheetCopy::mergeCopiesCellsWrittenAnyWay()
{
    // The same rows copied behind a workbook whose strings and cell formats are
    // others: every index moves, and cells without a format of their own take the
    // target's number for the source's default format.
    QFETCH(QByteArray, row);
    QFETCH(QStringList, texts);
    QFETCH(int, from);
    XlsxBuilder b;
    for (int i = 0; i < 150; ++i)
        b.strings.append("<t>s" + QByteArray::number(i) + "</t>");
    b.xfs = {
        "<xf numFmtId=\"10\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>",
        "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"};
    b.sheet(u"源"_qs, XlsxBuilder::cells(formRows(row, from)));
    XlsxBuilder t;
    for (int i = 0; i < 20; ++i)
        t.strings.append("<t>t" + QByteArray::number(i) + "</t>");
    t.xfs.append(
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    t.sheet(u"底"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>"));
    Workbook src, back;
    QByteArray out;
    copyFirstSheetBehind(b, t, src, back, &out);
    if (QTest::currentTestFailed())
        return;
    EngineError error;
    const std::optional<SheetData> copied = back.readSheet(1, &error);
    const std::optional<SheetData> source = src.readSheet(0, &error);
    QVERIFY2(copied && source, qPrintable(error.detail));
    QCOMPARE(copied->cells.size(), source->cells.size());
    for (int r : {0, from - 1, from, kFormRows / 2, kFormRows - 1}) {
        if (r < 0)
            continue;
        const QStringList want = r < from ? QStringList{u"s148"_qs, u"s1"_qs} : texts;
        for (int c = 0; c < 3; ++c) {
            const auto* was = source->find(r, c);
            const auto* now = copied->find(r, c);
            QCOMPARE(bool(now), bool(was));
            if (!was)
                continue;
            if (c < want.size())
                QCOMPARE(now->value.text, want[c]);
            QCOMPARE(now->value.text, was->value.text);
            QCOMPARE(now->value.number, was->value.number);
            QCOMPARE(back.cellFormat(now->style).numberFormatId, src.cellFormat(was->style).numberFormatId);
        }
    }
    // Rows with a format of their own keep it.
    QCOMPARE(copied->rows.size(), source->rows.size());
    for (qsizetype i = 0; i < source->rows.size(); i += 97) {
        QCOMPARE(copied->rows[i].style >= 0, source->rows[i].style >= 0);
        if (source->rows[i].style >= 0)
            QCOMPARE(back.cellFormat(copied->rows[i].style).numberFormatId,
                     src.cellFormat(source->rows[i].style).numberFormatId);
    }
    const std::optional<SheetData> first = back.readSheet(0, &error);
    QVERIFY(first);
    QCOMPARE(first->find(0, 0)->value.text, u"t3"_qs);
}

void TestSheetCopy::copiedNumbersFitTheTables_data()
{
    // Rows copied behind a workbook with the source's own strings and cell
    // formats (every number stays) or with others (every number moves). "#" is
    // the row number; the cells read back are "column=value fFORMAT", FORMAT the
    // number format the cell shows, "d" the target's default one.
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("sameTables");
    QTest::addColumn<bool>("sourceHasStrings");
    QTest::addColumn<QStringList>("cells");
    const QList<std::tuple<const char*, QByteArray, bool, QStringList>> rows = {
        {"leading zeros",
         "<row r=\"#\" s=\"01\" customFormat=\"1\"><c r=\"A#\" s=\"01\" t=\"s\"><v>007</v></c>"
         "<c r=\"B#\" s=\"00\"><v>5</v></c></row>",
         true,
         {u"A=s7 f4"_qs, u"B=5 f10"_qs}},
        {"a string beyond the table",
         "<row r=\"#\"><c r=\"A#\" t=\"s\"><v>150</v></c><c r=\"B#\" s=\"1\" t=\"s\"><v>3</v></c></row>",
         true,
         {u"A= f10"_qs, u"B=s3 f4"_qs}},
        {"a format beyond the table",
         "<row r=\"#\"><c r=\"A#\" s=\"9\" t=\"s\"><v>2</v></c><c r=\"B#\" s=\"1\"><v>4</v></c></row>",
         true,
         {u"A=s2 fd"_qs, u"B=4 f4"_qs}},
        // Into other tables every cell gains a format of its own: the rows grow
        // by a quarter.
        {"cells without a format",
         "<row r=\"#\"><c r=\"A#\" t=\"s\"><v>1</v></c><c r=\"B#\"><v>2</v></c><c r=\"C#\"><v>3</v></c>"
         "<c r=\"D#\"><v>4</v></c><c r=\"E#\"><v>5</v></c></row>",
         true,
         {u"A=s1 f10"_qs, u"B=2 f10"_qs, u"C=3 f10"_qs, u"D=4 f10"_qs, u"E=5 f10"_qs}},
        {"no shared strings at all",
         "<row r=\"#\"><c r=\"A#\" t=\"s\"><v>0</v></c><c r=\"B#\" s=\"1\"><v>6</v></c></row>",
         false,
         {u"A= f10"_qs, u"B=6 f4"_qs}},
    };
    for (const auto& [name, row, strings, cells] : rows) {
        QTest::addRow("%s, the same tables", name) << row << true << strings << cells;
        QTest::addRow("%s, other tables", name) << row << false << strings << cells;
    }
}

void TestSheetCopy::copiedNumbersFitTheTables()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, sameTables);
    QFETCH(bool, sourceHasStrings);
    QFETCH(QStringList, cells);
    XlsxBuilder b;
    if (sourceHasStrings)
        for (int i = 0; i < 150; ++i)
            b.strings.append("<t>s" + QByteArray::number(i) + "</t>");
    b.xfs = {
        "<xf numFmtId=\"10\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>",
        "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"};
    XlsxBuilder t = b;
    if (!sameTables) {
        t.strings.clear();
        for (int i = 0; i < 20; ++i)
            t.strings.append("<t>t" + QByteArray::number(i) + "</t>");
        t.xfs = {
            "<xf numFmtId=\"3\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"};
    }
    cells.replaceInStrings(u" fd"_qs, sameTables ? u" f10"_qs : u" f3"_qs);
    t.sheet(u"底"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    QByteArray rows;
    for (int r = 1; r <= kFormRows; ++r)
        rows += QByteArray(row).replace("#", QByteArray::number(r));
    b.sheet(u"源"_qs, XlsxBuilder::cells(rows));
    Workbook src, back;
    QByteArray out;
    copyFirstSheetBehind(b, t, src, back, &out);
    if (QTest::currentTestFailed())
        return;
    EngineError error;
    const std::optional<SheetData> copied = back.readSheet(1, &error);
    QVERIFY2(copied, qPrintable(error.detail));
    QStringList openpyxlFirstRow;
    for (int r : {0, kFormRows / 2, kFormRows - 1}) {
        QStringList got;
        for (int c = 0; c < 6; ++c) {
            const Cell* cell = copied->find(r, c);
            if (!cell)
                continue;
            const CellValue& v = cell->value;
            const QString value = v.type == CellValue::Type::Number ? QString::number(v.number) : v.text;
            const int format = back.cellFormat(cell->style).numberFormatId;
            got.append(u"%1=%2 f%3"_qs.arg(QChar(u'A' + c)).arg(value).arg(format));
            if (r == 0 && !value.isEmpty())
                openpyxlFirstRow.append(u"%1%2=%3"_qs.arg(QChar(u'A' + c)).arg(r + 1).arg(value));
        }
        QCOMPARE(got, cells);
    }
    if (row.contains("customFormat"))
        QCOMPARE(back.cellFormat(copied->rows.value(0).style).numberFormatId, 4);
    // Numbers are written as the target's numbers are: plain digits, no leading zero.
    const QByteArray xml = partOf(out, back.sheets()[1].part);
    QVERIFY(!QRegularExpression(u"s=\"0[0-9]|<v>0[0-9]"_qs).match(QString::fromUtf8(xml)).hasMatch());

    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook book = readWithOpenpyxl(out);
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.sheets.size(), 2);
    QStringList firstRow;
    for (const QString& c : book.sheets[1].cells)
        if (c.mid(1).startsWith(u"1="_qs))
            firstRow.append(c);
    QCOMPARE(firstRow, openpyxlFirstRow);
}

void TestSheetCopy::splitDropsOtherSheetsPivotCachesAndNotes()
{
    // 工资 holds a pivot table over cache 1 and notes; cache 2 serves no pivot table.
    XlsxBuilder b;
    b.sheet(u"公开"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    b.sheet(u"工资"_qs,
            XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>8000</v></c></row>")
                + "<legacyDrawing r:id=\"rIdX2\"/>");
    b.sheets[1].rels = {{u"comments"_qs, "../comments1.xml"},
                        {u"vmlDrawing"_qs, "../drawings/vmlDrawing1.vml"},
                        {u"pivotTable"_qs, "../pivotTables/pivotTable1.xml"}};
    b.workbookExtra =
        "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rIdP1\"/><pivotCache cacheId=\"2\" r:id=\"rIdP2\"/></pivotCaches>";
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    b.extraParts = {
        {u"xl/comments1.xml"_qs,
         "<comments " + ns
             + "><authors><author>HR</author></authors><commentList>"
               "<comment ref=\"A1\" authorId=\"0\"><text><t>\u85aa\u916c\u8bf4\u660e</t></text></comment>"
               "</commentList></comments>"},
        {u"xl/drawings/vmlDrawing1.vml"_qs, "<xml/>"},
        {u"xl/pivotTables/pivotTable1.xml"_qs, "<pivotTableDefinition " + ns + " name=\"P\" cacheId=\"1\"/>"},
        {u"xl/pivotCache/pivotCacheDefinition1.xml"_qs,
         "<pivotCacheDefinition " + ns + " recordCount=\"1\"/>"},
        {u"xl/pivotCache/pivotCacheRecords1.xml"_qs,
         "<pivotCacheRecords " + ns + "><r><n v=\"8000\"/></r></pivotCacheRecords>"},
        {u"xl/pivotCache/pivotCacheDefinition2.xml"_qs,
         "<pivotCacheDefinition " + ns + " recordCount=\"1\"/>"},
        {u"xl/pivotCache/pivotCacheRecords2.xml"_qs,
         "<pivotCacheRecords " + ns + "><r><n v=\"9000\"/></r></pivotCacheRecords>"},
    };
    // Relationships the builder does not write: the workbook's to its caches, the
    // pivot table's and each cache's.
    Package pkg;
    EngineError error;
    QVERIFY2(pkg.load(b.build(), &error), qPrintable(error.detail));
    const QString base = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"_qs;
    QList<Relationship> wbRels = pkg.relationships(u"xl/workbook.xml"_qs);
    wbRels.append(
        {u"rIdP1"_qs, base + u"pivotCacheDefinition"_qs, u"pivotCache/pivotCacheDefinition1.xml"_qs, false});
    wbRels.append(
        {u"rIdP2"_qs, base + u"pivotCacheDefinition"_qs, u"pivotCache/pivotCacheDefinition2.xml"_qs, false});
    pkg.setRelationships(u"xl/workbook.xml"_qs, wbRels);
    pkg.setRelationships(u"xl/pivotTables/pivotTable1.xml"_qs,
                         {{u"rId1"_qs, base + u"pivotCacheDefinition"_qs,
                           u"../pivotCache/pivotCacheDefinition1.xml"_qs, false}});
    for (int i : {1, 2})
        pkg.setRelationships(
            u"xl/pivotCache/pivotCacheDefinition%1.xml"_qs.arg(i),
            {{u"rId1"_qs, base + u"pivotCacheRecords"_qs, u"pivotCacheRecords%1.xml"_qs.arg(i), false}});
    const std::optional<QByteArray> bytes = pkg.save(&error);
    QVERIFY(bytes);

    // The public sheet alone: no cache, no pivot table, no notes of the other sheet.
    Workbook pub;
    QVERIFY(pub.load(*bytes, &error));
    QVERIFY2(pub.keepOnlySheet(0, &error), qPrintable(error.detail));
    std::optional<QByteArray> out = pub.save(&error);
    QVERIFY(out);
    QCOMPARE(checkPackage(*out), QStringList());
    for (const QString& part : pub.package().partNames())
        QVERIFY2(!part.contains(u"pivot"_qs) && !part.contains(u"comments"_qs) && !part.contains(u"vml"_qs),
                 qPrintable(part));
    QVERIFY(!partOf(*out, u"xl/workbook.xml"_qs).contains("pivotCache"));
    QVERIFY(!allParts(*out).contains("8000"));

    // The salary sheet alone keeps its pivot table with its cache; the unused cache goes.
    Workbook pay;
    QVERIFY(pay.load(*bytes, &error));
    QVERIFY2(pay.keepOnlySheet(1, &error), qPrintable(error.detail));
    out = pay.save(&error);
    QVERIFY(out);
    QCOMPARE(checkPackage(*out), QStringList());
    const QStringList parts = pay.package().partNames();
    QVERIFY(parts.contains(u"xl/pivotCache/pivotCacheDefinition1.xml"_qs));
    QVERIFY(parts.contains(u"xl/pivotCache/pivotCacheRecords1.xml"_qs));
    QVERIFY(parts.contains(u"xl/comments1.xml"_qs));
    QVERIFY(!parts.contains(u"xl/pivotCache/pivotCacheDefinition2.xml"_qs));
    QVERIFY(!parts.contains(u"xl/pivotCache/pivotCacheRecords2.xml"_qs));
    const QByteArray wb = partOf(*out, u"xl/workbook.xml"_qs);
    QVERIFY2(wb.contains("cacheId=\"1\"") && !wb.contains("cacheId=\"2\""), wb.constData());
}

void TestSheetCopy::splitFixtures()
{
    // Written by other programs: the public sheet's output holds none of the hidden
    // sheet's texts, notes or picture; the damaged sheet is refused by name.
    const QByteArray privateBook = readFixture(u"split_private.xlsx"_qs);
    QVERIFY(!privateBook.isEmpty());
    EngineError error;
    Workbook w;
    QVERIFY2(w.load(privateBook, &error), qPrintable(error.detail));
    QCOMPARE(w.sheetNames(), QStringList({u"名单"_qs, u"工资"_qs}));
    QVERIFY2(w.keepOnlySheet(0, &error), qPrintable(error.detail));
    const std::optional<QByteArray> out = w.save(&error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());
    const QByteArray all = allParts(*out);
    QVERIFY(!all.contains(u"保密"_qs.toUtf8()));
    QVERIFY(!all.contains(u"工资"_qs.toUtf8()));
    for (const QString& part : w.package().partNames())
        QVERIFY2(!part.contains(u"media"_qs) && !part.contains(u"comments"_qs)
                     && !part.contains(u"drawing"_qs),
                 qPrintable(part));
    Workbook back;
    QVERIFY(back.load(*out, &error));
    const std::optional<SheetData> data = back.readSheet(0, &error);
    QVERIFY(data);
    QCOMPARE(data->find(2, 0)->value.text, u"李四"_qs);
    QCOMPARE(data->find(2, 1)->value.text, u"人事"_qs);

    const QByteArray damaged = readFixture(u"damaged/damaged_sheet.xlsx"_qs);
    QVERIFY(!damaged.isEmpty());
    Workbook d;
    QVERIFY(d.load(damaged, &error));
    QVERIFY(!d.keepOnlySheet(1, &error));
    QVERIFY2((error.subject + u' ' + error.detail).contains(u"损坏"_qs), qPrintable(error.detail));
    Workbook sound;
    QVERIFY(sound.load(damaged, &error));
    QVERIFY2(sound.keepOnlySheet(0, &error), qPrintable(error.detail));
}

void TestSheetCopy::copyInsideStrictBook()
{
    // The new tab names its relationship in the workbook's own namespace: a
    // Strict workbook's, under the prefix it binds to it.
    Workbook wb;
    EngineError error;
    QVERIFY(wb.load(readFixture(u"strict.xlsx"_qs), &error));
    QVERIFY2(wb.copySheet(wb, 0, u"副本"_qs, &error) >= 0, qPrintable(error.detail));
    const std::optional<QByteArray> out = wb.save(&error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook back;
    QVERIFY2(back.load(*out, &error), qPrintable(error.detail));
    pugi::xml_document doc;
    QVERIFY(parseXml(*back.package().read(u"xl/workbook.xml"_qs, nullptr), doc, nullptr));
    const pugi::xml_node root = doc.document_element();
    QStringList ids;
    for (pugi::xml_node sheet = childLocal(root, "sheets").first_child(); sheet; sheet = sheet.next_sibling())
        for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute())
            if (QByteArray(a.name()).endsWith(":id"))
                ids.append(
                    QString::fromUtf8(sheet.attribute("name").value()) + u' '
                    + QString::fromUtf8(root.attribute("xmlns:" + QByteArray(a.name()).chopped(3)).value()));
    const QString strictRels = u" http://purl.oclc.org/ooxml/officeDocument/relationships"_qs;
    QCOMPARE(ids,
             (QStringList{u"严格一"_qs + strictRels, u"严格二"_qs + strictRels, u"副本"_qs + strictRels}));
    const std::optional<SheetData> copy = back.readSheet(2, &error);
    const std::optional<SheetData> original = back.readSheet(0, &error);
    QVERIFY2(copy && original, qPrintable(error.detail));
    QCOMPARE(copy->cells.size(), original->cells.size());
}

QTEST_GUILESS_MAIN(TestSheetCopy)
#include "test_sheet_copy.moc"
