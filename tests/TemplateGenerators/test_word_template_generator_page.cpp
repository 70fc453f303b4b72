// The page "文档模板生成" driven as a user would: files dropped on the zones,
// switches and buttons clicked, the name box typed into and left, the save dialog
// answered by the fake host.

#include "../ExcelFileTools/DropSupport.h"
#include "DamagedArchive.h"
#include "FakeHost.h"
#include "TestMain.h"
#include "WordTemplateSupport.h"
#include "XlsxBuilder.h"

#include "TemplateGenerators/DocumentView.h"
#include "TemplateGenerators/WordTemplateGeneratorPage.h"
#include "widgets/FileDropZone.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

namespace {

struct PageUnderTest {
    FakeHost host;
    RecordingFeedback feedback;
    WordTemplateGeneratorPage page{{&host, &feedback, nullptr, nullptr}};

    PageUnderTest()
    {
        page.resize(800, 600);
        page.show();
        QApplication::setActiveWindow(&page);
        if (!QTest::qWaitForWindowActive(&page))
            qWarning("page window not active");
    }
    template <typename T>
    T* child(const QString& name)
    {
        return page.findChild<T*>(name);
    }
    FileDropZone* dataZone() { return child<FileDropZone>(u"dataZone"_qs); }
    FileDropZone* templateZone() { return child<FileDropZone>(u"templateZone"_qs); }
    QPushButton* generateButton() { return child<QPushButton>(u"primary"_qs); }
    QCheckBox* previewSwitch() { return child<QCheckBox>(u"previewSwitch"_qs); }
    QCheckBox* perRowSwitch() { return child<QCheckBox>(u"perRowSwitch"_qs); }
    QLineEdit* nameBox() { return child<QLineEdit>(u"nameColumnBox"_qs); }

    // Drops a file with these bytes on a zone and waits for the page to take it.
    bool drop(FileDropZone* zone, const QString& name, const QByteArray& bytes)
    {
        host.putFile(name, bytes);
        dropFiles(zone, {host.path(name)});
        return QTest::qWaitFor([this] { return !page.busy(); }, 20000);
    }
    bool clickGenerate()
    {
        QSignalSpy done(&page, &WordTemplateGeneratorPage::generateFinished);
        QTest::mouseClick(generateButton(), Qt::LeftButton);
        return done.size() > 0 || done.wait(60000);
    }
    void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
    QString lastToast() const { return feedback.toasts.isEmpty() ? QString() : feedback.toasts.last().text; }
    ToastKind lastKind() const { return feedback.toasts.last().kind; }
};

} // namespace

class TestWordTemplateGeneratorPage : public QObject {
    Q_OBJECT

private slots:
    void controlsAtFirst();
    void flow();
    void badDataKeepsRows();
    void refusedTemplateAndPreviewKept();
    void unusableTemplateRefusedWhenTaken_data();
    void unusableTemplateRefusedWhenTaken();
    void failedWriteIsTold();
    void sampleButton();
    void pageClosedWhileWorking();
    void previewFollowsNewData();
};

void TestWordTemplateGeneratorPage::controlsAtFirst()
{
    PageUnderTest t;
    QVERIFY(t.dataZone() && t.templateZone() && t.generateButton() && t.previewSwitch() && t.perRowSwitch()
            && t.nameBox());
    QCOMPARE(t.child<QPushButton>(u"sampleButton"_qs)->text(), u"下载示例文件"_qs);
    QCOMPARE(t.dataZone()->options().caption, u"点击或拖拽表格文件"_qs);
    QCOMPARE(t.dataZone()->options().extension, u".xlsx"_qs);
    QCOMPARE(t.dataZone()->options().icon, FileDropZone::Icon::Spreadsheet);
    QCOMPARE(t.dataZone()->options().multiple, false);
    QCOMPARE(t.templateZone()->options().caption, u"点击或拖拽文档模板"_qs);
    QCOMPARE(t.templateZone()->options().extension, u".docx"_qs);
    QCOMPARE(t.templateZone()->options().icon, FileDropZone::Icon::Document);
    // Side by side, each half the width.
    QCOMPARE(t.dataZone()->y(), t.templateZone()->y());
    QVERIFY(qAbs(t.dataZone()->width() - t.templateZone()->width()) <= 1);
    QCOMPARE(t.generateButton()->text(), u"点击下载"_qs);
    QCOMPARE(t.previewSwitch()->text(), u"开启预览"_qs);
    QCOMPARE(t.perRowSwitch()->text(), u"一条数据一个文件"_qs);
    QVERIFY(!t.previewSwitch()->isChecked());
    QVERIFY(!t.perRowSwitch()->isChecked());
    QVERIFY(!t.nameBox()->isVisible());
    QCOMPARE(t.nameBox()->placeholderText(), u"文件名格式(默认以序号命名)"_qs);
    QCOMPARE(t.nameBox()->width(), 300);
    QVERIFY(!t.child<QWidget>(u"previewArea"_qs)->isVisible());
    QVERIFY(!t.child<QLabel>(u"dataMark"_qs)->isVisible());
    QVERIFY(!t.child<QLabel>(u"templateMark"_qs)->isVisible());
    QCOMPARE(t.page.nameColumn(), u"序号"_qs);
}

void TestWordTemplateGeneratorPage::flow()
{
    PageUnderTest t;
    // Nothing held yet.
    QVERIFY(t.clickGenerate());
    QCOMPARE(t.lastToast(), u"请先上传数据"_qs);
    QCOMPARE(t.lastKind(), ToastKind::Warning);

    QVERIFY(t.drop(t.dataZone(), u"表格数据.xlsx"_qs, sampleFile(u"表格数据.xlsx"_qs)));
    QCOMPARE(t.lastToast(), u"表格数据上传成功"_qs);
    QCOMPARE(t.lastKind(), ToastKind::Success);
    QCOMPARE(t.page.rows().size(), 9);
    QVERIFY(t.child<QLabel>(u"dataMark"_qs)->isVisible());
    QVERIFY(!t.child<QLabel>(u"templateMark"_qs)->isVisible());

    // Data without a template.
    QVERIFY(t.clickGenerate());
    QCOMPARE(t.lastToast(), u"请先上传数据"_qs);
    QVERIFY(t.host.saveRequests.isEmpty());

    QSignalSpy refreshed(&t.page, &WordTemplateGeneratorPage::previewRefreshed);
    QVERIFY(t.drop(t.templateZone(), u"文档模板.docx"_qs, sampleFile(u"文档模板.docx"_qs)));
    QCOMPARE(t.lastToast(), u"模板上传成功"_qs);
    QVERIFY(t.child<QLabel>(u"templateMark"_qs)->isVisible());
    QVERIFY(refreshed.size() > 0 || refreshed.wait(30000));
    QVERIFY(!t.page.previewBusy());
    QCOMPARE(countOf(documentXml(t.page.previewDocument()), "报名表"), 9);
    auto* view = t.child<DocumentView>(u"previewPages"_qs);
    QVERIFY(view);
    QCOMPARE(view->pageCount(), 9); // one form a page, laid out while the preview is hidden
    QVERIFY(!t.child<QProgressBar>(u"previewBusy"_qs)->isVisibleTo(&t.page));

    // The preview switch shows and hides the preview.
    t.click(t.previewSwitch());
    QVERIFY(t.previewSwitch()->isChecked());
    QVERIFY(t.child<QWidget>(u"previewArea"_qs)->isVisible());
    QVERIFY(view->isVisible());
    QVERIFY(!view->pagesInView().isEmpty());
    t.click(t.previewSwitch());
    QVERIFY(!t.child<QWidget>(u"previewArea"_qs)->isVisible());

    // One document with every row.
    t.host.saveAnswers = {t.host.path(u"out/全部.docx"_qs)};
    QDir().mkpath(t.host.path(u"out"_qs));
    QVERIFY(t.clickGenerate());
    QCOMPARE(t.host.saveRequests.size(), 1);
    QCOMPARE(t.host.saveRequests[0].defaultPath, u"文档模板生成.docx"_qs);
    QCOMPARE(t.host.saveRequests[0].title, QString());
    QCOMPARE(t.host.saveRequests[0].filters.size(), 2);
    QCOMPARE(t.host.saveRequests[0].filters[0].name, u"docx"_qs);
    QCOMPARE(t.host.saveRequests[0].filters[1].extensions, QStringList{u"zip"_qs});
    const QByteArray all = t.host.fileBytes(u"out/全部.docx"_qs);
    QCOMPARE(countOf(documentXml(all), "报名表"), 9);
    QCOMPARE(countOf(documentXml(all), "w:type=\"page\""), 8);

    // One file per row, the name box typed into and left with a trailing space.
    t.click(t.perRowSwitch());
    QVERIFY(t.nameBox()->isVisible());
    QTest::mouseClick(t.nameBox(), Qt::LeftButton);
    QVERIFY(t.nameBox()->hasFocus());
    // Chinese is typed through the input method, which commits whole words.
    QInputMethodEvent typed;
    typed.setCommitString(u"姓名"_qs);
    QCoreApplication::sendEvent(t.nameBox(), &typed);
    QTest::keyClick(t.nameBox(), Qt::Key_Space);
    QCOMPARE(t.nameBox()->text(), u"姓名 "_qs);
    QCOMPARE(t.page.nameColumn(), u"序号"_qs); // taken only when the box is left
    QTest::mouseClick(t.generateButton(), Qt::LeftButton); // the click takes the focus
    QVERIFY(QTest::qWaitFor([&] { return t.lastToast().startsWith(u"第"_qs); }, 30000));
    QCOMPARE(t.page.nameColumn(), u"姓名 "_qs);
    QCOMPARE(t.lastToast(), u"第 1 条数据没有用于文件命名“姓名 ”的数据"_qs);
    QCOMPARE(t.lastKind(), ToastKind::Error);
    QCOMPARE(t.host.saveRequests.size(), 1); // nothing saved
    QVERIFY(QTest::qWaitFor([&] { return !t.page.busy(); }, 20000));

    // Hiding and showing the box keeps its text; emptying it means 序号.
    t.click(t.perRowSwitch());
    QVERIFY(!t.nameBox()->isVisible());
    t.click(t.perRowSwitch());
    QCOMPARE(t.nameBox()->text(), u"姓名 "_qs);
    QTest::mouseClick(t.nameBox(), Qt::LeftButton);
    t.nameBox()->selectAll();
    QTest::keyClick(t.nameBox(), Qt::Key_Backspace);
    t.host.saveAnswers = {t.host.path(u"out/每人.zip"_qs)};
    QVERIFY(t.clickGenerate());
    QCOMPARE(t.page.nameColumn(), u"序号"_qs);
    QCOMPARE(t.host.saveRequests.size(), 2);
    QCOMPARE(t.host.saveRequests[1].defaultPath, u"文档模板生成.zip"_qs);
    QCOMPARE(t.host.saveRequests[1].filters[0].name, u"docx"_qs);
    const QByteArray zip = t.host.fileBytes(u"out/每人.zip"_qs);
    QStringList expected;
    for (int i = 1; i <= 9; ++i)
        expected << u"%1.docx"_qs.arg(i);
    QCOMPARE(zipNames(zip), expected);
    QCOMPARE(countOf(documentXml(zipEntry(zip, u"9.docx"_qs)), "w:type=\"page\""), 0);

    // The page's rows keep their flags: the single document still separates them.
    t.click(t.perRowSwitch());
    t.host.saveAnswers = {t.host.path(u"out/again.docx"_qs)};
    QVERIFY(t.clickGenerate());
    QCOMPARE(countOf(documentXml(t.host.fileBytes(u"out/again.docx"_qs)), "w:type=\"page\""), 8);

    // Cancelling the dialog writes and says nothing.
    const int toasts = int(t.feedback.toasts.size());
    t.host.saveAnswers = {std::nullopt};
    QVERIFY(t.clickGenerate());
    QCOMPARE(int(t.feedback.toasts.size()), toasts);
}

void TestWordTemplateGeneratorPage::badDataKeepsRows()
{
    PageUnderTest t;
    QVERIFY(t.drop(t.dataZone(), u"表格数据.xlsx"_qs, sampleFile(u"表格数据.xlsx"_qs)));
    QVERIFY(t.drop(t.dataZone(), u"坏.xlsx"_qs, QByteArray("this is no workbook")));
    QCOMPARE(t.lastToast(), u"无法读取表格文件：坏.xlsx"_qs);
    QCOMPARE(t.lastKind(), ToastKind::Error);
    QCOMPARE(t.page.rows().size(), 9);
    QVERIFY(t.child<QLabel>(u"dataMark"_qs)->isVisible());
    // A title row alone: no rows, the same message, and nothing to generate.
    XlsxBuilder titlesOnly;
    titlesOnly.sheet(
        u"Sheet1"_qs,
        XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>序号</t></is></c></row>"));
    QVERIFY(t.drop(t.dataZone(), u"空.xlsx"_qs, titlesOnly.build()));
    QCOMPARE(t.lastToast(), u"表格数据上传成功"_qs);
    QCOMPARE(t.page.rows().size(), 0);
    QVERIFY(!t.child<QLabel>(u"dataMark"_qs)->isVisible());
    QVERIFY(t.drop(t.templateZone(), u"文档模板.docx"_qs, sampleFile(u"文档模板.docx"_qs)));
    QVERIFY(t.clickGenerate());
    QCOMPARE(t.lastToast(), u"请先上传数据"_qs);
    QVERIFY(t.host.saveRequests.isEmpty());
}

void TestWordTemplateGeneratorPage::refusedTemplateAndPreviewKept()
{
    PageUnderTest t;
    QVERIFY(t.drop(t.dataZone(), u"表格数据.xlsx"_qs, sampleFile(u"表格数据.xlsx"_qs)));
    QSignalSpy refreshed(&t.page, &WordTemplateGeneratorPage::previewRefreshed);
    QVERIFY(t.drop(t.templateZone(), u"文档模板.docx"_qs, sampleFile(u"文档模板.docx"_qs)));
    QVERIFY(refreshed.size() > 0 || refreshed.wait(30000));
    const QByteArray good = t.page.previewDocument();
    QVERIFY(!good.isEmpty());

    refreshed.clear();
    QVERIFY(t.drop(t.templateZone(), u"坏模板.docx"_qs,
                   readWhole(QStringLiteral(ORVANE_TEST_DATA "/docx/refuse_unmatched.docx"))));
    QCOMPARE(t.lastToast(), u"模板上传成功"_qs); // not examined when taken
    QVERIFY(refreshed.size() > 0 || refreshed.wait(30000));
    QCOMPARE(t.page.previewDocument(), good); // a failed refresh keeps the pages
    QCOMPARE(t.child<DocumentView>(u"previewPages"_qs)->pageCount(), 9);
    QVERIFY(!t.page.previewBusy());

    t.host.saveAnswers = {t.host.path(u"x.docx"_qs)};
    QVERIFY(t.clickGenerate());
    QCOMPARE(t.lastToast(), u"模板无法使用：开始标签“{#loop}”缺少对应的结束标签"_qs);
    QCOMPARE(t.lastKind(), ToastKind::Error);
    QVERIFY(t.host.saveRequests.isEmpty());
}

// A file that is no document the filler can open is refused as it is dropped,
// with the reason generation would give; the template and the preview held
// before stay, and generating still fills that template.
void TestWordTemplateGeneratorPage::unusableTemplateRefusedWhenTaken_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QString notDocx = u"文件不是 Word 文档（.docx）"_qs;
    const QString data = QStringLiteral(ORVANE_TEST_DATA);
    QTest::newRow("text renamed .docx") << readWhole(data + u"/docx/not_a_document.docx"_qs) << notDocx;
    QTest::newRow("package without a document")
        << readWhole(data + u"/docx/refuse_no_document.docx"_qs) << notDocx;
    QTest::newRow("old binary file") << readWhole(data + u"/xlsx/old_format_xls.xlsx"_qs) << notDocx;
    QTest::newRow("password") << readWhole(data + u"/xlsx/encrypted.xlsx"_qs) << u"文档设有密码"_qs;
    QTest::newRow("damaged document part")
        << withDamagedEntry(sampleFile(u"文档模板.docx"_qs), u"word/document.xml"_qs)
        << u"文档已损坏，无法读取"_qs;
}

void TestWordTemplateGeneratorPage::unusableTemplateRefusedWhenTaken()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QVERIFY(!bytes.isEmpty());
    PageUnderTest t;
    QVERIFY(t.drop(t.dataZone(), u"表格数据.xlsx"_qs, sampleFile(u"表格数据.xlsx"_qs)));
    QSignalSpy refreshed(&t.page, &WordTemplateGeneratorPage::previewRefreshed);
    QVERIFY(t.drop(t.templateZone(), u"文档模板.docx"_qs, sampleFile(u"文档模板.docx"_qs)));
    QVERIFY(refreshed.size() > 0 || refreshed.wait(30000));
    const QByteArray good = t.page.previewDocument();
    QVERIFY(!good.isEmpty());

    refreshed.clear();
    QVERIFY(t.drop(t.templateZone(), u"坏模板.docx"_qs, bytes));
    QCOMPARE(t.lastToast(), u"模板无法使用："_qs + reason);
    QCOMPARE(t.lastKind(), ToastKind::Error);
    QVERIFY(t.child<QLabel>(u"templateMark"_qs)->isVisible());
    QVERIFY(!t.page.previewBusy()); // nothing refreshed
    QCOMPARE(refreshed.size(), 0);
    QCOMPARE(t.page.previewDocument(), good);
    QCOMPARE(t.child<DocumentView>(u"previewPages"_qs)->pageCount(), 9);

    t.host.saveAnswers = {t.host.path(u"结果.docx"_qs)};
    const int toasts = t.feedback.toasts.size();
    QVERIFY(t.clickGenerate());
    QCOMPARE(t.feedback.toasts.size(), toasts); // saved without a word
    QCOMPARE(t.host.saveRequests.size(), 1);
    QVERIFY(ooxml::CheckDocumentTemplate(t.host.fileBytes(u"结果.docx"_qs)).ok());
}

void TestWordTemplateGeneratorPage::failedWriteIsTold()
{
    PageUnderTest t;
    QVERIFY(t.drop(t.dataZone(), u"表格数据.xlsx"_qs, sampleFile(u"表格数据.xlsx"_qs)));
    QVERIFY(t.drop(t.templateZone(), u"文档模板.docx"_qs, sampleFile(u"文档模板.docx"_qs)));
    t.host.saveAnswers = {t.host.path(u"no/such/folder/x.docx"_qs)};
    QVERIFY(t.clickGenerate());
    QVERIFY2(t.lastToast().startsWith(u"保存失败："_qs), qPrintable(t.lastToast()));
    QVERIFY(t.lastToast().size() > 5);
    // In the user's words, naming the folder that is not there; not the system's
    // English.
    QCOMPARE(t.lastToast(),
             u"保存失败：文件夹“"_qs + QDir::toNativeSeparators(t.host.path(u"no/such/folder"_qs))
                 + u"”不存在"_qs);
    QCOMPARE(t.lastKind(), ToastKind::Error);
}

void TestWordTemplateGeneratorPage::sampleButton()
{
    PageUnderTest t;
    t.host.saveAnswers = {t.host.path(u"示例.zip"_qs)};
    QTest::mouseClick(t.child<QPushButton>(u"sampleButton"_qs), Qt::LeftButton);
    QCOMPARE(t.host.saveRequests.size(), 1);
    QCOMPARE(t.host.saveRequests[0].defaultPath, u"文档模板生成_示例文件.zip"_qs);
    QCOMPARE(t.host.saveRequests[0].title, u"保存示例文件"_qs);
    QCOMPARE(t.host.saveRequests[0].filters.size(), 1);
    QCOMPARE(t.host.saveRequests[0].filters[0].extensions, QStringList{u"zip"_qs});
    QCOMPARE(t.host.fileBytes(u"示例.zip"_qs), readWhole(sampleArchivePath()));
    QCOMPARE(zipNames(t.host.fileBytes(u"示例.zip"_qs)),
             (QStringList{u"文档模板.docx"_qs, u"表格数据.xlsx"_qs}));
    QVERIFY(t.feedback.toasts.isEmpty());
}

// Closing the tab while a file is read or the preview is filled neither crashes
// nor delivers anything to the page that is gone.
void TestWordTemplateGeneratorPage::pageClosedWhileWorking()
{
    FakeHost host;
    RecordingFeedback feedback;
    host.putFile(u"表格数据.xlsx"_qs, sampleFile(u"表格数据.xlsx"_qs));
    host.putFile(u"文档模板.docx"_qs, sampleFile(u"文档模板.docx"_qs));
    {
        WordTemplateGeneratorPage page({&host, &feedback, nullptr, nullptr});
        page.pickTemplate(host.path(u"文档模板.docx"_qs));
        QVERIFY(QTest::qWaitFor([&] { return !page.busy(); }, 20000));
        page.pickData(host.path(u"表格数据.xlsx"_qs)); // still running when the page goes
        QVERIFY(page.busy());
    }
    // The read ends on its own; its result goes nowhere.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::processEvents();
    QCOMPARE(feedback.toastTexts(), QStringList{u"模板上传成功"_qs});
    {
        WordTemplateGeneratorPage page({&host, &feedback, nullptr, nullptr});
        page.pickData(host.path(u"表格数据.xlsx"_qs));
        QVERIFY(QTest::qWaitFor([&] { return !page.busy(); }, 20000));
        page.pickTemplate(host.path(u"文档模板.docx"_qs));
        QVERIFY(QTest::qWaitFor([&] { return !page.busy(); }, 20000));
        QVERIFY(page.previewBusy()); // the preview fill runs as the page goes
    }
    // The fill and the layout end on their own, and tell nothing more.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::processEvents();
    // What the second page told while it lived, and nothing after.
    QCOMPARE(feedback.toastTexts(),
             (QStringList{u"模板上传成功"_qs, u"表格数据上传成功"_qs, u"模板上传成功"_qs}));
}

// Each new file refreshes the pages, with the busy mark up while it runs.
void TestWordTemplateGeneratorPage::previewFollowsNewData()
{
    PageUnderTest t;
    t.click(t.previewSwitch());
    auto* view = t.child<DocumentView>(u"previewPages"_qs);
    auto* mark = t.child<QProgressBar>(u"previewBusy"_qs);
    QVERIFY(t.drop(t.dataZone(), u"表格数据.xlsx"_qs, sampleFile(u"表格数据.xlsx"_qs)));
    QVERIFY(!mark->isVisible()); // no template yet: nothing to refresh
    QSignalSpy refreshed(&t.page, &WordTemplateGeneratorPage::previewRefreshed);
    QVERIFY(t.drop(t.templateZone(), u"文档模板.docx"_qs, sampleFile(u"文档模板.docx"_qs)));
    QVERIFY(t.page.previewBusy());
    QVERIFY(mark->isVisible());
    QVERIFY(refreshed.wait(30000));
    QVERIFY(!mark->isVisible());
    QCOMPARE(view->pageCount(), 9);
    QVERIFY(view->isVisible());
    QVERIFY(!t.child<QLabel>(u"previewEmpty"_qs)->isVisible());

    refreshed.clear();
    QVERIFY(t.drop(t.dataZone(), u"图片.xlsx"_qs,
                   readWhole(QStringLiteral(ORVANE_TEST_DATA "/xlsx/cellpic_wps.xlsx"))));
    QVERIFY(mark->isVisible());
    QVERIFY(refreshed.wait(30000));
    QCOMPARE(view->pageCount(), 8);
    QCOMPARE(countOf(documentXml(t.page.previewDocument()), "报名表"), 8);
}

// The preview's pool work leaves MinGW's runtime able to hang in the process exit
// after every test has run (libstdc++'s static destructor waiting on winpthread's
// key lock, under ExitProcess); this main ends the process as the program does,
// with the test's own exit code.
ORVANE_POOL_TEST_MAIN(TestWordTemplateGeneratorPage)
#include "test_word_template_generator_page.moc"
