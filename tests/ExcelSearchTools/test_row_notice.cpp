#include "ExcelSearchTools/RowNotice.h"

#include <QTest>

using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

class TestRowNotice : public QObject {
    Q_OBJECT
private slots:
    void pastedMark_data();
    void pastedMark();
    void message_data();
    void message();
    void markTexts();
};

void TestRowNotice::pastedMark_data()
{
    QTest::addColumn<OptionalText>("cell");
    QTest::addColumn<bool>("ticked");

    QTest::newRow("是") << OptionalText(u"是"_qs) << true;
    QTest::newRow("否") << OptionalText(u"否"_qs) << false;
    QTest::newRow("no such cell") << OptionalText() << false;
    QTest::newRow("empty") << OptionalText(u""_qs) << false;
    QTest::newRow("space before") << OptionalText(u" 是"_qs) << false;
    QTest::newRow("space after") << OptionalText(u"是 "_qs) << false;
    QTest::newRow("Y") << OptionalText(u"Y"_qs) << false;
    QTest::newRow("1") << OptionalText(u"1"_qs) << false;
    QTest::newRow("是的") << OptionalText(u"是的"_qs) << false;
}

void TestRowNotice::pastedMark()
{
    QFETCH(OptionalText, cell);
    QFETCH(bool, ticked);
    QCOMPARE(::pastedMark(cell), ticked);
}

void TestRowNotice::message_data()
{
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<OptionalText>("keyValue");
    QTest::addColumn<QString>("message");

    QTest::newRow("name") << u"姓名"_qs << OptionalText(u"张三"_qs) << u"姓名:张三"_qs;
    QTest::newRow("no key value") << u"姓名"_qs << OptionalText() << u"姓名:"_qs;
    QTest::newRow("empty key value") << u"学号"_qs << OptionalText(u""_qs) << u"学号:"_qs;
    QTest::newRow("untrimmed column") << u" 姓名"_qs << OptionalText(u"李四"_qs) << u" 姓名:李四"_qs;
}

void TestRowNotice::message()
{
    QFETCH(QString, keyColumn);
    QFETCH(OptionalText, keyValue);
    QFETCH(QString, message);
    QCOMPARE(rowNoticeMessage(keyColumn, keyValue), message);
}

void TestRowNotice::markTexts()
{
    QCOMPARE(markNoticeDescription(true), u"当前标记为：是"_qs);
    QCOMPARE(markNoticeDescription(false), u"当前标记为：否"_qs);
    QCOMPARE(markText(true), u"是"_qs);
    QCOMPARE(markText(false), u"否"_qs);
}

QTEST_GUILESS_MAIN(TestRowNotice)
#include "test_row_notice.moc"
