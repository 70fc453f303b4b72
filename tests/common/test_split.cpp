/*
 * Checks splitting a workbook into one workbook per sheet, both as a list of outputs from
 * splitWorkbook and as a zip from splitWorkbookArchive. Outputs are loaded again and held against
 * the source: the sheet part must be the same bytes, while workbook-level data such as defined
 * names and the active tab must fit a file with a single sheet. Parts that belonged to other
 * sheets must be gone, and two runs must agree byte for byte. LoadWorkbookFile is checked at the
 * end for what it returns and how it fails.
 */
#include "PackageCheck.h"
#include "TestData.h"

#include "common/WorkbookFile.h"
#include "common/WorkbookJobs.h"
#include "ooxml/Workbook.h"
#include "ooxml/Xml.h"
#include "ooxml/Zip.h"

#include <QtTest>

using namespace ooxml;

namespace {

// Goes by content type rather than by path or relationship, so a picture left in the package
// counts even when nothing points to it any more.
QStringList imageParts(const Workbook& wb)
{
    QStringList out;
    for (const QString& p : wb.package().partNames())
        if (wb.package().contentType(p).startsWith(u"image/"_qs))
            out << p;
    return out;
}

} // namespace

class TestSplit : public QObject {
    Q_OBJECT
private slots:
    void archiveHoldsOneWorkbookPerSheet_data();
    void archiveHoldsOneWorkbookPerSheet();
    void outputsKeepTheSheetAsItWas();
    void namesAndViewsFollowTheKeptSheet();
    void unreachablePartsAreDropped();
    void runsAreRepeatable();
    void brokenInputIsAnError_data();
    void brokenInputIsAnError();
    void loadWorkbookFile();
};

void TestSplit::archiveHoldsOneWorkbookPerSheet_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("entries");
    // Entries follow the sheet order of the workbook, and a hidden sheet gets its own file like
    // the others.
    QTest::newRow("hidden sheet") << u"hidden_sheet.xlsx"_qs
                                  << QStringList{u"Sheet1.xlsx"_qs, u"数据.xlsx"_qs, u"Hidden.xlsx"_qs};
    QTest::newRow("single sheet") << u"single_sheet.xlsx"_qs << QStringList{u"唯一.xlsx"_qs};
    QTest::newRow("mixed") << u"split_mix.xlsx"_qs << QStringList{u"综合.xlsx"_qs, u"第二页.xlsx"_qs, u"第三页.xlsx"_qs};
}

void TestSplit::archiveHoldsOneWorkbookPerSheet()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, entries);
    const QByteArray bytes = readFixture(fixture);
    QString error;
    std::optional<QByteArray> zip = splitWorkbookArchive(bytes, &error);
    QVERIFY2(zip, qPrintable(error));
    QCOMPARE(checkArchiveOfPackages(*zip), QStringList());
    ZipReader r;
    QVERIFY(r.open(*zip, &error));
    QStringList names;
    for (const ZipEntryInfo& e : r.entries())
        names << e.name;
    QCOMPARE(names, entries);
    for (int i = 0; i < r.entries().size(); ++i) {
        Workbook out;
        QVERIFY2(out.load(*r.read(i, &error), &error), qPrintable(error));
        // Dropping the 5 characters of ".xlsx" gives the sheet name: "Sheet1.xlsx" becomes
        // "Sheet1".
        QCOMPARE(out.sheetNames(), QStringList{entries[i].chopped(5)});
        // A workbook needs a visible sheet, so a sheet that was hidden in the source must be shown
        // once it stands alone.
        QCOMPARE(out.sheets()[0].state, SheetState::Visible);
    }
}

void TestSplit::outputsKeepTheSheetAsItWas()
{
    const QByteArray bytes = readFixture(u"split_mix.xlsx"_qs);
    QString error;
    Workbook src;
    QVERIFY(src.load(bytes, &error));
    std::optional<QList<SplitOutput>> outputs = splitWorkbook(bytes, &error);
    QVERIFY2(outputs, qPrintable(error));
    QCOMPARE(outputs->size(), src.sheets().size());
    for (int i = 0; i < outputs->size(); ++i) {
        QCOMPARE(outputs->at(i).sheetName, src.sheetNames()[i]);
        Workbook out;
        QVERIFY(out.load(outputs->at(i).bytes, &error));
        // The sheet part is carried over untouched, so the sheets read the same.
        QCOMPARE(*out.package().read(out.sheets()[0].part, nullptr), *src.package().read(src.sheets()[i].part, nullptr));
        const SheetData a = *src.readSheet(i, &error);
        const SheetData b = *out.readSheet(0, &error);
        QCOMPARE(b.cells.size(), a.cells.size());
        for (int k = 0; k < a.cells.size(); ++k) {
            QCOMPARE(b.cells[k].value.text, a.cells[k].value.text);
            QCOMPARE(b.cells[k].value.dateTime, a.cells[k].value.dateTime);
            QCOMPARE(b.cells[k].value.formula, a.cells[k].value.formula);
            // The untouched sheet part still carries the source's style indexes, so this shows
            // that the output's own styles give them the same meaning.
            QCOMPARE(out.cellFormat(b.cells[k].style).numberFormat, src.cellFormat(a.cells[k].style).numberFormat);
        }
        QCOMPARE(b.merges.size(), a.merges.size());
    }
    // 综合 holds a date, a formula, a merged range and a picture.
    Workbook first;
    QVERIFY(first.load(outputs->at(0).bytes, &error));
    // Counting over the whole package also catches pictures carried along from the other sheets.
    QCOMPARE(imageParts(first).size(), 1);
    const SheetData d = *first.readSheet(0, &error);
    QCOMPARE(d.find(1, 0)->value.type, CellValue::Type::Date);
    QCOMPARE(d.find(1, 0)->value.dateTime.date(), QDate(2024, 1, 31));
}

void TestSplit::namesAndViewsFollowTheKeptSheet()
{
    QString error;
    std::optional<QList<SplitOutput>> outputs = splitWorkbook(readFixture(u"split_mix.xlsx"_qs), &error);
    QVERIFY2(outputs, qPrintable(error));
    // Fixes the count first, because the loops below index outputs 0 to 2 directly.
    QCOMPARE(outputs->size(), 3);
    for (int i = 0; i < 3; ++i) {
        Workbook out;
        QVERIFY(out.load(outputs->at(i).bytes, &error));
        pugi::xml_document doc;
        QVERIFY(parseXml(*out.package().read(u"xl/workbook.xml"_qs, nullptr), doc, nullptr));
        const pugi::xml_node root = doc.document_element();
        // With one sheet left, 0 is the only valid tab index. A missing attribute means the first
        // tab, hence the default of 0.
        for (pugi::xml_node v = childLocal(childLocal(root, "bookViews"), "workbookView"); v; v = v.next_sibling())
            QCOMPARE(v.attribute("activeTab").as_int(0), 0);
        QStringList names;
        // localSheetId is a position in the sheet list, so a name local to 第二页 has to move from 1
        // to 0 in its output. Names for the whole workbook have no such attribute and pass through
        // the default.
        for (pugi::xml_node n = childLocal(childLocal(root, "definedNames"), "definedName"); n; n = n.next_sibling()) {
            QVERIFY(n.attribute("localSheetId").as_int(0) == 0);
            // Name and reference are kept together as "name=reference", so one list serves both
            // the print area check and the search for lost sheets. That search covers quoted and
            // plain references: in output 0, neither 第二页'! nor 第二页! may appear.
            names << qstr(n.attribute("name").value()) + u"="_qs + qstr(n.text().get());
        }
        if (i == 1) // 第二页 keeps its print area, now local to sheet 0
            QVERIFY2(names.join(u" "_qs).contains(u"_xlnm.Print_Area"_qs), qPrintable(names.join(u" "_qs)));
        else
            QVERIFY2(!names.join(u" "_qs).contains(u"_xlnm.Print_Area"_qs), qPrintable(names.join(u" "_qs)));
        // Names that pointed into a sheet that is gone now say #REF!, never a missing sheet.
        for (const QString& n : std::as_const(names))
            for (int k = 0; k < 3; ++k)
                if (k != i)
                    QVERIFY2(!n.contains(outputs->at(k).sheetName + u"'!"_qs) && !n.contains(outputs->at(k).sheetName + u"!"_qs),
                             qPrintable(n));
    }
}

// Uses the last sheet, which has no picture of its own, so an image part in its output could only
// be a leftover from another sheet.
void TestSplit::unreachablePartsAreDropped()
{
    QString error;
    std::optional<QList<SplitOutput>> outputs = splitWorkbook(readFixture(u"split_mix.xlsx"_qs), &error);
    QVERIFY2(outputs, qPrintable(error));
    Workbook third;
    QVERIFY(third.load(outputs->at(2).bytes, &error));
    QCOMPARE(imageParts(third), QStringList());
    for (const QString& p : third.package().partNames())
        QVERIFY2(!p.startsWith(u"xl/worksheets/"_qs) || p == third.sheets()[0].part, qPrintable(p));
    // The calculation chain lists formula cells by sheet, so a copy carried over could point at
    // sheets that are no longer there.
    QVERIFY(!third.package().has(u"xl/calcChain.xml"_qs));
}

void TestSplit::runsAreRepeatable()
{
    const QByteArray bytes = readFixture(u"split_mix.xlsx"_qs);
    QString error;
    std::optional<QList<SplitOutput>> a = splitWorkbook(bytes, &error);
    std::optional<QList<SplitOutput>> b = splitWorkbook(bytes, &error);
    // A failed QVERIFY returns from the test function, so both results hold a value when they are
    // dereferenced below.
    QVERIFY(a && b);
    QCOMPARE(a->size(), b->size());
    // Equal bytes are asked for, not just equal content, so the order of parts and the zip's own
    // metadata must repeat too.
    for (int i = 0; i < a->size(); ++i)
        QCOMPARE(a->at(i).bytes, b->at(i).bytes);
}

void TestSplit::brokenInputIsAnError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text with an xlsx name") << readFixture(u"not_a_workbook.xlsx"_qs);
    QTest::newRow("zip without a workbook") << readFixture(u"zip_without_workbook.xlsx"_qs);
    // A zip keeps its directory at the end, so the first 3000 bytes still begin like a workbook
    // but have lost the list of entries.
    QTest::newRow("truncated workbook") << readFixture(u"split_mix.xlsx"_qs).left(3000);
    QTest::newRow("empty") << QByteArray();
}

// Failure has two signs that must come together: no result and a filled error text.
void TestSplit::brokenInputIsAnError()
{
    QFETCH(QByteArray, bytes);
    QString error;
    QVERIFY(!splitWorkbookArchive(bytes, &error));
    QVERIFY(!error.isEmpty());
}

// The file name and buffer must come back as given, next to the parsed workbook. Unlike a split,
// loading keeps a hidden sheet hidden and lists it with the rest.
void TestSplit::loadWorkbookFile()
{
    const QByteArray bytes = readFixture(u"hidden_sheet.xlsx"_qs);
    QString error;
    std::optional<LoadedWorkbook> loaded = LoadWorkbookFile(u"hidden_sheet.xlsx"_qs, bytes, &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(loaded->fileName, u"hidden_sheet.xlsx"_qs);
    QCOMPARE(loaded->buffer, bytes);
    QCOMPARE(loaded->sheetNames, QStringList({u"Sheet1"_qs, u"数据"_qs, u"Hidden"_qs}));
    QCOMPARE(loaded->workbook->sheets()[2].state, SheetState::Hidden);
    QVERIFY(!LoadWorkbookFile(u"x.xlsx"_qs, readFixture(u"not_a_workbook.xlsx"_qs), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSplit)
#include "test_split.moc"
