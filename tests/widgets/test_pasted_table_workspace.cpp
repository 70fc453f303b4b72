#include "support/FakeHost.h"
#include "table/Keyword.h"
#include "widgets/KeyColumnBox.h"
#include "widgets/PagedTable.h"
#include "widgets/PasteDialog.h"
#include "widgets/PastedTableWorkspace.h"
#include "widgets/QueryBox.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>

// A page's own row order in place of the workspace's filter.
class TestPastedTableWorkspace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rowOrderAskedOnEveryRefilter();
    void rowOrderBuildsWidgetsOnce();
    void clearedRowOrderFiltersAgain();
    void selectedCellsCopyAsTabSeparatedText();
    void typingShowsWhatAFreshSearchFinds_data();
    void typingShowsWhatAFreshSearchFinds();

private:
    void paste(const QString& text);
    // Sets an order that shows every row, last first, and records what it saw.
    void setReversedOrder();

    struct Call {
        QString query;
        qsizetype rows = 0;
        QString firstKeyword;
    };

    FakeHost* m_host = nullptr;
    PastedTableWorkspace* m_ws = nullptr;
    QList<Call> m_calls;
    int m_widgetsBuilt = 0;
};

void TestPastedTableWorkspace::init()
{
    m_host = new FakeHost;
    m_ws = new PastedTableWorkspace(m_host);
    m_calls.clear();
    m_widgetsBuilt = 0;
    m_ws->setOwnColumn(u"权重"_qs, [this](int tableRow, QWidget* parent) {
        ++m_widgetsBuilt;
        return new QLabel(QString::number(tableRow), parent);
    });
    m_ws->resize(900, 600);
    m_ws->show();
    QApplication::setActiveWindow(m_ws);
    QVERIFY(QTest::qWaitForWindowActive(m_ws));
}

void TestPastedTableWorkspace::cleanup()
{
    delete m_ws;
    delete m_host;
}

void TestPastedTableWorkspace::paste(const QString& text)
{
    m_ws->pasteDialog()->setText(text);
    m_ws->pasteDialog()->accept();
}

void TestPastedTableWorkspace::setReversedOrder()
{
    m_ws->setRowOrder([this](const QString& query) {
        const QList<PastedRow>& rows = m_ws->table().rows;
        m_calls.append({query, rows.size(), rows.isEmpty() ? QString() : rows[0].keyword()});
        QList<int> order;
        for (int i = int(rows.size()) - 1; i >= 0; --i)
            order.append(i);
        return order;
    });
}

void TestPastedTableWorkspace::rowOrderAskedOnEveryRefilter()
{
    setReversedOrder();
    QCOMPARE(m_calls.size(), 1); // applies at once
    QCOMPARE(m_ws->shownRows(), QList<int>());

    // A paste: asked once, with the new rows in place.
    paste(u"姓名\t别名\n张三\t甲\n李四\t乙\n王五\t丙\n"_qs);
    QCOMPARE(m_calls.size(), 2);
    QCOMPARE(m_calls.last().rows, 3);
    QCOMPARE(m_ws->shownRows(), (QList<int>{2, 1, 0}));

    // A query: its order stands, not the rows whose keyword contains it.
    m_ws->queryBox()->setText(u"张"_qs);
    QCOMPARE(m_calls.size(), 3);
    QCOMPARE(m_calls.last().query, u"张"_qs);
    QCOMPARE(m_ws->shownRows(), (QList<int>{2, 1, 0}));

    // Another key column: asked once the keywords are rebuilt.
    m_ws->keyColumnBox()->setFocus();
    m_ws->keyColumnBox()->setText(u"别名"_qs);
    m_ws->queryBox()->setFocus();
    QTRY_COMPARE(m_ws->keyColumn(), u"别名"_qs);
    QCOMPARE(m_calls.size(), 4);
    QCOMPARE(m_calls.last().firstKeyword, u"甲|jia|j"_qs);
    QCOMPARE(m_calls.last().query, u"张"_qs);

    m_ws->refresh();
    QCOMPARE(m_calls.size(), 5);
    QCOMPARE(m_ws->shownRows(), (QList<int>{2, 1, 0}));
}

void TestPastedTableWorkspace::rowOrderBuildsWidgetsOnce()
{
    QStringList text{u"姓名"_qs};
    for (int i = 0; i < 25; ++i)
        text.append(u"张%1"_qs.arg(i));
    paste(text.join(u'\n'));
    setReversedOrder();

    // Each change of the query shows one page: one widget per row on it.
    for (const QString& query : {u"张"_qs, u"张1"_qs, QString()}) {
        m_widgetsBuilt = 0;
        const qsizetype calls = m_calls.size();
        m_ws->queryBox()->setText(query);
        QCOMPARE(m_calls.size(), calls + 1);
        QCOMPARE(m_ws->pagedTable()->pageRows().size(), 10);
        QCOMPARE(m_widgetsBuilt, 10);
        QCOMPARE(m_ws->pagedTable()->pageRows().first(), 24);
    }
}

void TestPastedTableWorkspace::clearedRowOrderFiltersAgain()
{
    paste(u"姓名\n张三\n李四\n张五\n"_qs);
    setReversedOrder();
    m_ws->queryBox()->setText(u"张"_qs);
    QCOMPARE(m_ws->shownRows(), (QList<int>{2, 1, 0}));

    m_ws->setRowOrder({});
    QCOMPARE(m_ws->shownRows(), (QList<int>{0, 2}));
    const qsizetype calls = m_calls.size();
    m_ws->queryBox()->setText(u"李"_qs);
    QCOMPARE(m_ws->shownRows(), QList<int>{1});
    QCOMPARE(m_calls.size(), calls);
}

void TestPastedTableWorkspace::selectedCellsCopyAsTabSeparatedText()
{
    paste(u"姓名\t备注\t班级\n张三\t第一行\u2028\"引\"\t一班\n李四\t\t二班\n王五\ta\u00a0b\t三班\n"_qs);
    QTableView* view = m_ws->pagedTable()->view();
    view->setFocus();
    const auto cellCentre = [&](int row, int column) {
        return view->visualRect(view->model()->index(row, column)).center();
    };
    // A click on the first cell, Shift+click on another: the block between.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(2, 1));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // The block as it stands on screen: the page's own column (权重, blank
    // here) stands beside the key column 姓名, before 备注.
    QCOMPARE(m_host->clipboard.value_or(u"<nothing>"_qs),
             u"张三\t\t第一行\u2028\"引\"\n李四\t\t\n王五\t\ta\u00a0b\n"_qs);

    // Ctrl+click adds a cell elsewhere; the own column copies the row's value.
    m_ws->table().rows[1].set(u"权重"_qs, u"0.5"_qs);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(1, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(1, 3));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(m_host->clipboard.value_or(u"<nothing>"_qs), u"0.5\t二班\n"_qs); // in the order on screen

    // A cell holding a tab or a line break is quoted, as a spreadsheet does.
    paste(u"姓名\n\"甲\n乙\"\n"_qs);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(0, 0));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(m_host->clipboard.value_or(u"<nothing>"_qs), u"\"甲\n乙\"\n"_qs);
}

namespace {

// 24 people; 学号 holds letters of their own so that the key column matters.
QString peopleTable(const QString& surnames)
{
    QString text = u"姓名\t学号\n"_qs;
    const QString given = u"三四丰山珊明"_qs;
    for (int i = 0; i < 24; ++i)
        text += QString(surnames.at(i % surnames.size())) + given.at(i % given.size()) + u"\tzs"_qs
            + QString::number(i) + u"h\n"_qs;
    return text;
}

} // namespace

// The workspace looks a grown query up among the last one's matches and keeps
// recent results; whatever was typed, after each key the table and the
// suggestions are those of a search over all rows.
void TestPastedTableWorkspace::typingShowsWhatAFreshSearchFinds_data()
{
    // Keys: letters are typed, '<' is Backspace, '#' makes 学号 the key column
    // (by moving the focus out of its box), '@' pastes another table.
    QTest::addColumn<QString>("keys");
    QTest::newRow("type on") << u"zsh"_qs;
    QTest::newRow("back and again") << u"zs<<zh<a"_qs;
    QTest::newRow("same text by another path") << u"s<zs<<s"_qs;
    QTest::newRow("key column while typing") << u"zs#<h"_qs;
    QTest::newRow("new paste while typing") << u"z@s<<zs"_qs;
    QTest::newRow("chinese") << u"张<张三"_qs;
}

void TestPastedTableWorkspace::typingShowsWhatAFreshSearchFinds()
{
    QFETCH(QString, keys);
    m_ws->setOwnColumn(QString());
    paste(peopleTable(u"张赵李周孙"_qs));
    QueryBox* query = m_ws->queryBox();
    query->setFocus();
    for (const QChar key : keys) {
        if (key == u'<') {
            QTest::keyClick(query, Qt::Key_Backspace);
        } else if (key == u'#') {
            m_ws->keyColumnBox()->setFocus();
            m_ws->keyColumnBox()->setText(u"学号"_qs);
            query->setFocus();
            QTRY_COMPARE(m_ws->keyColumn(), u"学号"_qs);
        } else if (key == u'@') {
            paste(peopleTable(u"郑吴王"_qs));
            query->setFocus();
        } else if (key.unicode() < 0x80) {
            QTest::keyClicks(query, QString(key));
        } else { // a character an input method would give
            QTest::sendKeyEvent(QTest::Press, query, Qt::Key_unknown, QString(key), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, query, Qt::Key_unknown, QString(key), Qt::NoModifier);
        }
        const QString typed = query->text();
        const QList<PastedRow>& rows = m_ws->table().rows;
        QCOMPARE(m_ws->shownRows(), FilterRows(rows, typed));
        if (key != u'#' && key != u'@') // suggestions follow typing only
            QCOMPARE(query->suggestions(), KeywordSuggestions(rows, m_ws->keyColumn(), typed));
    }
}

QTEST_MAIN(TestPastedTableWorkspace)
#include "test_pasted_table_workspace.moc"
