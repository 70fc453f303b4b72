// The page "表格模板生成" driven as a user would: paste through the dialog,
// drop template workbooks on the zone, read the count line, open and close the
// preview, save through the (fake) save dialog.

#include "../ExcelFileTools/DropSupport.h"
#include "DamagedArchive.h"
#include "FakeHost.h"
#include "TemplateGenerators/ExcelTemplateGeneratorPage.h"
#include "TemplateGenerators/GridView.h"
#include "TemplateGenerators/SheetTabStrip.h"
#include "TemplateGenerators/WorkbookGridDialog.h"
#include "TestData.h"
#include "package/Zip.h"
#include "shell/ShellResources.h"
#include "widgets/FileDropZone.h"
#include "widgets/PagedTable.h"
#include "widgets/PasteDialog.h"
#include "widgets/TablePager.h"
#include "xlsx/Workbook.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray sampleEntry(const QString& name)
{
    const QByteArray zip = readFile(
        QStringLiteral(ORVANE_TEST_DATA "/../../resources/files/表格模板生成_示例文件.zip"));
    ooxml::ZipReader reader;
    QString error;
    if (!reader.open(zip, &error))
        return {};
    return reader.read(reader.indexOf(name), &error).value_or(QByteArray());
}

QStringList sheetsOf(const QByteArray& xlsx)
{
    ooxml::Workbook wb;
    QString error;
    if (!wb.load(xlsx, &error))
        return {u"not a workbook: "_qs + error};
    return wb.sheetNames();
}

QPushButton* button(QWidget* page, const QString& text)
{
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

struct Fixture {
    FakeHost host;
    RecordingFeedback feedback;
    std::unique_ptr<ExcelTemplateGeneratorPage> page;
    QString templatePath;

    Fixture()
    {
        page = std::make_unique<ExcelTemplateGeneratorPage>(PageContext{&host, &feedback, nullptr, nullptr});
        page->resize(900, 700);
        page->show();
        host.putFile(u"表格模板.xlsx"_qs, sampleEntry(u"表格模板.xlsx"_qs));
        templatePath = host.path(u"表格模板.xlsx"_qs);
    }

    // Through the dialog: the button opens it, the text goes in, "确定" closes it.
    bool paste(const QString& text)
    {
        QTest::mouseClick(button(page.get(), u"放入表格数据"_qs), Qt::LeftButton);
        auto* dialog = page->findChild<PasteDialog*>();
        if (!dialog || !dialog->isVisible())
            return false;
        dialog->textBox()->setPlainText(text);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        return !dialog->isVisible();
    }

    bool drop(const QStringList& files)
    {
        QSignalSpy done(page.get(), &ExcelTemplateGeneratorPage::generationFinished);
        dropFiles(page->findChild<FileDropZone*>(), files);
        if (!page->busy())
            return true; // nothing was taken
        return QTest::qWaitFor([&] { return !page->busy(); }, 30000);
    }

    bool waitIdle()
    {
        return QTest::qWaitFor([&] { return !page->busy(); }, 30000);
    }

    QString countLine() const
    {
        auto* label = page->findChild<QLabel*>(u"countLine"_qs);
        return label && label->isVisible() ? label->text() : QString();
    }
};

} // namespace

class TestExcelTemplatePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initShellResources(); }

    void controls()
    {
        Fixture f;
        auto* zone = f.page->findChild<FileDropZone*>();
        QCOMPARE(zone->options().caption, u"点击或拖拽文件"_qs);
        QVERIFY(zone->options().multiple);
        QVERIFY(button(f.page.get(), u"下载示例文件"_qs));
        QVERIFY(button(f.page.get(), u"预览"_qs)->isEnabled());
        QVERIFY(!button(f.page.get(), u"下载"_qs)->isEnabled());
        QStringList boxes;
        for (QCheckBox* b : f.page->findChildren<QCheckBox*>())
            boxes << b->text() + (b->isChecked() ? u"+"_qs : u"-"_qs);
        QCOMPARE(boxes,
                 (QStringList{u"统一长宽+"_qs, u"统一打印范围+"_qs, u"隐藏未改动表+"_qs, u"查看数据表-"_qs}));
        QVERIFY(f.countLine().isEmpty());
        auto* table = f.page->findChild<PagedTable*>();
        QVERIFY(!table->isVisible());
        QCOMPARE(table->pager()->pageSizes(), (QList<int>{5, 10, 20, 50, 100}));
        QCOMPARE(table->pager()->pageSize(), 5);
    }

    void pasteDropPreviewSave()
    {
        Fixture f;
        QVERIFY(f.paste(QString::fromUtf8(sampleEntry(u"表格文本数据.txt"_qs))));
        QCOMPARE(f.page->data().rows.size(), 9);
        // The data table shows with its switch, 5 rows a page.
        QTest::mouseClick(f.page->findChildren<QCheckBox*>().last(), Qt::LeftButton);
        auto* table = f.page->findChild<PagedTable*>();
        QVERIFY(table->isVisible());
        QCOMPARE(table->pageRows().size(), 5);

        QVERIFY(f.drop({f.templatePath}));
        QCOMPARE(f.page->changedCount(), 9);
        QCOMPARE(f.countLine(), u"共有 <b style=\"color:#11b4a0\">9</b> 张表被变动！"_qs);
        QVERIFY(f.page->findChild<QLabel*>(u"doneMark"_qs)->isVisible());
        QVERIFY(button(f.page.get(), u"下载"_qs)->isEnabled());
        const QStringList sheets = sheetsOf(*f.page->output());
        QCOMPARE(sheets.size(), 10);
        QCOMPARE(sheets.first(), u"表格模板"_qs);
        QCOMPARE(sheets.at(1), u"林晓雯"_qs);
        QCOMPARE(f.feedback.toastTexts(), QStringList());

        // Preview: opens over the window with every sheet as a tab.
        QTest::mouseClick(button(f.page.get(), u"预览"_qs), Qt::LeftButton);
        WorkbookGridDialog* preview = f.page->preview();
        QVERIFY(preview && preview->isOpen());
        QVERIFY(QTest::qWaitFor(
            [&] { return preview->grid()->sheetCount() == 10 && !preview->grid()->loading(); }, 20000));
        QCOMPARE(preview->grid()->tabs()->tabText(1), u"林晓雯"_qs);
        QCOMPARE(preview->panel()->geometry(), preview->rect().adjusted(40, 40, -40, -40));
        // A click on a tab shows that sheet.
        SheetTabStrip* tabs = preview->grid()->tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QCOMPARE(preview->grid()->currentSheet(), 2);
        // The sheet is converted on the pool and shows when it is ready.
        QTRY_COMPARE(preview->grid()->model()->index(1, 2).data().toString(), u"周建国"_qs);
        QCOMPARE(preview->grid()->view()->columnSpan(0, 0), 15);
        // Esc closes it; a click outside the panel closes it too.
        QTest::keyClick(preview->grid()->view(), Qt::Key_Escape);
        QVERIFY(!preview->isOpen());
        QTest::mouseClick(button(f.page.get(), u"预览"_qs), Qt::LeftButton);
        QVERIFY(preview->isOpen());
        QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!preview->isOpen());
        QTest::mouseClick(button(f.page.get(), u"预览"_qs), Qt::LeftButton);
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        QVERIFY(!preview->isOpen());

        // Save: the dialog's default name and filter, then the bytes on disk.
        f.host.saveAnswers = {f.host.path(u"out/结果.xlsx"_qs)};
        QDir().mkpath(f.host.path(u"out"_qs));
        QSignalSpy saved(f.page.get(), &ExcelTemplateGeneratorPage::saveFinished);
        QTest::mouseClick(button(f.page.get(), u"下载"_qs), Qt::LeftButton);
        QVERIFY(saved.wait(10000) || saved.size() > 0);
        QCOMPARE(f.host.saveRequests.size(), 1);
        QCOMPARE(f.host.saveRequests[0].defaultPath, u"表格模板生成.xlsx"_qs);
        QCOMPARE(f.host.saveRequests[0].filters.size(), 1);
        QCOMPARE(f.host.fileBytes(u"out/结果.xlsx"_qs), *f.page->output());
    }

    void previewFollowsNewOutput()
    {
        Fixture f;
        QVERIFY(f.paste(QString::fromUtf8(sampleEntry(u"表格文本数据.txt"_qs))));
        QVERIFY(f.drop({f.templatePath}));
        QTest::mouseClick(button(f.page.get(), u"预览"_qs), Qt::LeftButton);
        GridView* grid = f.page->preview()->grid();
        QVERIFY(QTest::qWaitFor([&] { return grid->sheetCount() == 10 && !grid->loading(); }, 20000));
        QVERIFY(f.paste(u"表名\t姓名\n甲\t甲\n"_qs));
        QVERIFY(f.waitIdle());
        QCOMPARE(f.page->changedCount(), 1);
        QVERIFY(QTest::qWaitFor([&] { return grid->sheetCount() == 2 && !grid->loading(); }, 20000));
        QCOMPARE(grid->tabs()->tabText(1), u"甲"_qs);
    }

    void templateBeforeData()
    {
        Fixture f;
        QVERIFY(f.drop({f.templatePath}));
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"请先放入表格数据"_qs});
        QVERIFY(!f.page->holdsTemplate());
        QVERIFY(f.paste(u"表名\n甲\n"_qs));
        QVERIFY(!f.page->busy());
        QVERIFY(!f.page->output());
        QVERIFY(f.countLine().isEmpty());
    }

    void refusedNameKeepsOutput()
    {
        Fixture f;
        QVERIFY(f.paste(u"表名\t姓名\n甲\t甲\n"_qs));
        QVERIFY(f.drop({f.templatePath}));
        const QByteArray before = *f.page->output();
        QVERIFY(f.paste(u"表名\t姓名\na:b\t乙\n"_qs));
        QVERIFY(f.waitIdle());
        QCOMPARE(f.feedback.toastTexts(),
                 QStringList{u"生成失败：表名“a:b”含有表名中不能使用的字符 * ? : \\ / [ ]"_qs});
        QCOMPARE(*f.page->output(), before);
        QCOMPARE(f.page->changedCount(), 1);
        QVERIFY(f.page->findChild<FileDropZone*>()->isEnabled());
        // Two rows asking for one new sheet: refused as well.
        QVERIFY(f.paste(u"表名\nA\nA\n"_qs));
        QVERIFY(f.waitIdle());
        QCOMPARE(f.feedback.toastTexts().last(),
                 u"生成失败：有多行数据的表名都是“A”（表名最多取前 31 个字符），表名不能重复"_qs);
        QCOMPARE(*f.page->output(), before);
    }

    void wrongTypeAndRowsWithoutName()
    {
        Fixture f;
        QVERIFY(f.paste(u"姓名\t表名\n甲\n乙\tB\n丙\n"_qs));
        f.host.putFile(u"a.csv"_qs, "x");
        // The chooser can hand over any file: the page checks the type itself.
        f.page->takeFiles({f.host.path(u"a.csv"_qs)});
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"请放入 xlsx 格式的表格文件"_qs});
        QVERIFY(f.drop({f.templatePath}));
        QCOMPARE(f.feedback.toastTexts().last(), u"有 2 行数据没有表名，已跳过"_qs);
        QCOMPARE(sheetsOf(*f.page->output()), (QStringList{u"表格模板"_qs, u"B"_qs}));
    }

    void batchKeepsLastFile()
    {
        Fixture f;
        f.host.putFile(u"b.xlsx"_qs, readFixture(u"single_sheet.xlsx"_qs));
        QVERIFY(f.paste(u"表名\n甲\n"_qs));
        QVERIFY(f.drop({f.templatePath, f.host.path(u"b.xlsx"_qs)}));
        const QStringList sheets = sheetsOf(*f.page->output());
        QCOMPARE(sheets.size(), 2);
        QVERIFY(sheets.first() != u"表格模板"_qs); // the second file's template sheet
        // A later paste regenerates with the last file kept.
        QVERIFY(f.paste(u"表名\n乙\n"_qs));
        QVERIFY(f.waitIdle());
        QCOMPARE(sheetsOf(*f.page->output()).last(), u"乙"_qs);
        QCOMPARE(sheetsOf(*f.page->output()).first(), sheets.first());
    }

    void newestPasteWins()
    {
        Fixture f;
        QString big = u"表名\t姓名\n"_qs;
        for (int i = 0; i < 400; ++i)
            big += QStringLiteral("人%1\t人%1\n").arg(i);
        QVERIFY(f.paste(big));
        QSignalSpy finished(f.page.get(), &ExcelTemplateGeneratorPage::generationFinished);
        dropFiles(f.page->findChild<FileDropZone*>(), {f.templatePath});
        QVERIFY(f.page->busy());
        // While the zone is covered the rest of the page stays usable.
        QVERIFY(f.paste(u"表名\t姓名\n甲\t甲\n"_qs));
        QVERIFY(f.waitIdle());
        QCOMPARE(finished.size(), 2);
        QCOMPARE(f.page->changedCount(), 1);
        QCOMPARE(sheetsOf(*f.page->output()), (QStringList{u"表格模板"_qs, u"甲"_qs}));
    }

    // A template the engine refuses reads as split and merge read the same file:
    // the engine's own reason (an encrypted file, an old .xls), and a damaged
    // sheet named by its tab, not by the part inside the file.
    void refusedTemplateGivesEngineReason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("encrypted") << readFixture(u"encrypted.xlsx"_qs)
                                   << u"文件设有打开密码，请先取消密码后再试"_qs;
        QTest::newRow("xls renamed xlsx") << readFixture(u"old_format_xls.xlsx"_qs)
                                          << u"这是旧版 .xls 格式的文件，请用表格软件另存为 .xlsx 后再试"_qs;
        QTest::newRow("text with an xlsx name")
            << readFixture(u"not_a_workbook.xlsx"_qs) << u"文件不是有效的 xlsx 或 docx 文件"_qs;
        QTest::newRow("zip without a workbook") << readFixture(u"zip_without_workbook.xlsx"_qs)
                                                << u"文件结构已损坏，不是有效的 xlsx 或 docx 文件"_qs;
        QTest::newRow("damaged template sheet")
            << withDamagedEntry(sampleEntry(u"表格模板.xlsx"_qs), u"xl/worksheets/sheet1.xml"_qs)
            << u"文件已损坏，工作表“表格模板”无法读取"_qs;
    }
    void refusedTemplateGivesEngineReason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QVERIFY(!bytes.isEmpty());
        Fixture f;
        QVERIFY(f.paste(u"表名\t姓名\n甲\t甲\n"_qs));
        QVERIFY(f.drop({f.templatePath}));
        const QByteArray before = *f.page->output();
        QVERIFY(f.host.putFile(u"坏模板.xlsx"_qs, bytes));
        QVERIFY(f.drop({f.host.path(u"坏模板.xlsx"_qs)}));
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"生成失败："_qs + reason});
        QCOMPARE(*f.page->output(), before);
    }

    void switchesApplyAtNextGeneration()
    {
        Fixture f;
        QVERIFY(f.paste(u"表名\t姓名\n甲\t甲\n"_qs));
        QVERIFY(f.drop({f.templatePath}));
        const QByteArray before = *f.page->output();
        QTest::mouseClick(f.page->findChildren<QCheckBox*>().at(1), Qt::LeftButton);
        QCOMPARE(*f.page->output(), before); // nothing changes at once
        QVERIFY(!f.page->options().samePrintArea);
    }
};

QTEST_MAIN(TestExcelTemplatePage)
#include "test_excel_template_page.moc"
