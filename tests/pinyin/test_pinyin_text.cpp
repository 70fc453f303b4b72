// The conversion without Qt (pinyin/PinyinText.h) that the program's keywords and
// the keywords driver share: short names keep their buffers on the stack, long
// ones on the heap, and both must give the same readings. 长, 重 and 行 read
// zhang, zhong and xing alone but chang, chong and hang in 长乐, 重庆 and 银行, so
// a phrase lost on the way shows in the result.
#include "pinyin/PinyinText.h"

#include <QTest>

#include <string>

namespace {

QString keywordOf(const QString& value)
{
    std::u16string out = u"前|"; // appended to, never replaced
    pinyin::AppendKeyword(
        std::u16string_view(reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size())), out);
    return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(out.size()));
}

QString syllable(std::uint16_t number)
{
    const std::u16string_view s = pinyin::Syllable(number);
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

} // namespace

class TestPinyinText : public QObject {
    Q_OBJECT

private slots:
    void keyword_data();
    void keyword();
    void readingsOfEveryUnit();
};

void TestPinyinText::keyword_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("keyword");

    QTest::newRow("empty") << QString() << u"||"_qs;
    QTest::newRow("phrase readings") << u"重庆银行长乐"_qs
                                     << u"重庆银行长乐|chongqingyinhangchangle|cqyhcl"_qs;
    QTest::newRow("single readings") << u"长重行"_qs << u"长重行|zhangzhongxing|zzx"_qs;
    QTest::newRow("only a dot") << u"·"_qs << u"·||"_qs;
    QTest::newRow("second dot stays") << u"ab·c·张"_qs << u"ab·c·张|abc·zhang|abc·z"_qs;
    QTest::newRow("character outside the BMP") << u"张𠀀三"_qs << u"张𠀀三|zhang𠀀san|z𠀀s"_qs;

    // 72 and 81 units: past the stack buffers, with 36 and 40 phrases.
    const QString longPhrases = u"重庆银行长乐"_qs.repeated(12);
    QTest::newRow("long, many phrases") << longPhrases
                                        << longPhrases + u"|"_qs + u"chongqingyinhangchangle"_qs.repeated(12)
            + u"|"_qs + u"cqyhcl"_qs.repeated(12);
    const QString longRepeat = u"长乐"_qs.repeated(40) + u"x"_qs;
    QTest::newRow("long, one phrase repeated")
        << longRepeat
        << longRepeat + u"|"_qs + u"changle"_qs.repeated(40) + u"x|"_qs + u"cl"_qs.repeated(40) + u"x"_qs;
    // 71 units with the dot: the joined text is on the heap too.
    const QString longDot = u"买买提·"_qs + u"欧阳建国"_qs.repeated(17);
    QTest::newRow("long, with a dot") << longDot
                                      << longDot + u"|maimaiti"_qs + u"ouyangjianguo"_qs.repeated(17)
            + u"|mmt"_qs + u"oyjg"_qs.repeated(17);
}

void TestPinyinText::keyword()
{
    QFETCH(QString, value);
    QFETCH(QString, keyword);
    QCOMPARE(keywordOf(value), u"前|"_qs + keyword);
}

void TestPinyinText::readingsOfEveryUnit()
{
    // One number per unit: 0 for what has no reading, the phrase's syllables
    // where a phrase covers the character.
    const std::u16string_view text = u"a银行𠀀";
    std::uint16_t readings[5] = {9, 9, 9, 9, 7};
    pinyin::ChooseReadings(text, readings);
    QCOMPARE(readings[0], std::uint16_t(0));
    QCOMPARE(syllable(readings[1]), u"yin"_qs);
    QCOMPARE(syllable(readings[2]), u"hang"_qs);
    QCOMPARE(readings[3], std::uint16_t(0));
    QCOMPARE(readings[4], std::uint16_t(0));
}

QTEST_GUILESS_MAIN(TestPinyinText)
#include "test_pinyin_text.moc"
