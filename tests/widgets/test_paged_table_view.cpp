#include "widgets/PagedTableView.h"
#include "widgets/TablePager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// The paged table as a person uses it: the pager's arrows and its page-size
// chooser, with "暂无数据" over an empty table.
class TestPagedTableView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyTextFollowsRows_data();
    void emptyTextFollowsRows();
    void arrowsTurnPages();
    void pageSizeChosenFromTheList();
    void pageFillAndCellWidgets();
    void rowCountKeepsOrResetsThePage_data();
    void rowCountKeepsOrResetsThePage();
    void pageKeysTurnPages();
    void tabLeavesTheTable();

private:
    // Fills the model with the rows of the current page, as an owner does.
    void showPage();
    QStringList shownTexts() const;
    QToolButton* arrow(const QString& toolTip) const;

    PagedTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    int m_rows = 0;
    int m_pagesShown = 0;
};

void TestPagedTableView::init()
{
    m_table = new PagedTableView;
    m_model = new QStandardItemModel(m_table);
    m_table->view()->setModel(m_model);
    m_rows = 0;
    m_pagesShown = 0;
    m_table->setPageFill([this](int, int) { showPage(); });
    m_table->resize(600, 500);
    m_table->show();
    QApplication::setActiveWindow(m_table);
    QVERIFY(QTest::qWaitForWindowActive(m_table));
}

void TestPagedTableView::cleanup()
{
    delete m_table;
}

void TestPagedTableView::showPage()
{
    ++m_pagesShown;
    TablePager* pager = m_table->pager();
    // The columns a test set stay.
    const int columns = std::max(1, m_model->columnCount());
    m_model->clear();
    m_model->setColumnCount(columns);
    for (int r = 0; r < pager->shownCount(); ++r)
        m_model->appendRow(new QStandardItem(QString::number(pager->first() + r + 1)));
}

QStringList TestPagedTableView::shownTexts() const
{
    QStringList texts;
    for (int r = 0; r < m_model->rowCount(); ++r)
        texts.append(m_model->item(r)->text());
    return texts;
}

QToolButton* TestPagedTableView::arrow(const QString& toolTip) const
{
    for (QToolButton* button : m_table->pager()->findChildren<QToolButton*>())
        if (button->toolTip() == toolTip)
            return button;
    return nullptr;
}

void TestPagedTableView::emptyTextFollowsRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("empty");
    QTest::newRow("none") << 0 << true;
    QTest::newRow("one") << 1 << false;
    QTest::newRow("a page and one") << 11 << false;
}

void TestPagedTableView::emptyTextFollowsRows()
{
    QFETCH(int, rows);
    QFETCH(bool, empty);
    QVERIFY(m_table->showsEmptyText());
    m_table->setRowCount(rows);
    QCOMPARE(m_pagesShown, 1); // the first page, drawn once
    QCOMPARE(shownTexts().size(), std::min(rows, 10));
    QCOMPARE(m_table->showsEmptyText(), empty);
    // Through the pager too, and back to none.
    m_table->pager()->setTotal(rows);
    QCOMPARE(m_table->showsEmptyText(), empty);
    m_table->pager()->setTotal(0);
    QVERIFY(m_table->showsEmptyText());
}

void TestPagedTableView::arrowsTurnPages()
{
    m_table->pager()->setTotal(25);
    QCOMPARE(shownTexts().size(), 10);
    QToolButton* previous = arrow(u"上一页"_qs);
    QToolButton* next = arrow(u"下一页"_qs);
    QVERIFY(previous && next);
    QVERIFY(!previous->isEnabled());

    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(shownTexts().first(), u"11"_qs);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(shownTexts(), (QStringList{u"21"_qs, u"22"_qs, u"23"_qs, u"24"_qs, u"25"_qs}));
    QVERIFY(!next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton); // disabled: stays
    QCOMPARE(m_table->pager()->page(), 2);
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(shownTexts().first(), u"11"_qs);
    QVERIFY(!m_table->showsEmptyText());
}

void TestPagedTableView::pageSizeChosenFromTheList()
{
    m_table->pager()->setTotal(120);
    QTest::mouseClick(arrow(u"下一页"_qs), Qt::LeftButton);
    QTest::mouseClick(arrow(u"下一页"_qs), Qt::LeftButton); // rows 21 to 30
    auto* chooser = m_table->pager()->findChild<QComboBox*>();
    QVERIFY(chooser);
    QTRY_VERIFY(chooser->isVisible()); // more than 50 rows

    // Open the list with a click and pick "20 条/页" with the keyboard.
    QTest::mouseClick(chooser, Qt::LeftButton);
    QAbstractItemView* list = chooser->view();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->currentIndex().data().toString(), u"10 条/页"_qs);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());

    QCOMPARE(m_table->pager()->pageSize(), 20);
    QCOMPARE(chooser->currentText(), u"20 条/页"_qs);
    // The first row shown before stays in view: rows 21 to 40.
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 20);
    QCOMPARE(texts.first(), u"21"_qs);
    QCOMPARE(texts.last(), u"40"_qs);
}

void TestPagedTableView::pageFillAndCellWidgets()
{
    // A page given by its fill and one widget column, as the file and records
    // pages use it: the view asks for each page and places the widgets.
    PagedTableView table;
    QStandardItemModel model(0, 2);
    table.view()->setModel(&model);
    QList<QPair<int, int>> asked;
    table.setPageFill([&](int first, int count) {
        asked.append({first, count});
        model.setRowCount(0);
        model.setRowCount(count);
        for (int r = 0; r < count; ++r)
            model.setItem(r, 0, new QStandardItem(QString::number(first + r)));
    });
    // Every third row has no widget.
    table.setCellWidget(1, [](int row) -> QWidget* {
        return row % 3 == 0 ? nullptr : new QPushButton(QString::number(row));
    });
    table.resize(500, 500);
    table.show();

    table.setRowCount(25);
    QCOMPARE(asked, (QList<QPair<int, int>>{{0, 10}}));
    QCOMPARE(table.rowCount(), 25);
    QCOMPARE(table.pageCount(), 3);
    auto buttonText = [&](int r) {
        auto* button = qobject_cast<QPushButton*>(table.view()->indexWidget(model.index(r, 1)));
        return button ? button->text() : QString();
    };
    QCOMPARE(buttonText(1), u"1"_qs);
    QCOMPARE(buttonText(3), QString());

    table.setPage(2);
    QCOMPARE(asked.last(), (QPair<int, int>{20, 5}));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.item(0)->text(), u"20"_qs);
    QCOMPARE(buttonText(0), u"20"_qs);
    QCOMPARE(buttonText(1), QString()); // row 21
    QCOMPARE(buttonText(3), u"23"_qs);
    QCOMPARE(buttonText(4), QString()); // row 24
    // A widget's row is as tall as the widget.
    QVERIFY(table.view()->rowHeight(0) >= table.view()->indexWidget(model.index(0, 1))->sizeHint().height());

    // Without the factory the next page has no widgets.
    table.setCellWidget(1, {});
    table.setPage(1);
    QCOMPARE(model.item(0)->text(), u"10"_qs);
    QCOMPARE(table.view()->indexWidget(model.index(1, 1)), nullptr);
}

void TestPagedTableView::rowCountKeepsOrResetsThePage_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("firstShown");
    // From page 3 of 25 rows (rows 21 to 25).
    QTest::newRow("kept, page still there") << 21 << true << 2 << u"21"_qs;
    QTest::newRow("kept, page gone") << 20 << true << 1 << u"11"_qs;
    QTest::newRow("kept, all gone") << 0 << true << 0 << QString();
    QTest::newRow("first page") << 30 << false << 0 << u"1"_qs;
}

void TestPagedTableView::rowCountKeepsOrResetsThePage()
{
    QFETCH(int, rows);
    QFETCH(bool, kept);
    QFETCH(int, page);
    QFETCH(QString, firstShown);
    m_table->setRowCount(25);
    m_table->setPage(2);
    QCOMPARE(shownTexts().first(), u"21"_qs);
    const int drawn = m_pagesShown;
    m_table->setRowCount(rows,
                         kept ? PagedTableView::PageAfterCount::Kept : PagedTableView::PageAfterCount::First);
    QCOMPARE(m_pagesShown, drawn + 1); // drawn once
    QCOMPARE(m_table->page(), page);
    QCOMPARE(shownTexts().value(0), firstShown);
    QCOMPARE(m_table->showsEmptyText(), rows == 0);
}

void TestPagedTableView::pageKeysTurnPages()
{
    m_model->setColumnCount(2);
    m_table->setRowCount(25);
    QTableView* view = m_table->view();
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    view->setCurrentIndex(m_model->index(3, 1));

    struct Step {
        Qt::Key key;
        int page;
        int row;
    };
    // On, on, on at the last page (to its last row), back, back, back at the
    // first page (to its first row); the column stays.
    const QList<Step> steps{{Qt::Key_PageDown, 1, 0}, {Qt::Key_PageDown, 2, 0}, {Qt::Key_PageDown, 2, 4},
                            {Qt::Key_PageUp, 1, 9},   {Qt::Key_PageUp, 0, 9},   {Qt::Key_PageUp, 0, 0}};
    for (const Step& step : steps) {
        QTest::keyClick(view, step.key);
        QCOMPARE(m_table->page(), step.page);
        QCOMPARE(view->currentIndex().row(), step.row);
        QCOMPARE(view->currentIndex().column(), 1);
    }
    QCOMPARE(shownTexts().first(), u"1"_qs);
}

void TestPagedTableView::tabLeavesTheTable()
{
    auto* after = new QLineEdit(m_table);
    after->move(0, 0);
    after->show();
    m_model->setColumnCount(3);
    m_table->setRowCount(5);
    QTableView* view = m_table->view();
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    view->setCurrentIndex(m_model->index(0, 0));
    QTest::keyClick(view, Qt::Key_Right); // arrows move inside
    QCOMPARE(view->currentIndex().column(), 1);
    QTest::keyClick(view, Qt::Key_Tab);
    QTRY_VERIFY(!view->hasFocus());
    QCOMPARE(view->currentIndex().column(), 1);
}

QTEST_MAIN(TestPagedTableView)
#include "test_paged_table_view.moc"
