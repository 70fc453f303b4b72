// A workbook whose sheet is damaged inside the file (its entry fails the
// archive's checksum) is refused naming the sheet by its tab, as the user knows
// it; the part's name inside the file ("xl/worksheets/sheet2.xml") stays in the
// detail, for logs, and never reaches the text the user reads.

#include "DamagedArchive.h"
#include "XlsxBuilder.h"
#include "files/EngineErrorText.h"
#include "files/WorkbookJobs.h"
#include "xlsx/SheetEdit.h"
#include "xlsx/Workbook.h"

#include <QtTest>

using ooxml::EngineError;
using ooxml::ErrorCode;

namespace {

QByteArray twoSheets(const QString& second)
{
    XlsxBuilder b;
    b.sheet(u"名单"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    b.sheet(second, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"));
    return b.build();
}

} // namespace

class TestDamagedSheetPart : public QObject {
    Q_OBJECT

private slots:
    void namedBySheet_data();
    void namedBySheet();
};

void TestDamagedSheetPart::namedBySheet_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("text"); // what the user reads
    const QString reason = u"文件已损坏，工作表“工资”无法读取"_qs;
    QTest::newRow("read the sheet") << u"read"_qs << reason;
    QTest::newRow("fill cells in it") << u"edit"_qs << reason;
    QTest::newRow("keep it alone") << u"keep"_qs << reason;
    QTest::newRow("merge it into another workbook") << u"merge"_qs << u"文件“乙.xlsx”："_qs + reason;
}

void TestDamagedSheetPart::namedBySheet()
{
    QFETCH(QString, operation);
    QFETCH(QString, text);
    const QString part = u"xl/worksheets/sheet2.xml"_qs;
    const QByteArray damaged = withDamagedEntry(twoSheets(u"工资"_qs), part);
    QVERIFY(!damaged.isEmpty());

    EngineError error;
    ooxml::Workbook wb;
    QVERIFY2(wb.load(damaged, &error), qPrintable(error.detail)); // the sheet is read when needed
    bool ok = true;
    if (operation == u"read") {
        ok = wb.readSheet(1, &error).has_value();
        EngineError sound;
        QVERIFY(wb.readSheet(0, &sound)); // the sound sheet still reads
    } else if (operation == u"edit") {
        ooxml::SheetEdit edit;
        edit.cells.append({0, 1, false, u"新"_qs});
        ok = ooxml::SheetEditor::edit(wb, 1, edit, &error);
    } else if (operation == u"keep") {
        ok = wb.keepOnlySheet(1, &error);
    } else if (operation == u"merge") {
        ok = mergeWorkbooks({twoSheets(u"别的"_qs), damaged}, &error, {u"甲.xlsx"_qs, u"乙.xlsx"_qs})
                 .has_value();
    }
    QVERIFY(!ok);
    QCOMPARE(ooxml::errorCodeName(error.code), ooxml::errorCodeName(ErrorCode::ArchiveDamaged));
    QCOMPARE(error.subject, u"工资"_qs);
    QVERIFY2(error.detail.contains(part), qPrintable(error.detail));
    QCOMPARE(engineErrorText(error), text);
}

QTEST_GUILESS_MAIN(TestDamagedSheetPart)
#include "test_damaged_sheet_part.moc"
