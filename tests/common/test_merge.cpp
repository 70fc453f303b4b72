/*
 * Checks mergeWorkbooks by building inputs from fixture files, merging them and loading the result
 * back into a Workbook. The order of sheets comes from a data table, while content, pictures and
 * formats are compared with the source workbooks sheet by sheet. A merge of one file must give
 * back the same parts, and one bad input must fail the whole call with an error text. Each test
 * reads its own buffers and shares nothing with the others.
 */
#include "PackageCheck.h"
#include "TestData.h"

#include "common/WorkbookFile.h"
#include "common/WorkbookJobs.h"
#include "ooxml/Workbook.h"

#include <QtTest>

using namespace ooxml;

namespace {

// Walks the relationships breadth first from the sheet's part, so a picture that hangs off a
// drawing is found as well as one tied directly to the sheet. External targets are not followed.
// An image counts once per relationship that leads to it, and since visited parts are not
// remembered, the relationships must not form a cycle.
int imagesBehind(const Workbook& wb, int sheet)
{
    int n = 0;
    const Package& pkg = wb.package();
    QList<QString> queue{wb.sheets()[sheet].part};
    while (!queue.isEmpty()) {
        const QString p = queue.takeFirst();
        for (const Relationship& r : pkg.relationships(p)) {
            if (r.type.endsWith(u"/image"_qs) && pkg.has(pkg.resolve(p, r)))
                ++n;
            else if (!r.external)
                queue << pkg.resolve(p, r);
        }
    }
    return n;
}

} // namespace

class TestMerge : public QObject {
    Q_OBJECT
private slots:
    void sheetsInOrder_data();
    void sheetsInOrder();
    void laterSheetsKeepContentAndPictures();
    void oneFileIsWrittenAgain();
    void failures_data();
    void failures();
};

void TestMerge::sheetsInOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("sheets");
    // A holds 汇总 and Sheet1, B holds Sheet1 and 明细. The name that comes first wins, so B's Sheet1
    // is left out here, and in the "B first" row it is A's.
    QTest::newRow("A and B") << QStringList{u"merge_a.xlsx"_qs, u"merge_b.xlsx"_qs}
                             << QStringList{u"汇总"_qs, u"Sheet1"_qs, u"明细"_qs};
    QTest::newRow("case-insensitive clash skipped, hidden added")
        << QStringList{u"merge_a.xlsx"_qs, u"merge_b.xlsx"_qs, u"merge_c.xlsx"_qs}
        << QStringList{u"汇总"_qs, u"Sheet1"_qs, u"明细"_qs, u"隐藏"_qs};
    QTest::newRow("B first") << QStringList{u"merge_b.xlsx"_qs, u"merge_a.xlsx"_qs}
                             << QStringList{u"Sheet1"_qs, u"明细"_qs, u"汇总"_qs};
}

void TestMerge::sheetsInOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, sheets);
    QList<QByteArray> buffers;
    for (const QString& f : files)
        buffers << readFixture(f);
    QString error;
    std::optional<QByteArray> out = mergeWorkbooks(buffers, &error);
    QVERIFY2(out, qPrintable(error));
    QCOMPARE(checkPackage(*out), QStringList());
    Workbook wb;
    QVERIFY2(wb.load(*out, &error), qPrintable(error));
    QCOMPARE(wb.sheetNames(), sheets);
    // The result must show every sheet, whatever state it had in its input.
    for (int i = 0; i < wb.sheets().size(); ++i)
        QCOMPARE(wb.sheets()[i].state, SheetState::Visible);
}

void TestMerge::laterSheetsKeepContentAndPictures()
{
    const QByteArray a = readFixture(u"merge_a.xlsx"_qs);
    const QByteArray b = readFixture(u"merge_b.xlsx"_qs);
    QString error;
    std::optional<QByteArray> out = mergeWorkbooks({a, b}, &error);
    QVERIFY2(out, qPrintable(error));
    Workbook merged, wa, wb;
    QVERIFY(merged.load(*out, &error));
    QVERIFY(wa.load(a, &error));
    QVERIFY(wb.load(b, &error));
    // A's Sheet1 keeps its picture; B's 明细 brings its own along.
    QCOMPARE(imagesBehind(merged, 1), imagesBehind(wa, 1));
    // Merged sheet 2 is B's sheet 1: A fills places 0 and 1, and B's Sheet1 is skipped.
    QCOMPARE(imagesBehind(merged, 2), imagesBehind(wb, 1));
    // Without this, two counts of zero would pass as equal.
    QVERIFY(imagesBehind(merged, 2) > 0);
    const SheetData src = *wb.readSheet(1, &error);
    const SheetData got = *merged.readSheet(2, &error);
    QCOMPARE(got.cells.size(), src.cells.size());
    for (int i = 0; i < src.cells.size(); ++i) {
        QCOMPARE(got.cells[i].value.text, src.cells[i].value.text);
        QCOMPARE(got.cells[i].value.dateTime, src.cells[i].value.dateTime);
        QCOMPARE(got.cells[i].value.number, src.cells[i].value.number);
        // Style indexes may differ between the two files, so each is resolved in its own workbook
        // and the formats are compared.
        QCOMPARE(merged.cellFormat(got.cells[i].style).numberFormat, wb.cellFormat(src.cells[i].style).numberFormat);
        QCOMPARE(merged.cellFormat(got.cells[i].style).font.bold, wb.cellFormat(src.cells[i].style).font.bold);
    }
    QCOMPARE(got.merges.size(), src.merges.size());
    QCOMPARE(got.columns.size(), src.columns.size());
    QCOMPARE(got.rows.size(), src.rows.size());
}

void TestMerge::oneFileIsWrittenAgain()
{
    const QByteArray a = readFixture(u"merge_b.xlsx"_qs);
    QString error;
    std::optional<QByteArray> out = mergeWorkbooks({a}, &error);
    QVERIFY2(out, qPrintable(error));
    Workbook back, src;
    QVERIFY(back.load(*out, &error));
    QVERIFY(src.load(a, &error));
    QCOMPARE(back.sheetNames(), src.sheetNames());
    QCOMPARE(back.package().partNames(), src.package().partNames());
    // Parts are compared byte by byte after unpacking; the zip bytes themselves may differ.
    for (const QString& p : src.package().partNames())
        QCOMPARE(*back.package().read(p, nullptr), *src.package().read(p, nullptr));
}

void TestMerge::failures_data()
{
    QTest::addColumn<QList<QByteArray>>("buffers");
    QTest::newRow("nothing") << QList<QByteArray>{};
    QTest::newRow("broken first") << QList<QByteArray>{readFixture(u"not_a_workbook.xlsx"_qs), readFixture(u"merge_a.xlsx"_qs)};
    // A good first file must not lead to a partial result when a later one fails.
    QTest::newRow("broken later") << QList<QByteArray>{readFixture(u"merge_a.xlsx"_qs), readFixture(u"zip_without_workbook.xlsx"_qs)};
}

void TestMerge::failures()
{
    QFETCH(QList<QByteArray>, buffers);
    QString error;
    QVERIFY(!mergeWorkbooks(buffers, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"
