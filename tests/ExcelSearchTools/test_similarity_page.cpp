#include "ExcelSearchTools/SimilarityPage.h"
#include "PageTestSupport.h"
#include "shell/PageContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QTableView>
#include <QTest>

using namespace pagetest;

class TestSimilarityPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ranking_data();
    void ranking();
    void clearingKeepsWeights();
    void rowsAndKeyColumnRankAgain();
    void pastedWeightColumn();
    void weightsBuiltOncePerKeystroke();

private:
    // Key values in the order shown, and each shown row's weight as displayed.
    QStringList shownKeys() const;
    QStringList shownWeights() const;

    FakeHost* m_host = nullptr;
    RecordingFeedback* m_feedback = nullptr;
    SimilarityPage* m_page = nullptr;
    PastedTableWorkspace* m_ws = nullptr;
};

void TestSimilarityPage::init()
{
    QVERIFY(pagetest::openPage(m_host, m_feedback, m_page, m_ws));
}

void TestSimilarityPage::cleanup()
{
    pagetest::closePage(m_host, m_feedback, m_page);
}

QStringList TestSimilarityPage::shownKeys() const
{
    QStringList out;
    for (int row : m_ws->shownRows())
        out.append(m_ws->table().rows[row].text(m_ws->keyColumn()));
    return out;
}

QStringList TestSimilarityPage::shownWeights() const
{
    QStringList out;
    for (int row : m_ws->pagedTable()->pageRows()) {
        // Painted: no widget stands in the cell.
        out.append(m_ws->pagedTable()->cellWidget(row) ? u"(a widget)"_qs
                                                       : m_ws->pagedTable()->cellText(row));
    }
    return out;
}

void TestSimilarityPage::ranking_data()
{
    QTest::addColumn<QString>("paste");
    QTest::addColumn<bool>("pinyin");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("weights"); // in the order shown

    const QString names = u"姓名\n张三\n张三丰\n三张\n李四\n"_qs;
    QTest::newRow("张三, pinyin off")
        << names << false << u"张三"_qs << QStringList{u"张三"_qs, u"三张"_qs, u"张三丰"_qs, u"李四"_qs}
        << QStringList{u"1"_qs, u"1"_qs, u"0.6666666666666666"_qs, u"0"_qs};
    QTest::newRow("zs, pinyin off: all zero, paste order")
        << names << false << u"zs"_qs << QStringList{u"张三"_qs, u"张三丰"_qs, u"三张"_qs, u"李四"_qs}
        << QStringList{u"0"_qs, u"0"_qs, u"0"_qs, u"0"_qs};
    QTest::newRow("zs, pinyin on") << u"姓名\n李四\n张三\n"_qs << true << u"zs"_qs
                                   << QStringList{u"张三"_qs, u"李四"_qs}
                                   << QStringList{u"0.3333333333333333"_qs, u"0.2857142857142857"_qs};
    QTest::newRow("张三, pinyin on, 李四 shares | and s")
        << u"姓名\n李四\n"_qs << true << u"张三"_qs << QStringList{u"李四"_qs}
        << QStringList{u"0.15384615384615385"_qs};
    QTest::newRow("empty key cells sink among the zeros")
        << u"学号\t姓名\n1\n2\t王五\n3\t\n4\t李四\n"_qs << false << u"李"_qs
        << QStringList{u"李四"_qs, QString(), u"王五"_qs, QString()}
        << QStringList{u"0.5"_qs, u"0"_qs, u"0"_qs, u"0"_qs};
    QTest::newRow("pinyin on: empty keyword scores 0")
        << u"学号\t姓名\n1\n2\t王五\n"_qs << true << u"李"_qs << QStringList{u"王五"_qs, QString()}
        << QStringList{u"0.09090909090909091"_qs, u"0"_qs};
}

void TestSimilarityPage::ranking()
{
    QFETCH(QString, paste);
    QFETCH(bool, pinyin);
    QFETCH(QString, query);
    QFETCH(QStringList, order);
    QFETCH(QStringList, weights);

    QVERIFY(!m_page->pinyinSwitch()->isChecked()); // off at first
    pagetest::paste(m_ws, paste);
    m_page->pinyinSwitch()->setChecked(pinyin);
    setQuery(m_ws, query);
    QCOMPARE(shownKeys(), order);
    QCOMPARE(shownWeights(), weights);
    QVERIFY(m_ws->pagedTable()->columns().endsWith(u"权重"_qs));
}

void TestSimilarityPage::clearingKeepsWeights()
{
    pagetest::paste(m_ws, u"姓名\n李四\n张三\n"_qs);
    QCOMPARE(shownWeights(), (QStringList{QString(), QString()})); // blank until weighed
    setQuery(m_ws, u"张三"_qs);
    QCOMPARE(shownKeys(), (QStringList{u"张三"_qs, u"李四"_qs}));
    setQuery(m_ws, QString());
    QCOMPARE(shownKeys(), (QStringList{u"李四"_qs, u"张三"_qs}));
    QCOMPARE(shownWeights(), (QStringList{u"0"_qs, u"1"_qs}));
    // The table itself never left paste order.
    QCOMPARE(columnTexts(m_ws, u"姓名"_qs), (QStringList{u"李四"_qs, u"张三"_qs}));
}

void TestSimilarityPage::rowsAndKeyColumnRankAgain()
{
    pagetest::paste(m_ws, u"姓名\t别名\n李四\t张三\n张三\t李四\n"_qs);
    setQuery(m_ws, u"张三"_qs);
    QCOMPARE(shownKeys(), (QStringList{u"张三"_qs, u"李四"_qs}));

    // Switching pinyin on ranks again (the weights change, the order stays).
    m_page->pinyinSwitch()->setChecked(true);
    QCOMPARE(shownWeights(), (QStringList{u"1"_qs, u"0.15384615384615385"_qs}));
    m_page->pinyinSwitch()->setChecked(false);

    // Another key column ranks by its values.
    m_ws->keyColumnBox()->setFocus();
    m_ws->keyColumnBox()->setText(u"别名"_qs);
    m_ws->queryBox()->setFocus();
    QTRY_COMPARE(m_ws->keyColumn(), u"别名"_qs);
    QCOMPARE(shownKeys(), (QStringList{u"张三"_qs, u"李四"_qs}));
    QCOMPARE(m_ws->shownRows(), (QList<int>{0, 1}));

    // A new paste ranks the new rows against the query still in the box.
    pagetest::paste(m_ws, u"别名\n王五\n张三丰\n"_qs);
    QCOMPARE(shownKeys(), (QStringList{u"张三丰"_qs, u"王五"_qs}));
    QCOMPARE(shownWeights(), (QStringList{u"0.6666666666666666"_qs, u"0"_qs}));
}

void TestSimilarityPage::pastedWeightColumn()
{
    pagetest::paste(m_ws, u"权重\t姓名\nabc\t张三\n\t李四\n"_qs);
    QCOMPARE(m_ws->pagedTable()->columns(), (QStringList{u"权重"_qs, u"姓名"_qs}));
    QCOMPARE(shownWeights(), (QStringList{u"abc"_qs, QString()}));
    setQuery(m_ws, u"李四"_qs);
    QCOMPARE(shownWeights(), (QStringList{u"1"_qs, u"0"_qs}));
}

namespace {

// Counts the widgets put into the table's viewport.
class ChildCounter : public QObject {
public:
    int added = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++added;
        return false;
    }
};

} // namespace

void TestSimilarityPage::weightsBuiltOncePerKeystroke()
{
    // 12 rows: the first page shows 10, and FilterRows would keep only 张三 and 张三丰.
    pagetest::paste(m_ws,
                    u"姓名\n李四\n张三\n王五\n赵六\n钱七\n孙八\n周九\n吴十\n郑一\n冯二\n陈三\n张三丰\n"_qs);
    ChildCounter counter;
    m_ws->pagedTable()->view()->viewport()->installEventFilter(&counter);
    for (const QString& text : {u"张"_qs, u"张三"_qs, QString()}) {
        counter.added = 0;
        setQuery(m_ws, text);
        QCOMPARE(m_ws->shownRows().size(), 12);
        QCOMPARE(counter.added, 0); // the weights are painted, no widget is made for them
    }
    // The weights on the page are those of the last ranking.
    setQuery(m_ws, u"张三"_qs);
    QCOMPARE(shownKeys().mid(0, 3), (QStringList{u"张三"_qs, u"张三丰"_qs, u"陈三"_qs}));
    QCOMPARE(shownWeights().mid(0, 3),
             (QStringList{u"1"_qs, u"0.6666666666666666"_qs, u"0.3333333333333333"_qs}));
}

QTEST_MAIN(TestSimilarityPage)
#include "test_similarity_page.moc"
