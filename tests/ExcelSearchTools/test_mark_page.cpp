#include "ExcelSearchTools/MarkPage.h"
#include "PageTestSupport.h"
#include "shell/PageContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace pagetest;

class TestMarkPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pastedMarks_data();
    void pastedMarks();
    void tickingSetsTheRow();
    void noticesWhenSwitchedOn();
    void noticeCapOfThree();
    void marksSurviveFiltering();
    void exportWritesYesNo();
    void exportRoundTrip();
    void keyColumnChangeKeepsMarks();
    void tickRightAfterTheKeyBox_data();
    void tickRightAfterTheKeyBox();
    void spaceTicksTheFocusedRow();
    void tabLeavesTheTable();

private:
    void click(int tableRow);
    bool ticked(int tableRow) const;
    QByteArray exportNow();

    FakeHost* m_host = nullptr;
    RecordingFeedback* m_feedback = nullptr;
    MarkPage* m_page = nullptr;
    PastedTableWorkspace* m_ws = nullptr;
};

void TestMarkPage::init()
{
    QVERIFY(pagetest::openPage(m_host, m_feedback, m_page, m_ws));
}

void TestMarkPage::cleanup()
{
    pagetest::closePage(m_host, m_feedback, m_page);
}

// Clicks the 选择 cell of a row.
void TestMarkPage::click(int tableRow)
{
    QVERIFY2(clickOwnCell(m_ws, tableRow), qPrintable(QStringLiteral("row %1 not in view").arg(tableRow)));
}

bool TestMarkPage::ticked(int tableRow) const
{
    return m_ws->table().rows[tableRow].value(u"选择"_qs).toBool();
}

QByteArray TestMarkPage::exportNow()
{
    return pagetest::exportThrough(m_host, m_page->exportButton(), QStringLiteral("marks.xlsx"));
}

void TestMarkPage::pastedMarks_data()
{
    QTest::addColumn<QString>("paste");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QList<bool>>("ticked");

    QTest::newRow("pasted 选择 column serves")
        << u"姓名\t选择\n张三\t是\n李四\t否\n王五\t 是\n赵六\tY\n钱七\n孙八\t\n"_qs
        << QStringList{u"姓名"_qs, u"选择"_qs} << QList<bool>{true, false, false, false, false, false};
    QTest::newRow("no 选择 column: one is added, nothing ticked")
        << u"姓名\t学号\n张三\t1\n李四\t2\n"_qs << QStringList{u"姓名"_qs, u"学号"_qs, u"选择"_qs}
        << QList<bool>{false, false};
    QTest::newRow("选择 in the middle") << u"选择\t姓名\n是\t张三\n否\t李四\n"_qs
                                        << QStringList{u"选择"_qs, u"姓名"_qs} << QList<bool>{true, false};
}

void TestMarkPage::pastedMarks()
{
    QFETCH(QString, paste);
    QFETCH(QStringList, columns);
    QFETCH(QList<bool>, ticked);

    pagetest::paste(m_ws, paste);
    QCOMPARE(m_ws->pagedTable()->columns(), columns);
    QList<bool> rowMarks;
    for (int r = 0; r < m_ws->table().rows.size(); ++r) {
        rowMarks.append(this->ticked(r));
        QVERIFY(m_ws->pagedTable()->cellRect(r).isValid()); // its cell is on the page
    }
    QCOMPARE(rowMarks, ticked);
    // Cells are painted: no widget stands in the column.
    QCOMPARE(m_ws->pagedTable()->cellWidget(0), nullptr);
}

void TestMarkPage::tickingSetsTheRow()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n"_qs);
    QVERIFY(!m_page->feedbackSwitch()->isChecked()); // off at first
    click(1);
    QCOMPARE(ticked(1), true);
    QCOMPARE(ticked(0), false);
    click(1);
    QCOMPARE(ticked(1), false);
    QCOMPARE(m_feedback->notices.size(), 0); // the switch is off
}

void TestMarkPage::noticesWhenSwitchedOn()
{
    pagetest::paste(m_ws, u"学号\t姓名\n1\t张三\n2\n"_qs);
    m_page->feedbackSwitch()->click();
    click(0);
    click(0);
    click(1); // a row without a key value
    QCOMPARE(m_feedback->notices.size(), 3);
    QCOMPARE(m_feedback->notices[0].message, u"姓名:张三"_qs);
    QCOMPARE(m_feedback->notices[0].description, u"当前标记为：是"_qs);
    QCOMPARE(m_feedback->notices[0].seconds, 3);
    QCOMPARE(m_feedback->notices[1].description, u"当前标记为：否"_qs);
    QCOMPARE(m_feedback->notices[2].message, u"姓名:"_qs);
    QCOMPARE(m_feedback->notices[2].description, u"当前标记为：是"_qs);
}

void TestMarkPage::noticeCapOfThree()
{
    pagetest::paste(m_ws, u"姓名\n甲\n乙\n丙\n丁\n"_qs);
    m_page->feedbackSwitch()->setChecked(true);
    for (int r = 0; r < 4; ++r)
        click(r);
    QCOMPARE(m_feedback->notices.size(), 4);
    QCOMPARE(m_feedback->shownNotices.size(), 3);
    QCOMPARE(m_feedback->shownNotices[0].message, u"姓名:乙"_qs);
    QCOMPARE(m_feedback->shownNotices[2].message, u"姓名:丁"_qs);
}

void TestMarkPage::marksSurviveFiltering()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n王五\n"_qs);
    setQuery(m_ws, u"ls"_qs);
    QCOMPARE(m_ws->shownRows(), QList<int>{1});
    click(1);
    setQuery(m_ws, QString());
    QCOMPARE(m_ws->shownRows(), (QList<int>{0, 1, 2}));
    QVERIFY(ticked(1));
    QVERIFY(!ticked(0));
}

void TestMarkPage::exportWritesYesNo()
{
    pagetest::paste(m_ws, u"姓名\t学号\n张三\t1\n李四\t2\n王五\n"_qs);
    setQuery(m_ws, u"zs"_qs); // the export ignores the query
    QByteArray bytes = exportNow();
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(m_host->saveRequests.last().defaultPath, u"表格标记.xlsx"_qs);
    ReadBack read = readExport(bytes);
    QCOMPARE(read.error, QString());
    // No row ticked: the column is there all the same, all 否.
    QCOMPARE(read.cells,
             (QStringList{cell(u"A1"_qs, 's', u"姓名"_qs), cell(u"B1"_qs, 's', u"学号"_qs),
                          cell(u"C1"_qs, 's', u"选择"_qs), cell(u"A2"_qs, 's', u"张三"_qs),
                          cell(u"B2"_qs, 's', u"1"_qs), cell(u"C2"_qs, 's', u"否"_qs),
                          cell(u"A3"_qs, 's', u"李四"_qs), cell(u"B3"_qs, 's', u"2"_qs),
                          cell(u"C3"_qs, 's', u"否"_qs), cell(u"A4"_qs, 's', u"王五"_qs),
                          cell(u"C4"_qs, 's', u"否"_qs)}));
    // The table keeps its yes/no marks; the export converted a copy.
    QCOMPARE(m_ws->table().rows[0].value(u"选择"_qs).metaType().id(), int(QMetaType::Bool));
}

void TestMarkPage::exportRoundTrip()
{
    pagetest::paste(m_ws, u"姓名\t选择\n张三\t是\n李四\tY\n王五\t否\n赵六\t否\n"_qs);
    click(3);
    click(0); // unticks 张三
    const ReadBack read = readExport(exportNow());
    QCOMPARE(read.error, QString());
    QVERIFY(read.cells.contains(cell(u"B3"_qs, 's', u"否"_qs))); // Y went out as 否

    // Pasting the exported sheet back ticks exactly the same rows.
    pagetest::paste(m_ws, read.pasteText);
    QList<bool> marks;
    for (int r = 0; r < m_ws->table().rows.size(); ++r)
        marks.append(ticked(r));
    QCOMPARE(marks, (QList<bool>{false, false, false, true}));
    QCOMPARE(columnTexts(m_ws, u"姓名"_qs), (QStringList{u"张三"_qs, u"李四"_qs, u"王五"_qs, u"赵六"_qs}));
}

void TestMarkPage::keyColumnChangeKeepsMarks()
{
    pagetest::paste(m_ws, u"姓名\t学号\n张三\tA1\n李四\tB2\n"_qs);
    click(1);
    m_ws->keyColumnBox()->setFocus();
    m_ws->keyColumnBox()->setText(u"学号"_qs);
    m_ws->queryBox()->setFocus();
    QTRY_COMPARE(m_ws->keyColumn(), u"学号"_qs);
    QCOMPARE(m_ws->table().rows[1].keyword(), u"B2|B2|B2"_qs);
    QVERIFY(m_ws->table().rows[1].value(u"选择"_qs).toBool());
    m_page->feedbackSwitch()->setChecked(true);
    click(0);
    QCOMPARE(m_feedback->notices.last().message, u"学号:A1"_qs);
}

void TestMarkPage::tickRightAfterTheKeyBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("keyColumn");
    QTest::newRow("nothing typed") << QString() << u"姓名"_qs;
    QTest::newRow("the same key column") << u"姓名"_qs << u"姓名"_qs;
    QTest::newRow("another key column, same rows shown") << u"学号"_qs << u"学号"_qs;
}

void TestMarkPage::tickRightAfterTheKeyBox()
{
    // The focus goes from the key-column box straight to a 选择 cell on page 3:
    // the tick lands there and the page stays.
    QFETCH(QString, typed);
    QFETCH(QString, keyColumn);
    pagetest::paste(m_ws, numberedRows(30));
    QVERIFY(goToPage(m_ws, 2));
    typeIntoKeyBox(m_ws, typed);
    QVERIFY(m_ws->keyColumnBox()->hasFocus());

    click(25);
    QCOMPARE(m_ws->keyColumn(), keyColumn);
    QCOMPARE(m_ws->pagedTable()->pager()->page(), 2);
    QCOMPARE(m_ws->pagedTable()->pageRows().first(), 20);
    QVERIFY(ticked(25));
    QCOMPARE(QApplication::focusWidget(), m_ws->pagedTable()->view());
    QCOMPARE(currentTableRow(m_ws), 25);
}

void TestMarkPage::spaceTicksTheFocusedRow()
{
    // Keys only, once the table has the focus: Space ticks the row the focus
    // is on, whichever cell of it; Up/Down move a row, PageDown a page.
    pagetest::paste(m_ws, numberedRows(30));
    m_page->feedbackSwitch()->setChecked(true);
    m_ws->queryBox()->setFocus();
    QVERIFY(tabTo(m_ws->pagedTable()->view()));
    QCOMPARE(currentTableRow(m_ws), 0);
    QWidget* view = m_ws->pagedTable()->view();
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_PageDown);
    QCOMPARE(m_ws->pagedTable()->pager()->page(), 1);
    QCOMPARE(currentTableRow(m_ws), 10);
    QTest::keyClick(view, Qt::Key_Space);
    QList<int> tickedRows;
    for (int r = 0; r < 30; ++r)
        if (ticked(r))
            tickedRows.append(r);
    QCOMPARE(tickedRows, (QList<int>{0, 1, 10}));
    QCOMPARE(m_feedback->notices.size(), 5);
    QCOMPARE(m_feedback->notices.last().message, u"姓名:张10"_qs);
    QCOMPARE(m_feedback->notices.last().description, u"当前标记为：是"_qs);
    QTest::keyClick(view, Qt::Key_PageUp);
    QCOMPARE(m_ws->pagedTable()->pager()->page(), 0);
    QCOMPARE(currentTableRow(m_ws), 9);
}

void TestMarkPage::tabLeavesTheTable()
{
    pagetest::paste(m_ws, numberedRows(30));
    QWidget* view = m_ws->pagedTable()->view();
    m_ws->queryBox()->setFocus();
    QVERIFY(tabTo(view));
    // The arrows move inside the table: from 姓名 to 选择 beside it.
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(m_ws->pagedTable()->view()->currentIndex().column(),
             m_ws->pagedTable()->model()->ownColumnIndex());
    QTest::keyClick(view, Qt::Key_Tab);
    QWidget* after = QApplication::focusWidget();
    QVERIFY(after != view);
    QVERIFY(!view->isAncestorOf(after));
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(QApplication::focusWidget() != view);
    QCOMPARE(QApplication::focusWidget(), m_page->feedbackSwitch());
}

QTEST_MAIN(TestMarkPage)
#include "test_mark_page.moc"
