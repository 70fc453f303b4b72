#include "ExcelSearchTools/VoteCell.h"
#include "ExcelSearchTools/VotePage.h"
#include "PageTestSupport.h"
#include "shell/PageContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace pagetest;

class TestVotePage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pastedCounts();
    void plusAndMinus();
    void switchOff();
    void emptiedThenPlus();
    void typing_data();
    void typing();
    void arrowKeys();
    void countsSurviveFiltering();
    void ownColumnInViewAfterPaste();
    void exportNumbers();
    void exportRoundTrip();
    void typeRightAfterTheKeyBox_data();
    void typeRightAfterTheKeyBox();
    void countByKeys();
    void editorOnlyForTheEditedRow();

private:
    // Clicks the minus or plus control of a row's cell.
    void clickMinus(int tableRow);
    void clickPlus(int tableRow);
    // Clicks a row's number box: its editor opens there and is returned.
    VoteCountBox* voteBox(int tableRow);
    QByteArray exportNow();
    QString countText(int tableRow) const;

    FakeHost* m_host = nullptr;
    RecordingFeedback* m_feedback = nullptr;
    VotePage* m_page = nullptr;
    PastedTableWorkspace* m_ws = nullptr;
};

void TestVotePage::init()
{
    QVERIFY(pagetest::openPage(m_host, m_feedback, m_page, m_ws));
}

void TestVotePage::cleanup()
{
    pagetest::closePage(m_host, m_feedback, m_page);
}

void TestVotePage::clickMinus(int tableRow)
{
    QVERIFY(clickOwnCell(m_ws, tableRow, [](const QRect& cell) { return VoteDelegate::minusRect(cell, 1); }));
}

void TestVotePage::clickPlus(int tableRow)
{
    QVERIFY(clickOwnCell(m_ws, tableRow, [](const QRect& cell) { return VoteDelegate::plusRect(cell, 1); }));
}

VoteCountBox* TestVotePage::voteBox(int tableRow)
{
    if (!clickOwnCell(m_ws, tableRow, [](const QRect& cell) { return VoteDelegate::boxRect(cell, 1); }))
        return nullptr;
    auto* box = qobject_cast<VoteCountBox*>(m_ws->pagedTable()->cellWidget(tableRow));
    return box && box->hasFocus() ? box : nullptr;
}

QString TestVotePage::countText(int tableRow) const
{
    return voteCountText(m_page->count(tableRow));
}

QByteArray TestVotePage::exportNow()
{
    return pagetest::exportThrough(m_host, m_page->exportButton(), QStringLiteral("votes.xlsx"));
}

void TestVotePage::pastedCounts()
{
    pagetest::paste(m_ws, u"姓名\t投票数\n甲\t3\n乙\t\n丙\tabc\n丁\t7.8\n戊\t3000000000\n己\t-2.5\n庚\n"_qs);
    QCOMPARE(m_ws->pagedTable()->columns(), (QStringList{u"姓名"_qs, u"投票数"_qs}));
    QStringList counts;
    QStringList boxes;
    for (int r = 0; r < m_ws->table().rows.size(); ++r) {
        counts.append(countText(r));
        VoteCountBox* box = voteBox(r);
        QVERIFY(box);
        boxes.append(box->text());
    }
    const QStringList expected{u"3"_qs, u"0"_qs, u"0"_qs, u"7"_qs, u"3000000000"_qs, u"-2"_qs, u"0"_qs};
    QCOMPARE(counts, expected);
    QCOMPARE(boxes, expected);

    // Without the column, one is added and every row counts 0.
    pagetest::paste(m_ws, u"姓名\n甲\n"_qs);
    QCOMPARE(m_ws->pagedTable()->columns(), (QStringList{u"姓名"_qs, u"投票数"_qs}));
    QCOMPARE(countText(0), u"0"_qs);
}

void TestVotePage::plusAndMinus()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n"_qs);
    QVERIFY(m_page->feedbackSwitch()->isChecked()); // on at first
    QCOMPARE(VoteDelegate::minusRect(QRect(0, 0, 200, 30), 30).width(), 32);
    clickPlus(0);
    clickPlus(0);
    clickMinus(1); // below zero
    QCOMPARE(countText(0), u"2"_qs);
    QCOMPARE(countText(1), u"-1"_qs);
    QCOMPARE(m_feedback->notices.size(), 3);
    QCOMPARE(voteBox(0)->text(), u"2"_qs);
    QCOMPARE(m_ws->pagedTable()->cellWidget(0)->width(), 120);
    QCOMPARE(voteBox(1)->text(), u"-1"_qs);
    QCOMPARE(m_feedback->notices[1].message, u"姓名:张三"_qs);
    QCOMPARE(m_feedback->notices[1].description, u"投票+1，当前票数2"_qs);
    QCOMPARE(m_feedback->notices[2].message, u"姓名:李四"_qs);
    QCOMPARE(m_feedback->notices[2].description, u"投票-1，当前票数-1"_qs);
    QCOMPARE(m_feedback->notices[2].seconds, 3);

    // A fourth notice pushes the oldest off the screen.
    clickMinus(1);
    QCOMPARE(m_feedback->shownNotices.size(), 3);
    QCOMPARE(m_feedback->shownNotices[0].description, u"投票+1，当前票数2"_qs);
}

void TestVotePage::switchOff()
{
    pagetest::paste(m_ws, u"姓名\n张三\n"_qs);
    m_page->feedbackSwitch()->click();
    clickPlus(0);
    clickMinus(0);
    clickMinus(0);
    QCOMPARE(countText(0), u"-1"_qs);
    QCOMPARE(m_feedback->notices.size(), 0);
}

void TestVotePage::emptiedThenPlus()
{
    pagetest::paste(m_ws, u"姓名\t投票数\n张三\t5\n"_qs);
    VoteCountBox* box = voteBox(0);
    QVERIFY(box);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(m_page->count(0).has_value(), false);
    QCOMPARE(m_ws->table().rows[0].contains(u"投票数"_qs), true);
    clickPlus(0);
    QCOMPARE(countText(0), u"1"_qs);
    QCOMPARE(m_feedback->notices.last().description, u"投票+1，当前票数1"_qs);
}

void TestVotePage::typing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("count"); // while typing
    QTest::addColumn<QString>("afterLeave"); // what the box shows after focus loss

    QTest::newRow("number") << u"12"_qs << u"12"_qs << u"12"_qs;
    QTest::newRow("fraction stays") << u"2.5"_qs << u"2.5"_qs << u"2.5"_qs;
    QTest::newRow("thousands separator") << u"1,000"_qs << u"1000"_qs << u"1000"_qs;
    QTest::newRow("with unit") << u"5票"_qs << u"5"_qs << u"5"_qs;
    QTest::newRow("negative") << u"-4"_qs << u"-4"_qs << u"-4"_qs;
    QTest::newRow("not a number keeps the count") << u"abc"_qs << u"7"_qs << u"7"_qs;
    QTest::newRow("a number cut short") << u"3."_qs << u"3"_qs << u"3"_qs;
}

void TestVotePage::typing()
{
    QFETCH(QString, typed);
    QFETCH(QString, count);
    QFETCH(QString, afterLeave);

    pagetest::paste(m_ws, u"姓名\t投票数\n张三\t7\n李四\t1\n"_qs);
    VoteCountBox* box = voteBox(0);
    QVERIFY(box);
    box->selectAll();
    typeText(box, typed);
    QCOMPARE(box->text(), typed);
    QCOMPARE(countText(0), count);
    QVERIFY(voteBox(1)); // the first box loses the focus
    QCOMPARE(countText(1), u"1"_qs);
    QCOMPARE(voteBox(0)->text(), afterLeave);
    QCOMPARE(m_feedback->notices.size(), 0); // typing tells nothing
}

void TestVotePage::arrowKeys()
{
    pagetest::paste(m_ws, u"姓名\t投票数\n张三\t2\n"_qs);
    VoteCountBox* box = voteBox(0);
    QVERIFY(box);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(countText(0), u"4"_qs);
    QCOMPARE(box->text(), u"4"_qs);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(countText(0), u"-1"_qs);
    QCOMPARE(m_feedback->notices.size(), 0);
}

void TestVotePage::countsSurviveFiltering()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n"_qs);
    setQuery(m_ws, u"李"_qs);
    clickPlus(1);
    setQuery(m_ws, QString());
    QCOMPARE(voteBox(1)->text(), u"1"_qs);
    QCOMPARE(voteBox(0)->text(), u"0"_qs);
}

void TestVotePage::exportNumbers()
{
    pagetest::paste(m_ws, u"姓名\t投票数\t班级\n张三\t3\t一班\n李四\t1\n王五\n"_qs);
    clickPlus(0);
    VoteCountBox* box = voteBox(1);
    QVERIFY(box);
    box->selectAll();
    typeText(box, u"2.5"_qs);
    setQuery(m_ws, u"ww"_qs);
    // The last row's count is emptied: no cell.
    box = voteBox(2);
    QVERIFY(box);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(m_page->count(2).has_value(), false);

    const ReadBack read = readExport(exportNow());
    QCOMPARE(m_host->saveRequests.last().defaultPath, u"投票统计.xlsx"_qs);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.cells,
             (QStringList{cell(u"A1"_qs, 's', u"姓名"_qs), cell(u"B1"_qs, 's', u"投票数"_qs),
                          cell(u"C1"_qs, 's', u"班级"_qs), cell(u"A2"_qs, 's', u"张三"_qs),
                          cell(u"B2"_qs, 'n', u"4"_qs), cell(u"C2"_qs, 's', u"一班"_qs),
                          cell(u"A3"_qs, 's', u"李四"_qs), cell(u"B3"_qs, 'n', u"2.5"_qs),
                          cell(u"A4"_qs, 's', u"王五"_qs)}));
}

void TestVotePage::exportRoundTrip()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n"_qs);
    clickPlus(0);
    VoteCountBox* box = voteBox(1);
    QVERIFY(box);
    box->selectAll();
    typeText(box, u"6.9"_qs);
    const ReadBack read = readExport(exportNow());
    QCOMPARE(read.error, QString());
    pagetest::paste(m_ws, read.pasteText);
    QCOMPARE(countText(0), u"1"_qs);
    QCOMPARE(countText(1), u"6"_qs); // the fraction is cut when pasted back
}

void TestVotePage::ownColumnInViewAfterPaste()
{
    // The page as wide as in a window of the starting size.
    m_page->resize(590, 500);
    QApplication::processEvents();
    QTableView* view = m_ws->pagedTable()->view();
    QHeaderView* header = view->horizontalHeader();
    // Before the paste the own column is the only one; its width must not stay
    // with the first pasted column.
    paste(m_ws, QStringLiteral("姓名\t班级\t票数\n张三\t一班\t3\n"));
    QCOMPARE(header->count(), 4);
    const int own = 3;
    QVERIFY2(header->sectionPosition(own) + header->sectionSize(own) <= view->viewport()->width() + 1,
             qPrintable(QStringLiteral("own column ends at %1 of %2")
                            .arg(header->sectionPosition(own) + header->sectionSize(own))
                            .arg(view->viewport()->width())));
    QVERIFY(header->sectionSize(own) >= 192);
    for (int c = 0; c < own; ++c)
        QVERIFY(header->sectionSize(c) >= 80 && header->sectionSize(c) <= 140);

    // A width set by hand stays while the query changes the rows shown.
    header->resizeSection(0, 133);
    setQuery(m_ws, QStringLiteral("zs"));
    QCOMPARE(header->sectionSize(0), 133);
    setQuery(m_ws, QString());
    QCOMPARE(header->sectionSize(0), 133);

    // Many columns: none narrower than 80, the own column still wide enough.
    QString titles;
    for (int c = 0; c < 12; ++c)
        titles += QStringLiteral("列%1\t").arg(c);
    paste(m_ws, titles + QStringLiteral("姓名\n"));
    for (int c = 0; c < header->count() - 1; ++c)
        QCOMPARE(header->sectionSize(c), 80);
    QVERIFY(header->sectionSize(header->count() - 1) >= 192);
}

void TestVotePage::typeRightAfterTheKeyBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing typed") << QString();
    QTest::newRow("the same key column") << u"姓名"_qs;
    QTest::newRow("another key column") << u"学号"_qs;
}

void TestVotePage::typeRightAfterTheKeyBox()
{
    // A click from the key-column box into a vote box on page 3, then digits:
    // they land in that box (its editor opens there) and the page stays.
    QFETCH(QString, typed);
    pagetest::paste(m_ws, numberedRows(30));
    QVERIFY(goToPage(m_ws, 2));
    typeIntoKeyBox(m_ws, typed);
    QVERIFY(m_ws->keyColumnBox()->hasFocus());

    const QString before = countText(22); // the caret goes after it
    QVERIFY(clickOwnCell(m_ws, 22, [](const QRect& cell) { return VoteDelegate::boxRect(cell, 1); }));
    QTest::keyClicks(QApplication::focusWidget(), u"42"_qs);
    QCOMPARE(m_ws->pagedTable()->pager()->page(), 2);
    QCOMPARE(countText(22), u"42"_qs);
    auto* box = qobject_cast<VoteCountBox*>(m_ws->pagedTable()->cellWidget(22));
    QVERIFY(box);
    QCOMPARE(box->text(), before + u"42"_qs);
    QCOMPARE(QApplication::focusWidget(), box);
}

void TestVotePage::countByKeys()
{
    // Keys only, from the query box: into the table, then +, -, digits,
    // Enter and Escape on the focused row.
    pagetest::paste(m_ws, u"姓名\t投票数\n张三\t2\n李四\t5\n王五\n"_qs);
    QWidget* view = m_ws->pagedTable()->view();
    m_ws->queryBox()->setFocus();
    QVERIFY(tabTo(view));
    QCOMPARE(currentTableRow(m_ws), 0);
    QTest::keyClick(view, Qt::Key_Plus);
    QTest::keyClick(view, Qt::Key_Plus);
    QCOMPARE(countText(0), u"4"_qs);
    QCOMPARE(m_feedback->notices.last().description, u"投票+1，当前票数4"_qs);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Minus);
    QCOMPARE(countText(1), u"4"_qs);
    QCOMPARE(m_feedback->notices.last().message, u"姓名:李四"_qs);
    QCOMPARE(m_feedback->notices.last().description, u"投票-1，当前票数4"_qs);

    // A digit starts a new count; Up and Down step it while typing; Enter
    // ends the typing and the focus is back on the row.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_1);
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(qobject_cast<VoteCountBox*>(editor));
    QTest::keyClick(editor, Qt::Key_2);
    QCOMPARE(countText(2), u"12"_qs);
    QTest::keyClick(editor, Qt::Key_Up);
    QCOMPARE(countText(2), u"13"_qs);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), view);
    QTRY_COMPARE(m_ws->pagedTable()->cellWidget(2), nullptr);
    QCOMPARE(currentTableRow(m_ws), 2);

    // Enter edits the count as it is; Escape ends the editing.
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    editor = QApplication::focusWidget();
    QVERIFY(qobject_cast<VoteCountBox*>(editor));
    QCOMPARE(qobject_cast<VoteCountBox*>(editor)->selectedText(), u"4"_qs);
    QTest::keyClick(editor, Qt::Key_7);
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(countText(1), u"7"_qs);
    QCOMPARE(countText(0), u"4"_qs);

    // Tab in the editor leaves the table.
    QTest::keyClick(view, Qt::Key_F2);
    editor = QApplication::focusWidget();
    QVERIFY(qobject_cast<VoteCountBox*>(editor));
    QTest::keyClick(editor, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != view);
    QVERIFY(!view->isAncestorOf(QApplication::focusWidget()));
}

void TestVotePage::editorOnlyForTheEditedRow()
{
    pagetest::paste(m_ws, numberedRows(300));
    m_ws->pagedTable()->pager()->setPageSize(100);
    QTableView* view = m_ws->pagedTable()->view();
    // No widget in the cells: only the view's own children stand in its viewport.
    QCOMPARE(view->viewport()->findChildren<VoteCountBox*>().size(), 0);
    VoteCountBox* box = voteBox(1);
    QVERIFY(box);
    QCOMPARE(view->viewport()->findChildren<VoteCountBox*>().size(), 1);
    QVERIFY(voteBox(3));
    QTRY_COMPARE(view->viewport()->findChildren<VoteCountBox*>().size(), 1);
}

QTEST_MAIN(TestVotePage)
#include "test_vote_page.moc"
