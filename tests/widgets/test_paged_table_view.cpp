#include "widgets/PagedTableView.h"
#include "widgets/TablePager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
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
    connect(m_table, &PagedTableView::pageChanged, this, &TestPagedTableView::showPage);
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
    m_model->clear();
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
    m_table->setTotalQuietly(rows);
    QCOMPARE(m_pagesShown, 0); // the owner draws the first page itself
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

QTEST_MAIN(TestPagedTableView)
#include "test_paged_table_view.moc"
