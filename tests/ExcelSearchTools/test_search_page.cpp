#include "ExcelSearchTools/SearchPage.h"
#include "shell/PageContext.h"
#include "support/FakeHost.h"
#include "table/PastedTableModel.h"
#include "widgets/KeyColumnBox.h"
#include "widgets/PagedTable.h"
#include "widgets/PasteDialog.h"
#include "widgets/PastedTableWorkspace.h"
#include "widgets/QueryBox.h"
#include "widgets/TablePager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTest>

namespace {

// Texts of one column over the rows the table shows (all pages).
QStringList shownTexts(const PastedTableWorkspace& workspace, const QString& column)
{
    QStringList out;
    for (int row : workspace.shownRows())
        out.append(workspace.table().rows[row].text(column));
    return out;
}

// The cells of the current page, row by row, as the view shows them.
QList<QStringList> pageCells(const PagedTable& table)
{
    QList<QStringList> out;
    const PastedTableModel* model = table.model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model->columnCount(); ++c)
            row.append(model->index(r, c).data().toString());
        out.append(row);
    }
    return out;
}

QString numberedNames(int count)
{
    QString text = QStringLiteral("姓名\n");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("人%1\n").arg(i);
    return text;
}

} // namespace

class TestSearchPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageFlow();
    void keyColumnBeforePaste();
    void emptyKeyColumnGoesBackToDefault();
    void pasteDialog();
    void keyboardPaste();
    void columns_data();
    void columns();
    void pager_data();
    void pager();
    void pagerSizesConfigurable();
    void ownColumnWidgetsOnlyForThePage();

private:
    void leaveKeyColumnBox(const QString& text);

    FakeHost* m_host = nullptr;
    RecordingFeedback* m_feedback = nullptr;
    SearchPage* m_page = nullptr;
    PastedTableWorkspace* m_ws = nullptr;
};

void TestSearchPage::init()
{
    m_host = new FakeHost;
    m_feedback = new RecordingFeedback;
    PageContext context;
    context.host = m_host;
    context.feedback = m_feedback;
    m_page = new SearchPage(context);
    m_ws = m_page->workspace();
    m_page->resize(900, 600);
    m_page->show();
    QApplication::setActiveWindow(m_page);
    QVERIFY(QTest::qWaitForWindowActive(m_page));
}

void TestSearchPage::cleanup()
{
    delete m_page;
    delete m_feedback;
    delete m_host;
}

void TestSearchPage::leaveKeyColumnBox(const QString& text)
{
    KeyColumnBox* box = m_ws->keyColumnBox();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->setText(text);
    m_ws->queryBox()->setFocus();
    QTRY_VERIFY(!box->hasFocus());
}

void TestSearchPage::pageFlow()
{
    // Paste through the dialog.
    QTest::mouseClick(m_ws->pasteButton(), Qt::LeftButton);
    PasteDialog* dialog = m_ws->pasteDialog();
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    dialog->setText(u"姓名\t学号\n张三\tA01\n赵四\tB02\n李四\tC03\n张三丰\tD04\n"_qs);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(m_ws->pagedTable()->columns(), (QStringList{u"姓名"_qs, u"学号"_qs}));
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs).size(), 4);

    // Typing filters and suggests the matching rows' names, in paste order.
    QueryBox* query = m_ws->queryBox();
    query->setFocus();
    QTest::keyClicks(query, u"zs"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), (QStringList{u"张三"_qs, u"赵四"_qs, u"张三丰"_qs}));
    QCOMPARE(query->suggestions(), (QStringList{u"张三"_qs, u"赵四"_qs, u"张三丰"_qs}));
    QAbstractItemView* popup = query->suggestionPopup();
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->model()->rowCount(), 3);
    QCOMPARE(popup->currentIndex().row(), 0);

    QTest::keyClicks(query, u"h"_qs); // zsh matches nothing
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), QStringList());
    QVERIFY(m_ws->pagedTable()->showsEmptyText());
    QTRY_VERIFY(!popup->isVisible());
    QTest::keyClick(query, Qt::Key_Backspace);
    QTRY_VERIFY(popup->isVisible());

    // Enter picks the highlighted first suggestion; 张三 also finds 张三丰.
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(query->text(), u"张三"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), (QStringList{u"张三"_qs, u"张三丰"_qs}));

    query->setText(u"zhao"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), QStringList{u"赵四"_qs});
    query->clear();

    // A new text left with 取消 changes nothing ...
    QTest::mouseClick(m_ws->pasteButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->text(), u"姓名\t学号\n张三\tA01\n赵四\tB02\n李四\tC03\n张三丰\tD04\n"_qs);
    dialog->setText(u"姓名\t学号\n王五\tE05\n"_qs);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs).size(), 4);

    // ... until the key column box is left: the box's text is parsed again.
    leaveKeyColumnBox(u"学号"_qs);
    QCOMPARE(m_ws->keyColumn(), u"学号"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), QStringList{u"王五"_qs});
    query->setText(u"E0"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), QStringList{u"王五"_qs});
    query->setText(u"ww"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), QStringList());
    QCOMPARE(m_feedback->toasts.size(), 0);
}

void TestSearchPage::keyColumnBeforePaste()
{
    leaveKeyColumnBox(u"学号"_qs);
    QCOMPARE(m_ws->table().titles, QStringList());
    QCOMPARE(m_ws->table().rows.size(), 0);
    QCOMPARE(m_ws->pagedTable()->columns(), QStringList());
    QVERIFY(m_ws->pagedTable()->showsEmptyText());
}

void TestSearchPage::emptyKeyColumnGoesBackToDefault()
{
    m_ws->pasteDialog()->setText(u" 姓名\t姓名\n甲\t张三"_qs);
    leaveKeyColumnBox(u" 姓名"_qs); // not trimmed: the first column
    QCOMPARE(m_ws->keyColumn(), u" 姓名"_qs);
    m_ws->queryBox()->setText(u"jia"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), QStringList{u"张三"_qs});
    leaveKeyColumnBox(QString());
    QCOMPARE(m_ws->keyColumn(), u"姓名"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), QStringList());
    m_ws->queryBox()->setText(u"zhangsan"_qs);
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), QStringList{u"张三"_qs});
}

void TestSearchPage::pasteDialog()
{
    PasteDialog* dialog = m_ws->pasteDialog();
    QCOMPARE(dialog->windowTitle(), u"放入表格数据"_qs);
    QCOMPARE(dialog->textBox()->placeholderText(),
             u"直接将Excel表格内的数据框选后复制粘贴进此文本框（注意第一行必须是列标题）"_qs);
    QCOMPARE(dialog->okButton()->text(), u"确定"_qs);
    QCOMPARE(dialog->cancelButton()->text(), u"取消"_qs);
    QCOMPARE(m_ws->queryBox()->placeholderText(), u"输入并查找"_qs);
    QCOMPARE(m_ws->queryBox()->width(), 300);
    QCOMPARE(m_ws->keyColumnBox()->placeholderText(), u"查找项"_qs);
    QVERIFY(m_ws->pasteButton()->property("primary").toBool()); // the primary look
    // Seven lines high: the seventh line shows whole, the eighth does not.
    dialog->setText(u"姓名Ag\n张三\n李四\n王五\n赵六\n钱七\n孙八\n周九\n吴十"_qs);
    dialog->show();
    QTRY_VERIFY(dialog->isVisible());
    const int viewport = dialog->textBox()->viewport()->height();
    QTextCursor cursor(dialog->textBox()->document()->findBlockByNumber(6));
    QVERIFY(dialog->textBox()->cursorRect(cursor).bottom() <= viewport);
    cursor = QTextCursor(dialog->textBox()->document()->findBlockByNumber(7));
    QVERIFY(dialog->textBox()->cursorRect(cursor).bottom() > viewport);
    dialog->reject();
    // Every text box has the shared right-click menu instead of the built-in one.
    QCOMPARE(dialog->textBox()->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(m_ws->queryBox()->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(m_ws->keyColumnBox()->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestSearchPage::keyboardPaste()
{
    // Ctrl+V in the box gives the text a plain text box would get, one undo
    // step, and the rows of the paste.
    const QString copied = u"姓名\t学号\r\n张三\tA01\r\n\"李\n四\"\tB02\r\n王五\r"_qs;
    QApplication::clipboard()->setText(copied);
    QPlainTextEdit reference;
    reference.paste();

    PasteDialog* dialog = m_ws->pasteDialog();
    dialog->show();
    QTRY_VERIFY(dialog->isVisible());
    QPlainTextEdit* box = dialog->textBox();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), reference.toPlainText());
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), QString());
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(shownTexts(*m_ws, u"姓名"_qs), (QStringList{u"张三"_qs, u"李\n四"_qs, u"王五"_qs}));
}

void TestSearchPage::columns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QList<QStringList>>("cells");

    QTest::newRow("titles, blank for absent")
        << u"姓名\t学号\t班级\n张三\t1\n李四\t2\t二班"_qs << QString()
        << QStringList{u"姓名"_qs, u"学号"_qs, u"班级"_qs}
        << QList<QStringList>{{u"张三"_qs, u"1"_qs, QString()}, {u"李四"_qs, u"2"_qs, u"二班"_qs}};
    QTest::newRow("own column appended")
        << u"姓名\n张三"_qs << u"备注"_qs << QStringList{u"姓名"_qs, u"备注"_qs}
        << QList<QStringList>{{u"张三"_qs, QString()}};
    QTest::newRow("own column is a title")
        << u"备注\t姓名\n旧\t张三"_qs << u"备注"_qs << QStringList{u"备注"_qs, u"姓名"_qs}
        << QList<QStringList>{{u"旧"_qs, u"张三"_qs}};
    QTest::newRow("关键词 title shows keywords")
        << u"姓名\t关键词\n张三\t旧"_qs << QString() << QStringList{u"姓名"_qs, u"关键词"_qs}
        << QList<QStringList>{{u"张三"_qs, u"张三|zhangsan|zs"_qs}};
    QTest::newRow("empty paste, own column only")
        << QString() << u"选择"_qs << QStringList{u"选择"_qs} << QList<QStringList>{};
    QTest::newRow("empty title") << u"\t姓名\nx\t张三"_qs << QString() << QStringList{QString(), u"姓名"_qs}
                                 << QList<QStringList>{{u"x"_qs, u"张三"_qs}};
}

void TestSearchPage::columns()
{
    QFETCH(QString, text);
    QFETCH(QString, own);
    QFETCH(QStringList, columns);
    QFETCH(QList<QStringList>, cells);

    m_ws->setOwnColumn(own);
    m_ws->pasteDialog()->setText(text);
    m_ws->pasteDialog()->accept();
    QCOMPARE(m_ws->pagedTable()->columns(), columns);
    QCOMPARE(pageCells(*m_ws->pagedTable()), cells);
    QCOMPARE(m_ws->pagedTable()->showsEmptyText(), cells.isEmpty());
    for (int c = 0; c < columns.size(); ++c)
        QCOMPARE(m_ws->pagedTable()->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                 columns[c]);
}

void TestSearchPage::pager_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("chooser");
    QTest::addColumn<int>("pages");

    QTest::newRow("none") << 0 << false << 1;
    QTest::newRow("one page") << 10 << false << 1;
    QTest::newRow("two pages") << 11 << false << 2;
    QTest::newRow("50: no chooser") << 50 << false << 5;
    QTest::newRow("51: chooser") << 51 << true << 6;
}

void TestSearchPage::pager()
{
    QFETCH(int, rows);
    QFETCH(bool, chooser);
    QFETCH(int, pages);

    m_ws->pasteDialog()->setText(numberedNames(rows));
    m_ws->pasteDialog()->accept();
    TablePager* pager = m_ws->pagedTable()->pager();
    QCOMPARE(pager->total(), rows);
    QCOMPARE(pager->sizeChooserVisible(), chooser);
    QCOMPARE(pager->pageCount(), pages);
    QCOMPARE(m_ws->pagedTable()->model()->rowCount(), std::min(rows, 10));

    // The last page holds the rest; only it is in the model.
    pager->setPage(pages - 1);
    const int last = rows - (pages - 1) * 10;
    QCOMPARE(m_ws->pagedTable()->model()->rowCount(), last);
    if (last > 0) {
        QCOMPARE(m_ws->pagedTable()->model()->index(0, 0).data().toString(),
                 QStringLiteral("人%1").arg((pages - 1) * 10));
    }
}

void TestSearchPage::pagerSizesConfigurable()
{
    TablePager pager;
    QCOMPARE(pager.pageSizes(), (QList<int>{10, 20, 50, 100}));
    pager.setPageSizes({5, 10, 20, 50, 100}, 5);
    pager.setTotal(12);
    QCOMPARE(pager.pageSize(), 5);
    QCOMPARE(pager.pageCount(), 3);
    pager.setPage(2);
    QCOMPARE(pager.shownCount(), 2);
    pager.setPageSize(10);
    QCOMPARE(pager.page(), 1); // keeps row 10 in view
    QCOMPARE(pager.shownCount(), 2);
    pager.setPage(7);
    QCOMPARE(pager.page(), 1);
}

void TestSearchPage::ownColumnWidgetsOnlyForThePage()
{
    QList<int> built;
    m_ws->setOwnColumn(u"选择"_qs, [&built](int tableRow, QWidget* parent) {
        built.append(tableRow);
        return new QCheckBox(parent);
    });
    m_ws->pasteDialog()->setText(numberedNames(1000));
    m_ws->pasteDialog()->accept();
    QCOMPARE(built, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QVERIFY(m_ws->pagedTable()->cellWidget(3) != nullptr);
    QVERIFY(m_ws->pagedTable()->cellWidget(10) == nullptr);
    QCOMPARE(m_ws->pagedTable()->model()->index(0, 1).data().toString(), QString());

    built.clear();
    m_ws->pagedTable()->pager()->setPageSize(20);
    m_ws->pagedTable()->pager()->setPage(2);
    QCOMPARE(m_ws->pagedTable()->pageRows().first(), 40);
    QCOMPARE(built.size(), 40); // one page of 20, then the next
    QVERIFY(m_ws->pagedTable()->cellWidget(45) != nullptr);
}

QTEST_MAIN(TestSearchPage)
#include "test_search_page.moc"
