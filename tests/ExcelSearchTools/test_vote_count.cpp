#include "ExcelSearchTools/DecimalText.h"
#include "ExcelSearchTools/VoteCount.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestVoteCount : public QObject {
    Q_OBJECT
private slots:
    void pastedCount_data();
    void pastedCount();
    void typedCount_data();
    void typedCount();
    void stepping();
    void noticeDescription();
    void shortestDecimal_data();
    void shortestDecimal();
};

void TestVoteCount::pastedCount_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<double>("count");

    QTest::newRow("integer") << u"3"_qs << 3.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("blank") << u"   "_qs << 0.0;
    QTest::newRow("letters") << u"abc"_qs << 0.0;
    QTest::newRow("fraction cut") << u"7.8"_qs << 7.0;
    QTest::newRow("3.9") << u"3.9"_qs << 3.0;
    QTest::newRow("negative toward zero") << u"-2.5"_qs << -2.0;
    QTest::newRow("small negative gives 0") << u"-0.5"_qs << 0.0;
    QTest::newRow("plus sign") << u"+4"_qs << 4.0;
    QTest::newRow("point first") << u".5"_qs << 0.0;
    QTest::newRow("point last") << u"5."_qs << 5.0;
    QTest::newRow("with unit") << u"12票"_qs << 0.0;
    QTest::newRow("thousands separator") << u"1,000"_qs << 0.0;
    QTest::newRow("full-width digits") << u"１２"_qs << 0.0;
    QTest::newRow("hex") << u"0x1F"_qs << 31.0;
    QTest::newRow("hex upper prefix") << u"0X1f"_qs << 31.0;
    QTest::newRow("octal") << u"0o17"_qs << 15.0;
    QTest::newRow("binary") << u"0b101"_qs << 5.0;
    QTest::newRow("signed hex") << u"-0x1F"_qs << 0.0;
    QTest::newRow("bad hex digit") << u"0x1G"_qs << 0.0;
    QTest::newRow("bad binary digit") << u"0b102"_qs << 0.0;
    QTest::newRow("prefix alone") << u"0x"_qs << 0.0;
    QTest::newRow("exponent") << u"1e3"_qs << 1000.0;
    QTest::newRow("negative exponent") << u"25E-1"_qs << 2.0;
    QTest::newRow("exponent without digits") << u"1e"_qs << 0.0;
    QTest::newRow("infinite") << u"1e400"_qs << 0.0;
    QTest::newRow("tiny") << u"1e-400"_qs << 0.0;
    QTest::newRow("Infinity word") << u"Infinity"_qs << 0.0;
    QTest::newRow("white space around") << u" \t7\n"_qs << 7.0;
    QTest::newRow("white space inside") << u"1 2"_qs << 0.0;
    QTest::newRow("underscore") << u"1_000"_qs << 0.0;
    // Kept whole instead of wrapping around at 32 bits.
    QTest::newRow("beyond 32 bits") << u"3000000000"_qs << 3000000000.0;
    QTest::newRow("large negative") << u"-3000000000.7"_qs << -3000000000.0;
    QTest::newRow("large hex") << u"0x100000000"_qs << 4294967296.0;
}

void TestVoteCount::pastedCount()
{
    QFETCH(QString, cell);
    QFETCH(double, count);
    const double got = pastedVoteCount(cell);
    QCOMPARE(got, count);
    QVERIFY(!std::signbit(got) || got != 0); // never -0, which would show as "-0"
}

void TestVoteCount::typedCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("count");

    QTest::newRow("integer") << u"12"_qs << true << 12.0;
    QTest::newRow("thousands separator") << u"1,000"_qs << true << 1000.0;
    QTest::newRow("with unit") << u"5票"_qs << true << 5.0;
    QTest::newRow("fraction kept") << u"2.5"_qs << true << 2.5;
    QTest::newRow("negative") << u"-3"_qs << true << -3.0;
    QTest::newRow("minus zero") << u"-0"_qs << true << 0.0;
    QTest::newRow("plus dropped") << u"+5"_qs << true << 5.0;
    QTest::newRow("spaces dropped") << u" 7 "_qs << true << 7.0;
    QTest::newRow("exponent") << u"1e3"_qs << true << 1000.0;
    QTest::newRow("exponent with fraction") << u"1.5E2"_qs << true << 150.0;
    QTest::newRow("negative exponent") << u"25e-1"_qs << true << 2.5;
    QTest::newRow("letters") << u"abc"_qs << false << 0.0;
    QTest::newRow("minus alone") << u"-"_qs << false << 0.0;
    QTest::newRow("point last") << u"1."_qs << false << 0.0;
    QTest::newRow("point first") << u".5"_qs << false << 0.0;
    QTest::newRow("minus inside") << u"1-2"_qs << false << 0.0;
    QTest::newRow("underscore kept, so no number") << u"1_0"_qs << false << 0.0;
    QTest::newRow("letter after digits") << u"5a"_qs << false << 0.0;
    QTest::newRow("full-width digits dropped") << u"１２"_qs << false << 0.0;
    QTest::newRow("only dropped characters") << u"票"_qs << false << 0.0;
    QTest::newRow("hex is not typed") << u"0x1F"_qs << false << 0.0;
    QTest::newRow("infinite") << u"1e999"_qs << false << 0.0;
}

void TestVoteCount::typedCount()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, count);
    const std::optional<double> got = typedVoteCount(text);
    QCOMPARE(got.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*got, count);
}

void TestVoteCount::stepping()
{
    QCOMPARE(steppedVoteCount(0.0, -1), -1.0);
    QCOMPARE(steppedVoteCount(std::nullopt, +1), 1.0);
    QCOMPARE(steppedVoteCount(std::nullopt, -1), -1.0);
    QCOMPARE(steppedVoteCount(2.5, +1), 3.5);
    QCOMPARE(steppedVoteCount(3000000000.0, +1), 3000000001.0);
    QCOMPARE(voteCountText(steppedVoteCount(1.0, -1)), u"0"_qs);
    QCOMPARE(voteCountText(std::nullopt), QString());
    QCOMPARE(voteCountText(2.5), u"2.5"_qs);
}

void TestVoteCount::noticeDescription()
{
    QCOMPARE(voteNoticeDescription(+1, 5), u"投票+1，当前票数5"_qs);
    QCOMPARE(voteNoticeDescription(-1, -1), u"投票-1，当前票数-1"_qs);
    QCOMPARE(voteNoticeDescription(+1, 3.5), u"投票+1，当前票数3.5"_qs);
}

void TestVoteCount::shortestDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("one") << 1.0 << u"1"_qs;
    QTest::newRow("zero") << 0.0 << u"0"_qs;
    QTest::newRow("minus zero") << -0.0 << u"0"_qs;
    QTest::newRow("third") << 1.0 / 3 << u"0.3333333333333333"_qs;
    QTest::newRow("two thirds") << 2.0 / 3 << u"0.6666666666666666"_qs;
    QTest::newRow("2/13") << 2.0 / 13 << u"0.15384615384615385"_qs;
    QTest::newRow("half") << 0.5 << u"0.5"_qs;
    QTest::newRow("no exponent when large") << 1e21 << u"1000000000000000000000"_qs;
    QTest::newRow("no exponent when small") << 1e-7 << u"0.0000001"_qs;
    QTest::newRow("negative") << -2.5 << u"-2.5"_qs;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QString();
}

void TestVoteCount::shortestDecimal()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(::shortestDecimal(value), text);
}

QTEST_GUILESS_MAIN(TestVoteCount)
#include "test_vote_count.moc"
