// The split page "表格拆分" and the merge page "表格合并", driven as a user
// would: files picked or dropped, buttons pressed, the save dialog answered by
// the fake host. Every written workbook goes through the package check.

#include "DropSupport.h"
#include "ExcelFileTools/ExcelContactPage.h"
#include "ExcelFileTools/ExcelDividePage.h"
#include "ExcelFileTools/FileToolsTable.h"
#include "FakeHost.h"
#include "PackageCheck.h"
#include "TestData.h"
#include "host/HeadlessHost.h"
#include "package/Zip.h"
#include "widgets/FileDropZone.h"
#include "widgets/PagedTableView.h"
#include "xlsx/Workbook.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QThread>

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file, so callers
// learn of a missing output from the comparisons that follow.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Copies a fixture under another name into the host's folder.
QString copyAs(FakeHost& host, const QString& source, const QString& relative)
{
    const QString target = host.path(relative);
    // Names such as "sub/A.xlsx" need their folder made first, since QFile::copy does not create
    // it.
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy refuses to overwrite, so an earlier copy under this name has to go first.
    QFile::remove(target);
    // A failed copy is only logged and the path is returned all the same; the test then fails
    // later, where it looks at what the page loaded.
    if (!QFile::copy(xlsxFixturePath(source), target))
        qWarning("cannot copy %s", qPrintable(source));
    return target;
}

// A zip that will not open yields one item with the reason instead of an empty list, so a failing
// QCOMPARE prints why.
QStringList entryNames(const QByteArray& zip)
{
    ooxml::ZipReader reader;
    ooxml::EngineError error;
    if (!reader.open(zip, &error))
        return {QStringLiteral("not a zip: ") + error.detail};
    QStringList names;
    for (const auto& e : reader.entries())
        names << e.name;
    return names;
}

// Both an unreadable zip and a failed read give an empty array. Two failures would therefore
// compare equal, so check entryNames first, as divideGenerateSavesArchive does.
QByteArray entry(const QByteArray& zip, const QString& name)
{
    ooxml::ZipReader reader;
    ooxml::EngineError error;
    if (!reader.open(zip, &error))
        return {};
    return reader.read(reader.indexOf(name), &error).value_or(QByteArray());
}

// "name" or "name(hidden)" per sheet, in tab order.
QStringList sheetsOf(const QByteArray& xlsx)
{
    ooxml::Workbook wb;
    ooxml::EngineError error;
    if (!wb.load(xlsx, &error))
        return {QStringLiteral("not a workbook: ") + error.detail};
    QStringList out;
    // Every state other than Visible gets the mark, so an unmarked name proves that the sheet is
    // visible.
    for (const auto& s : wb.sheets())
        out << (s.state == ooxml::SheetState::Visible ? s.name : s.name + u"(hidden)"_qs);
    return out;
}

// Looks at the top level only, so files in subfolders do not show. The name sort keeps comparisons
// stable.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// A host whose file reads take longer for chosen files, to make loads finish out
// of batch order.
struct TempFolder {
    QTemporaryDir dir;
};

// TempFolder comes first in the base list because bases are built in that order: dir must exist
// before its path is handed to HeadlessHost, and it is removed only after HeadlessHost is gone.
class SlowReadHost final : private TempFolder, public HeadlessHost {
public:
    SlowReadHost()
        : HeadlessHost(dir.path())
    {
    }
    // Fill this before a load starts, since the reads look it up without a lock.
    QHash<QString, int> delays; // file name -> milliseconds
    std::optional<QByteArray> readBinaryFile(const QString& path, ooxml::EngineError* error) override
    {
        // A file that is not listed gives 0 and is read without delay.
        const int ms = delays.value(QFileInfo(path).fileName());
        if (ms > 0)
            QThread::msleep(ms);
        return HeadlessHost::readBinaryFile(path, error);
    }
};

// Runs the event loop while waiting, so that results posted to the page can arrive. It returns at
// once for an idle page, which works right after pickFile or addBatch because those turn the page
// busy before they return. False means still busy after 20 seconds.
template <typename Page>
bool waitIdle(Page* page)
{
    return QTest::qWaitFor([page] { return !page->busy(); }, 20000);
}

// Presses the page's main button and waits for the run to end, whatever its outcome: cancelled
// saves and failed merges emit generateFinished too, so true does not mean that a file was
// written. A disabled button emits nothing and the wait runs out.
template <typename Page>
bool generateAndWait(Page* page)
{
    // The spy must exist before the click, or a signal sent during the click would be lost.
    QSignalSpy done(page, &Page::generateFinished);
    page->template findChild<QPushButton*>(u"primary"_qs)->click();
    // wait() counts only signals that come while it runs. One sent during the click makes it time
    // out, and the size check still finds that one.
    return done.wait(20000) || done.size() > 0;
}

} // namespace

// Page tests declare host and feedback before the page. Locals are destroyed in reverse order, so
// the page, which is given pointers to both, goes first; keep that order in new tests.
class TestFileToolsPages : public QObject {
    Q_OBJECT

private slots:
    void divideShowsSheetsAndButtonRules();
    void divideBrokenFileKeepsHeldWorkbook_data();
    void divideBrokenFileKeepsHeldWorkbook();
    void divideGenerateSavesArchive();
    void divideSecondFileReplacesFirst();
    void divideCancelledSaveWritesNothing();
    void divideFailedWriteIsTold();
    void divideZoneTakesOnlyOneXlsx();

    void contactBatchKeepsOrderAndReportsBrokenFile();
    void contactBatchOrderSurvivesSlowLoads();
    void contactDuplicateNamesWarn();
    void contactMergeSkipsSheetNamesWithoutCase();
    void contactRemoveAndClear();
    void contactDropThroughZone();
    void pageLeftWhileWorking();
    void contactCancelledAndFailedSave();
    void contactFailureNamesTheFile();
    void contactLongNamesEndInEllipsis_data();
    void contactLongNamesEndInEllipsis();

    void tablePagerRules_data();
    void tablePagerRules();
    void tableKeepsPageWhenRowsChange();
};

// Checks the page in its three states in turn: nothing held, loading, and loaded.
void TestFileToolsPages::divideShowsSheetsAndButtonRules()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelDividePage page({&host, &feedback, nullptr, nullptr});
    auto* generate = page.findChild<QPushButton*>(u"primary"_qs);
    auto* zone = page.findChild<FileDropZone*>();
    auto* table = page.findChild<FileToolsTable*>();
    QVERIFY(generate && zone && table);
    QCOMPARE(generate->text(), u"点击生成"_qs);
    QVERIFY(!generate->isEnabled()); // nothing held yet
    QCOMPARE(zone->options().multiple, false);
    QCOMPARE(zone->options().caption, u"点击或拖拽表格文件"_qs);
    QCOMPARE(table->pagedView()->rowCount(), 0);

    page.pickFile(xlsxFixturePath(u"hidden_sheet.xlsx"_qs));
    // No event has been processed since pickFile, so this holds only if the page turns busy inside
    // the call itself. The zone and the button must be locked by then too, or a second pick could
    // slip in.
    QVERIFY(page.busy());
    QVERIFY(!zone->isEnabled());
    QVERIFY(!generate->isEnabled());
    QVERIFY(waitIdle(&page));
    QVERIFY(zone->isEnabled());
    QVERIFY(generate->isEnabled());
    // A hidden sheet is held and listed like the others, in tab order.
    QCOMPARE(page.heldSheets(), (QStringList{u"Sheet1"_qs, u"数据"_qs, u"Hidden"_qs}));
    QCOMPARE(table->pagedView()->rowCount(), 3);
    QStringList shown;
    // The row index starts at 0 while the number shown in the first column starts at 1, so row 2
    // reads "3 Hidden".
    for (int r = 0; r < table->shownRows(); ++r)
        shown << table->shownText(r, 0) + u" "_qs + table->shownText(r, 1);
    QCOMPARE(shown, (QStringList{u"1 Sheet1"_qs, u"2 数据"_qs, u"3 Hidden"_qs}));
    QCOMPARE(feedback.toastTexts(), QStringList()); // the page says nothing after picking
}

// Each row gives a file to pick and the reason expected at the end of the error text, so every
// kind of bad input keeps its own wording.
void TestFileToolsPages::divideBrokenFileKeepsHeldWorkbook_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text with an xlsx name")
        << u"not_a_workbook.xlsx"_qs << u"文件不是有效的 xlsx 表格文件"_qs;
    QTest::newRow("zip without a workbook")
        << u"zip_without_workbook.xlsx"_qs << u"文件结构已损坏，不是有效的 xlsx 表格文件"_qs;
    // This name must never be added to the fixtures, as the row depends on the file not being
    // there.
    QTest::newRow("missing file") << u"gone.xlsx"_qs << u"文件不存在"_qs;
    QTest::newRow("xls renamed xlsx")
        << u"old_format_xls.xlsx"_qs << u"这是旧版 .xls 格式的文件，请用表格软件另存为 .xlsx 后再试"_qs;
    QTest::newRow("encrypted") << u"encrypted.xlsx"_qs << u"文件设有打开密码，请先取消密码后再试"_qs;
}

// A good workbook is loaded first, then the bad file. The failure must leave the first one held
// and ready to generate, with a single error toast.
void TestFileToolsPages::divideBrokenFileKeepsHeldWorkbook()
{
    QFETCH(QString, broken);
    QFETCH(QString, reason);
    FakeHost host;
    RecordingFeedback feedback;
    ExcelDividePage page({&host, &feedback, nullptr, nullptr});
    page.pickFile(xlsxFixturePath(u"merge_a.xlsx"_qs));
    QVERIFY(waitIdle(&page));
    page.pickFile(xlsxFixturePath(broken));
    QVERIFY(waitIdle(&page));
    QCOMPARE(page.heldFileName(), u"merge_a.xlsx"_qs);
    QCOMPARE(page.heldSheets(), (QStringList{u"汇总"_qs, u"Sheet1"_qs}));
    QCOMPARE(feedback.toasts.size(), 1);
    QCOMPARE(feedback.toasts[0].kind, ToastKind::Error);
    // The text is a fixed start, the file name without its folder, a full-width comma and the
    // reason; the missing file gives "无法读取表格文件：gone.xlsx，文件不存在".
    QCOMPARE(feedback.toasts[0].text, u"无法读取表格文件："_qs + broken + u"，"_qs + reason);
    QVERIFY(page.findChild<QPushButton*>(u"primary"_qs)->isEnabled());
}

void TestFileToolsPages::divideGenerateSavesArchive()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelDividePage page({&host, &feedback, nullptr, nullptr});
    page.pickFile(xlsxFixturePath(u"hidden_sheet.xlsx"_qs));
    QVERIFY(waitIdle(&page));

    // Answers are used up in order: the first press saves out1.zip, the second out2.zip.
    host.saveAnswers = {host.path(u"out1.zip"_qs), host.path(u"out2.zip"_qs)};
    QVERIFY(generateAndWait(&page));
    QVERIFY(generateAndWait(&page));
    QCOMPARE(host.saveRequests.size(), 2);
    QCOMPARE(host.saveRequests[0].defaultPath, u"表格拆分.zip"_qs);
    QCOMPARE(host.saveRequests[0].title, QString());
    QCOMPARE(host.saveRequests[0].filters.size(), 1);
    QCOMPARE(host.saveRequests[0].filters[0].name, u"zip"_qs);
    QCOMPARE(host.saveRequests[0].filters[0].extensions, QStringList{u"zip"_qs});

    const QByteArray first = readAll(host.path(u"out1.zip"_qs));
    const QByteArray second = readAll(host.path(u"out2.zip"_qs));
    // One workbook per sheet, named after the sheet and stored in tab order.
    const QStringList names{u"Sheet1.xlsx"_qs, u"数据.xlsx"_qs, u"Hidden.xlsx"_qs};
    QCOMPARE(entryNames(first), names);
    QCOMPARE(checkArchiveOfPackages(first), QStringList());
    // The sheet was hidden in the source but comes out visible: otherwise sheetsOf would return
    // "Hidden(hidden)". A workbook needs at least one visible sheet.
    QCOMPARE(sheetsOf(entry(first, u"Hidden.xlsx"_qs)), QStringList{u"Hidden"_qs});
    QCOMPARE(sheetsOf(entry(first, u"数据.xlsx"_qs)), QStringList{u"数据"_qs});
    // Pressing again gives the same workbooks (only the entry dates may differ).
    QCOMPARE(entryNames(second), names);
    // Entries are compared one by one because the archives as a whole may differ in their dates.
    // The name check just above ensures that both sides really hold the entry.
    for (const QString& n : names)
        QCOMPARE(entry(second, n), entry(first, n));
    QCOMPARE(feedback.toastTexts(), QStringList());
}

// Picking again replaces the held workbook and does not add to it, in the table as well as in the
// archive.
void TestFileToolsPages::divideSecondFileReplacesFirst()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelDividePage page({&host, &feedback, nullptr, nullptr});
    page.pickFile(xlsxFixturePath(u"hidden_sheet.xlsx"_qs));
    QVERIFY(waitIdle(&page));
    page.pickFile(xlsxFixturePath(u"single_sheet.xlsx"_qs));
    QVERIFY(waitIdle(&page));
    // The first file had three sheets, so a list that had grown would show four rows here.
    QCOMPARE(page.findChild<FileToolsTable*>()->pagedView()->rowCount(), 1);
    host.saveAnswers = {host.path(u"one.zip"_qs)};
    QVERIFY(generateAndWait(&page));
    const QByteArray zip = readAll(host.path(u"one.zip"_qs));
    QCOMPARE(entryNames(zip), QStringList{u"唯一.xlsx"_qs});
    QCOMPARE(checkArchiveOfPackages(zip), QStringList());
}

void TestFileToolsPages::divideCancelledSaveWritesNothing()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelDividePage page({&host, &feedback, nullptr, nullptr});
    page.pickFile(xlsxFixturePath(u"split_mix.xlsx"_qs));
    QVERIFY(waitIdle(&page));
    // An empty optional stands for the user closing the save dialog without choosing a path.
    host.saveAnswers = {std::nullopt};
    // generateAndWait is not used here because it returns only after the run, and this test has to
    // look at the page in between.
    QSignalSpy done(&page, &ExcelDividePage::generateFinished);
    page.generate();
    // While the archive is made the page is busy: no new file, no second run.
    QVERIFY(page.busy());
    QVERIFY(!page.findChild<FileDropZone*>()->isEnabled());
    QVERIFY(!page.findChild<QPushButton*>(u"primary"_qs)->isEnabled());
    QVERIFY(done.wait(20000));
    QCOMPARE(host.saveRequests.size(), 1);
    // The fixture is read from its own folder, so the host's folder starts empty and any file in
    // it would have come from the save.
    QCOMPARE(filesIn(host.resourceDir()), QStringList());
    QCOMPARE(feedback.toastTexts(), QStringList());
    QVERIFY(page.findChild<QPushButton*>(u"primary"_qs)->isEnabled());
}

void TestFileToolsPages::divideFailedWriteIsTold()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelDividePage page({&host, &feedback, nullptr, nullptr});
    page.pickFile(xlsxFixturePath(u"single_sheet.xlsx"_qs));
    QVERIFY(waitIdle(&page));
    // The parent folders do not exist and are not created for the user, so the write has to fail
    // after the dialog has been answered.
    host.saveAnswers = {host.path(u"no/such/folder/x.zip"_qs)};
    QVERIFY(generateAndWait(&page));
    QCOMPARE(feedback.toasts.size(), 1);
    QCOMPARE(feedback.toasts[0].kind, ToastKind::Error);
    QVERIFY2(feedback.toasts[0].text.startsWith(u"保存失败："_qs), qPrintable(feedback.toasts[0].text));
    // The opening "保存失败：" is 5 characters long, so a size of 5 would mean an error without a
    // reason. The reason's wording is left open.
    QVERIFY(feedback.toasts[0].text.size() > 5); // the reason follows
    QVERIFY(!page.busy());
}

void TestFileToolsPages::divideZoneTakesOnlyOneXlsx()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelDividePage page({&host, &feedback, nullptr, nullptr});
    // The answer has to be queued before openChooser asks for it.
    host.openAnswers = {{xlsxFixturePath(u"merge_b.xlsx"_qs)}};
    page.findChild<FileDropZone*>()->openChooser();
    QVERIFY(waitIdle(&page));
    QCOMPARE(host.openRequests.size(), 1);
    QCOMPARE(host.openRequests[0].multiple, false);
    QCOMPARE(host.openRequests[0].filters[0].extensions, QStringList{u"xlsx"_qs});
    QCOMPARE(page.heldSheets(), (QStringList{u"Sheet1"_qs, u"明细"_qs}));
}

void TestFileToolsPages::contactBatchKeepsOrderAndReportsBrokenFile()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    auto* generate = page.findChild<QPushButton*>(u"primary"_qs);
    QVERIFY(!generate->isEnabled());
    QCOMPARE(page.findChild<FileDropZone*>()->options().multiple, true);

    // The broken file sits between two good ones, so the test shows both that loading goes on
    // after a failure and that the gap does not disturb the order.
    page.addBatch({xlsxFixturePath(u"merge_b.xlsx"_qs), xlsxFixturePath(u"not_a_workbook.xlsx"_qs),
                   xlsxFixturePath(u"merge_a.xlsx"_qs)});
    QVERIFY(page.busy());
    QVERIFY(!page.findChild<FileDropZone*>()->isEnabled());
    QVERIFY(waitIdle(&page));
    QCOMPARE(page.listedFiles(), (QStringList{u"merge_b.xlsx"_qs, u"merge_a.xlsx"_qs}));
    QCOMPARE(feedback.toastTexts(),
             QStringList{u"无法读取表格文件：not_a_workbook.xlsx，文件不是有效的 xlsx 表格文件"_qs});
    QCOMPARE(feedback.toasts[0].kind, ToastKind::Error);
    QVERIFY(generate->isEnabled());

    auto* table = page.findChild<FileToolsTable*>();
    QCOMPARE(table->pagedView()->rowCount(), 2);
    QCOMPARE(table->shownText(0, 0), u"merge_b.xlsx"_qs);
    // The second column lists a file's sheets one per line, each behind a bullet, in tab order.
    QCOMPARE(table->shownText(0, 1), u"• Sheet1\n• 明细"_qs);
    QCOMPARE(table->shownText(1, 1), u"• 汇总\n• Sheet1"_qs);
    // This column holds the "删除" button that contactRemoveAndClear presses.
    QCOMPARE(table->view()->columnWidth(2), 160);
}

void TestFileToolsPages::contactBatchOrderSurvivesSlowLoads()
{
    SlowReadHost host;
    RecordingFeedback feedback;
    // The delay is twice the 300 ms waited before the first look, so that look falls while merge_a
    // is still being read. Keep a wide margin when changing either number.
    host.delays.insert(u"merge_a.xlsx"_qs, 600); // first in the batch, last to load
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    page.addBatch({xlsxFixturePath(u"merge_a.xlsx"_qs), xlsxFixturePath(u"merge_b.xlsx"_qs),
                   xlsxFixturePath(u"merge_c.xlsx"_qs)});
    // The later files are done long before the first: none is listed ahead of it.
    QTest::qWait(300);
    // Files that finish early are held back until those before them in the batch are done, so the
    // list is still empty and not B, C.
    QCOMPARE(page.listedFiles(), QStringList());
    QVERIFY(page.busy());
    QVERIFY(waitIdle(&page));
    QCOMPARE(page.listedFiles(), (QStringList{u"merge_a.xlsx"_qs, u"merge_b.xlsx"_qs, u"merge_c.xlsx"_qs}));
}

void TestFileToolsPages::contactDuplicateNamesWarn()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    const QString a = copyAs(host, u"merge_a.xlsx"_qs, u"A.xlsx"_qs);
    const QString otherA = copyAs(host, u"merge_b.xlsx"_qs, u"sub/A.xlsx"_qs);
    // Where the file system ignores case this replaces sub/A.xlsx. That does no harm, because that
    // path is turned down for its name and its sheets are never listed.
    const QString lowerA = copyAs(host, u"merge_c.xlsx"_qs, u"sub/a.xlsx"_qs);

    page.addBatch({a});
    QVERIFY(waitIdle(&page));
    // Dropped again, and a second file of that name in the same batch.
    page.addBatch({otherA, lowerA, a});
    QVERIFY(waitIdle(&page));
    QCOMPARE(page.listedFiles(), (QStringList{u"A.xlsx"_qs, u"a.xlsx"_qs}));
    // Of the second batch, otherA and a each bring one warning. "a.xlsx" is accepted because file
    // names are compared with case, unlike sheet names in a merge. The folder plays no part.
    QCOMPARE(feedback.toastTexts(), (QStringList{u"文件名重复：A.xlsx"_qs, u"文件名重复：A.xlsx"_qs}));
    QCOMPARE(feedback.toasts[0].kind, ToastKind::Warning);
    // The entry kept is the first one: its sheets are A's.
    QCOMPARE(page.findChild<FileToolsTable*>()->shownText(0, 1), u"• 汇总\n• Sheet1"_qs);
}

// Sheets are taken in list order and the first holder of a name wins. A gives 汇总 and Sheet1, B
// adds only 明细, C only 隐藏; the skipped sheets bring no message.
void TestFileToolsPages::contactMergeSkipsSheetNamesWithoutCase()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    page.addBatch({xlsxFixturePath(u"merge_a.xlsx"_qs), xlsxFixturePath(u"merge_b.xlsx"_qs),
                   xlsxFixturePath(u"merge_c.xlsx"_qs)});
    QVERIFY(waitIdle(&page));
    host.saveAnswers = {host.path(u"merged.xlsx"_qs)};
    QVERIFY(generateAndWait(&page));
    QCOMPARE(host.saveRequests[0].defaultPath, u"表格合并.xlsx"_qs);
    QCOMPARE(host.saveRequests[0].title, QString());
    QCOMPARE(host.saveRequests[0].filters[0].name, u"xlsx"_qs);
    QCOMPARE(host.saveRequests[0].filters[0].extensions, QStringList{u"xlsx"_qs});

    const QByteArray merged = readAll(host.path(u"merged.xlsx"_qs));
    QCOMPARE(checkPackage(merged), QStringList());
    // B's Sheet1 and C's sheet1 give way to A's; C's hidden sheet arrives visible.
    QCOMPARE(sheetsOf(merged), (QStringList{u"汇总"_qs, u"Sheet1"_qs, u"明细"_qs, u"隐藏"_qs}));
    QCOMPARE(feedback.toastTexts(), QStringList());
    QCOMPARE(page.listedFiles().size(), 3); // generating leaves the list as it was
}

void TestFileToolsPages::contactRemoveAndClear()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    page.addBatch({xlsxFixturePath(u"merge_a.xlsx"_qs), xlsxFixturePath(u"merge_b.xlsx"_qs)});
    QVERIFY(waitIdle(&page));
    // The first path takes the merge of both files, the second the merge after B is removed.
    host.saveAnswers = {host.path(u"ab.xlsx"_qs), host.path(u"a.xlsx"_qs)};
    QVERIFY(generateAndWait(&page));

    // "删除" on B's row, then merge again: A's sheets only.
    auto* table = page.findChild<FileToolsTable*>();
    // Row 1 is B's, as rows follow the batch order, and column 2 holds the button.
    QWidget* cell = table->shownWidget(1, 2);
    QVERIFY(cell);
    auto* remove = cell->findChild<QPushButton*>();
    QVERIFY(remove);
    QCOMPARE(remove->text(), u"删除"_qs);
    // The row goes away within the click, with no wait needed. The button belongs to that row, so
    // the pointer must not be used afterwards.
    remove->click();
    QCOMPARE(page.listedFiles(), QStringList{u"merge_a.xlsx"_qs});
    QVERIFY(generateAndWait(&page));
    const QByteArray ab = readAll(host.path(u"ab.xlsx"_qs));
    QCOMPARE(sheetsOf(ab), (QStringList{u"汇总"_qs, u"Sheet1"_qs, u"明细"_qs}));
    QCOMPARE(checkPackage(ab), QStringList());
    const QByteArray onlyA = readAll(host.path(u"a.xlsx"_qs));
    QCOMPARE(sheetsOf(onlyA), (QStringList{u"汇总"_qs, u"Sheet1"_qs}));
    QCOMPARE(checkPackage(onlyA), QStringList());

    auto* clear = page.findChild<QPushButton*>(u"clearButton"_qs);
    QCOMPARE(clear->text(), u"清空全部"_qs);
    clear->click();
    QCOMPARE(page.listedFiles(), QStringList());
    QCOMPARE(table->pagedView()->rowCount(), 0);
    // With the list empty there is nothing to merge, so the button is locked again as on a new
    // page.
    QVERIFY(!page.findChild<QPushButton*>(u"primary"_qs)->isEnabled());
}

void TestFileToolsPages::contactDropThroughZone()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    page.resize(600, 500);
    auto* zone = page.findChild<FileDropZone*>();
    // The page is never shown here, so the zone is given a definite size for the drop to land on.
    zone->resize(400, 150);
    dropFiles(zone, {xlsxFixturePath(u"merge_a.xlsx"_qs)});
    QVERIFY(waitIdle(&page));
    // A broken workbook among good ones and a file of another kind.
    const QString broken = copyAs(host, u"not_a_workbook.xlsx"_qs, u"损坏.XLSX"_qs);
    // The upper-case .XLSX is let through and then reported as broken, so the extension is matched
    // without regard to case. The README is left out without a message, which is why one toast is
    // expected and not two.
    dropFiles(zone, {xlsxFixturePath(u"merge_b.xlsx"_qs), broken, xlsxFixturePath(u"../xlsx/README.md"_qs)});
    QVERIFY(waitIdle(&page));
    QCOMPARE(page.listedFiles(), (QStringList{u"merge_a.xlsx"_qs, u"merge_b.xlsx"_qs}));
    QCOMPARE(feedback.toastTexts(),
             QStringList{u"无法读取表格文件：损坏.XLSX，文件不是有效的 xlsx 表格文件"_qs});
    QVERIFY(zone->isEnabled());
}

void TestFileToolsPages::pageLeftWhileWorking()
{
    // Leaving the tab destroys the page; work still running must then be dropped
    // quietly, and nothing may be written or told.
    FakeHost host;
    RecordingFeedback feedback;
    auto* divide = new ExcelDividePage({&host, &feedback, nullptr, nullptr});
    divide->pickFile(xlsxFixturePath(u"split_mix.xlsx"_qs));
    // No events are processed between pickFile and this line, so the load's result cannot have
    // reached the page yet.
    delete divide;
    auto* contact = new ExcelContactPage({&host, &feedback, nullptr, nullptr});
    contact->addBatch({xlsxFixturePath(u"merge_a.xlsx"_qs), xlsxFixturePath(u"not_a_workbook.xlsx"_qs)});
    delete contact;

    auto* merging = new ExcelContactPage({&host, &feedback, nullptr, nullptr});
    merging->addBatch({xlsxFixturePath(u"merge_a.xlsx"_qs), xlsxFixturePath(u"merge_b.xlsx"_qs)});
    QVERIFY(waitIdle(merging));
    // A path is ready on purpose: if the save went ahead after all, late.xlsx would appear and the
    // last check would catch it.
    host.saveAnswers = {host.path(u"late.xlsx"_qs)};
    merging->generate();
    delete merging;
    // The jobs end on their own; their results go nowhere.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    // Must follow waitForDone: only when the jobs have ended are all their results queued, and
    // this is where a result meant for a deleted page would do its damage. Host and feedback are
    // still alive at this point.
    QCoreApplication::processEvents();
    QCOMPARE(feedback.toastTexts(), QStringList());
    QCOMPARE(host.saveRequests.size(), 0);
    QCOMPARE(filesIn(host.resourceDir()), QStringList());
}

void TestFileToolsPages::contactFailureNamesTheFile()
{
    // A usual book, then one with a damaged sheet: the merge is refused, and the
    // user is told which file and why, in Chinese.
    FakeHost host;
    RecordingFeedback feedback;
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    page.addBatch({xlsxFixturePath(u"merge_a.xlsx"_qs), xlsxFixturePath(u"damaged/damaged_sheet.xlsx"_qs)});
    QVERIFY(waitIdle(&page));
    // The damaged sheet does not stop the file from loading. The damage comes to light only when
    // the merge needs the sheet's content.
    QCOMPARE(page.listedFiles(), (QStringList{u"merge_a.xlsx"_qs, u"damaged_sheet.xlsx"_qs}));
    QVERIFY(generateAndWait(&page));
    QCOMPARE(feedback.toastTexts(),
             QStringList{u"生成失败：文件“damaged_sheet.xlsx”：工作表“损坏”已损坏"_qs});
    QCOMPARE(feedback.toasts[0].kind, ToastKind::Error);
    // The merge is made before the user is asked for a path, so a failed one never opens the
    // dialog.
    QCOMPARE(host.saveRequests.size(), 0);
    QVERIFY(!page.busy());
}

void TestFileToolsPages::contactCancelledAndFailedSave()
{
    FakeHost host;
    RecordingFeedback feedback;
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    page.addBatch({xlsxFixturePath(u"merge_a.xlsx"_qs)});
    QVERIFY(waitIdle(&page));
    // The first run is cancelled; the second gets a path in a folder that does not exist.
    host.saveAnswers = {std::nullopt, host.path(u"missing/x.xlsx"_qs)};
    QVERIFY(generateAndWait(&page));
    // Checked between the two runs, so that the single toast counted below can only come from the
    // failed save.
    QCOMPARE(filesIn(host.resourceDir()), QStringList());
    QCOMPARE(feedback.toastTexts(), QStringList());
    QVERIFY(generateAndWait(&page));
    QCOMPARE(feedback.toasts.size(), 1);
    QVERIFY2(feedback.toasts[0].text.startsWith(u"保存失败："_qs), qPrintable(feedback.toasts[0].text));
    QVERIFY(!page.busy());
}

// The long names cover text with and without spaces, because text with spaces could also wrap at a
// word.
void TestFileToolsPages::contactLongNamesEndInEllipsis_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << u"merge_a.xlsx"_qs << false;
    QTest::newRow("long, no spaces")
        << u"二〇二六年第四季度各部门在职人员与外包人员花名册汇总表最终确认版本（人事部审核后）.xlsx"_qs
        << true;
    QTest::newRow("long, with spaces")
        << u"quarterly staff list of every department and every office final checked version.xlsx"_qs << true;
}

// A file name wider than its column is one line ending in "…" (never cut
// mid-letter, never wrapped over lines); the tooltip gives it whole.
void TestFileToolsPages::contactLongNamesEndInEllipsis()
{
    QFETCH(QString, name);
    QFETCH(bool, elided);
    FakeHost host;
    RecordingFeedback feedback;
    ExcelContactPage page({&host, &feedback, nullptr, nullptr});
    page.resize(800, 600);
    page.show();
    // Column widths and painted text mean something only after the window has been laid out, so
    // wait for it to appear.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The content is always merge_a, so only the name differs between the rows and the sheet
    // column stays two lines high.
    page.addBatch({copyAs(host, u"merge_a.xlsx"_qs, name)});
    QVERIFY(waitIdle(&page));
    QCOMPARE(page.listedFiles(), QStringList{name});
    auto* table = page.findChild<FileToolsTable*>();
    QTableView* view = table->view();
    const QModelIndex cell = view->model()->index(0, 0);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), name);
    const QString painted = table->paintedText(0, 0);
    QCOMPARE(painted.endsWith(QChar(0x2026)), elided);
    if (elided) {
        // Rules out a column so narrow that little more than the ellipsis is left.
        QVERIFY(painted.size() > 5);
        // Without its last character, the ellipsis, the painted text must be the start of the
        // name: the cut is at the end, not in the middle.
        QVERIFY(name.startsWith(painted.chopped(1)));
    } else {
        QCOMPARE(painted, name);
    }
    QVERIFY(view->fontMetrics().horizontalAdvance(painted) <= view->columnWidth(0));
    // One line high; the row's height comes from the sheet names beside it.
    const int sheetLines = int(table->shownText(0, 1).count(QLatin1Char('\n'))) + 1;
    // Merge_a has two sheets, so sheetLines is 2; with a line spacing of 15 pixels the limit is 2
    // * 2 * 15 + 16 = 76. The doubling leaves room for line height and padding, yet a name wrapped
    // over many lines would exceed it.
    QVERIFY(view->rowHeight(0) <= sheetLines * 2 * view->fontMetrics().lineSpacing() + 16);
}

// A page holds ten rows, so 51 rows make 6 pages with 1 row on the last. An empty table still
// counts as one page, and the page size chooser appears only above 50 rows.
void TestFileToolsPages::tablePagerRules_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lastPageRows");
    QTest::addColumn<bool>("chooser");
    QTest::newRow("empty") << 0 << 1 << 0 << false;
    QTest::newRow("one page") << 10 << 1 << 10 << false;
    QTest::newRow("eleven") << 11 << 2 << 1 << false;
    QTest::newRow("fifty: no chooser yet") << 50 << 5 << 10 << false;
    QTest::newRow("fifty-one: chooser") << 51 << 6 << 1 << true;
}

void TestFileToolsPages::tablePagerRules()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, lastPageRows);
    QFETCH(bool, chooser);
    FileToolsTable table({u"序号"_qs, u"表名"_qs});
    // The callback receives the row's index in the whole table, not on the page, which is why the
    // last cell can be expected to show the total.
    table.setRows(rows, [](int row, int column) {
        return column == 0 ? QString::number(row + 1) : u"表%1"_qs.arg(row + 1);
    });
    QCOMPARE(table.pagedView()->pageCount(), pages);
    QCOMPARE(table.shownRows(), qMin(rows, 10));
    QCOMPARE(table.pagedView()->sizeChooserShown(), chooser);
    // Pages count from 0, so the last one is pages - 1.
    table.pagedView()->setPage(pages - 1);
    QCOMPARE(table.pagedView()->page(), pages - 1);
    QCOMPARE(table.shownRows(), lastPageRows);
    // An empty table has no last row to read.
    if (lastPageRows > 0)
        QCOMPARE(table.shownText(lastPageRows - 1, 0), QString::number(rows));
}

void TestFileToolsPages::tableKeepsPageWhenRowsChange()
{
    FileToolsTable table({u"文件名"_qs});
    auto rowsOf = [](int n) {
        Q_UNUSED(n);
        return [](int row, int) { return u"f%1"_qs.arg(row + 1); };
    };
    table.setRows(25, rowsOf(25));
    // Page index 2 is the third page and starts after 20 rows, so its first cell is f21.
    table.pagedView()->setPage(2);
    QCOMPARE(table.shownText(0, 0), u"f21"_qs);
    // 21 rows still fill three pages, the third with a single row, so the user stays in place
    // after a deletion.
    table.setRows(21, rowsOf(21)); // a row removed: still on page 3
    QCOMPARE(table.pagedView()->page(), 2);
    QCOMPARE(table.shownRows(), 1);
    // 15 rows make two pages, so index 2 falls back to 1, whose first row is the eleventh.
    table.setRows(15, rowsOf(15)); // page 3 is gone: the last page is shown
    QCOMPARE(table.pagedView()->page(), 1);
    QCOMPARE(table.shownText(0, 0), u"f11"_qs);
}

// The macro supplies main() with the application object that widgets need and runs the private
// slots. The moc file is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestFileToolsPages)
#include "test_FileToolsPages.moc"
