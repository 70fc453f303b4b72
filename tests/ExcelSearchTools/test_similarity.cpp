#include "ExcelSearchTools/DecimalText.h"
#include "ExcelSearchTools/Similarity.h"

#include <QTest>

class TestSimilarity : public QObject {
    Q_OBJECT
private slots:
    void similarity_data();
    void similarity();
    void indexMatchesPairwise();
    void ranking_data();
    void ranking();
    void equalWeightsKeepPasteOrder_data();
    void equalWeightsKeepPasteOrder();
};

void TestSimilarity::similarity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("weight"); // as shown

    QTest::newRow("same") << u"张三"_qs << u"张三"_qs << u"1"_qs;
    QTest::newRow("order does not count") << u"张三"_qs << u"三张"_qs << u"1"_qs;
    QTest::newRow("repetition does not count") << u"张张"_qs << u"张"_qs << u"1"_qs;
    QTest::newRow("one more character") << u"张三"_qs << u"张三丰"_qs << u"0.6666666666666666"_qs;
    QTest::newRow("nothing shared") << u"张三"_qs << u"李四"_qs << u"0"_qs;
    QTest::newRow("empty row") << u"张三"_qs << QString() << u"0"_qs;
    QTest::newRow("both empty") << QString() << QString() << u"0"_qs;
    QTest::newRow("initials against Chinese") << u"zs"_qs << u"张三"_qs << u"0"_qs;
    QTest::newRow("keywords, initials query")
        << u"zs|zs|zs"_qs << u"张三|zhangsan|zs"_qs << u"0.3333333333333333"_qs;
    QTest::newRow("keywords share | and s")
        << u"张三|zhangsan|zs"_qs << u"李四|lisi|ls"_qs << u"0.15384615384615385"_qs;
    QTest::newRow("middle dot counts") << u"买买提·艾力"_qs << u"买买提艾力"_qs << u"0.8"_qs;
    QTest::newRow("case counts") << u"Ab"_qs << u"ab"_qs << u"0.3333333333333333"_qs;
    // A character outside the basic plane is one code point, not two halves.
    QTest::newRow("code points, not halves") << u"𠀀a"_qs << u"𠀁a"_qs << u"0.3333333333333333"_qs;
}

void TestSimilarity::similarity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, weight);
    QCOMPARE(shortestDecimal(characterSimilarity(a, b)), weight);
    QCOMPARE(shortestDecimal(characterSimilarity(b, a)), weight);
}

void TestSimilarity::indexMatchesPairwise()
{
    const QStringList texts{u"张三"_qs, u"张三丰"_qs,           QString(), u"三张张"_qs,
                            u"李四"_qs, u"张三|zhangsan|zs"_qs, u"𠀁a"_qs, u"Zs"_qs};
    const SimilarityIndex index(texts);
    QCOMPARE(index.size(), texts.size());
    for (const QString& query : {u"张三"_qs, u"zs|zs|zs"_qs, u"四"_qs, u"𠀀a"_qs, u"张z"_qs}) {
        const std::vector<double> weights = index.weights(query);
        QCOMPARE(qsizetype(weights.size()), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            QCOMPARE(weights[size_t(i)], characterSimilarity(query, texts[i]));
    }
    QCOMPARE(SimilarityIndex().weights(u"x"_qs).size(), size_t(0));
}

void TestSimilarity::ranking_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("shown"); // rows in the order shown

    const QStringList names{u"张三"_qs, u"张三丰"_qs, u"三张"_qs, u"李四"_qs};
    QTest::newRow("张三 ranks, ties keep paste order")
        << u"张三"_qs << names << QStringList{u"张三"_qs, u"三张"_qs, u"张三丰"_qs, u"李四"_qs};
    QTest::newRow("all zero keeps paste order") << u"zs"_qs << names << names;
    QTest::newRow("empty keys sink among the zeros")
        << u"李"_qs << QStringList{QString(), u"王五"_qs, u"李四"_qs, QString()}
        << QStringList{u"李四"_qs, QString(), u"王五"_qs, QString()};
}

void TestSimilarity::ranking()
{
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, shown);
    const std::vector<qsizetype> order = rankByWeight(SimilarityIndex(rows).weights(query));
    QStringList got;
    for (qsizetype i : order)
        got.append(rows[i]);
    QCOMPARE(got, shown);
}

void TestSimilarity::equalWeightsKeepPasteOrder_data()
{
    // Beyond 16 rows an unstable sort no longer happens to keep the order.
    QTest::addColumn<int>("rows");
    QTest::newRow("17") << 17;
    QTest::newRow("40") << 40;
    QTest::newRow("1000") << 1000;
}

void TestSimilarity::equalWeightsKeepPasteOrder()
{
    QFETCH(int, rows);
    // Three weights against 张三, interleaved: 张三 (1), 李四 (0), 三张丰 (2/3).
    const QStringList kinds{u"张三"_qs, u"李四"_qs, u"三张丰"_qs};
    QStringList texts;
    for (int i = 0; i < rows; ++i)
        texts.append(kinds[(i * 7 + i / 5) % 3]);
    const std::vector<qsizetype> order = rankByWeight(SimilarityIndex(texts).weights(u"张三"_qs));
    std::vector<qsizetype> expected;
    for (const QString& kind : {kinds[0], kinds[2], kinds[1]})
        for (int i = 0; i < rows; ++i)
            if (texts[i] == kind)
                expected.push_back(i);
    QCOMPARE(order, expected);
}

QTEST_GUILESS_MAIN(TestSimilarity)
#include "test_similarity.moc"
