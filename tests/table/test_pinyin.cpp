#include "table/Keyword.h"
#include "table/PastedTable.h"
#include "table/Pinyin.h"

#include <QTest>

class TestPinyin : public QObject {
    Q_OBJECT

private slots:
    void conversion_data();
    void conversion();
    void keyword_data();
    void keyword();
    void filter_data();
    void filter();
    void suggestions();
    void keepsOnlyTheProgramsRange();
};

void TestPinyin::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("initials");

    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("two characters") << u"张三"_qs << u"zhangsan"_qs << u"zs"_qs;
    QTest::newRow("ü stays ü") << u"吕"_qs << u"lü"_qs << u"l"_qs;
    QTest::newRow("女") << u"女"_qs << u"nü"_qs << u"n"_qs;
    QTest::newRow("曾 reads ceng") << u"曾伟"_qs << u"cengwei"_qs << u"cw"_qs;
    QTest::newRow("单 reads dan") << u"单"_qs << u"dan"_qs << u"d"_qs;
    QTest::newRow("解 reads jie") << u"解"_qs << u"jie"_qs << u"j"_qs;
    QTest::newRow("仇 reads chou") << u"仇"_qs << u"chou"_qs << u"c"_qs;
    QTest::newRow("阿 initial a") << u"阿"_qs << u"a"_qs << u"a"_qs;
    QTest::newRow("欧 initial o") << u"欧"_qs << u"ou"_qs << u"o"_qs;
    QTest::newRow("嗯 ń becomes n") << u"嗯"_qs << u"n"_qs << u"n"_qs;
    QTest::newRow("呣 ḿ becomes m") << u"呣"_qs << u"m"_qs << u"m"_qs;
    QTest::newRow("〇") << u"〇"_qs << u"ling"_qs << u"l"_qs;
    QTest::newRow("extension A") << u"㐀"_qs << u"qiu"_qs << u"q"_qs;
    QTest::newRow("others copied") << u"Tom李 3·x"_qs << u"Tomli 3·x"_qs << u"Toml 3·x"_qs;
    QTest::newRow("phrase 重庆") << u"重庆"_qs << u"chongqing"_qs << u"cq"_qs;
    QTest::newRow("重 alone") << u"重"_qs << u"zhong"_qs << u"z"_qs;
    QTest::newRow("phrase 银行") << u"银行"_qs << u"yinhang"_qs << u"yh"_qs;
    QTest::newRow("行 alone") << u"行"_qs << u"xing"_qs << u"x"_qs;
    QTest::newRow("phrase 长大") << u"长大"_qs << u"zhangda"_qs << u"zd"_qs;
    QTest::newRow("phrase inside text") << u"去重庆了"_qs << u"quchongqingle"_qs << u"qcql"_qs;
    // 银行 / 行行 and 音乐 / 乐都 overlap and are equally long: the earlier one wins.
    QTest::newRow("equal overlap, earlier wins") << u"银行行"_qs << u"yinhangxing"_qs << u"yhx"_qs;
    QTest::newRow("equal overlap, earlier wins 2") << u"音乐都"_qs << u"yinyuedou"_qs << u"yyd"_qs;
    // 一刹 (yi cha) and 刹车声 (sha che sheng) overlap: the longer one wins.
    QTest::newRow("longer overlap wins") << u"一刹车声"_qs << u"yishachesheng"_qs << u"yscs"_qs;
    QTest::newRow("phrase broken by a letter") << u"重x庆"_qs << u"zhongxqing"_qs << u"zxq"_qs;
}

void TestPinyin::conversion()
{
    QFETCH(QString, text);
    QFETCH(QString, full);
    QFETCH(QString, initials);
    QCOMPARE(PinyinFull(text), full);
    QCOMPARE(PinyinInitials(text), initials);
}

void TestPinyin::keyword_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("keyword");

    QTest::newRow("张三") << u"张三"_qs << u"张三|zhangsan|zs"_qs;
    QTest::newRow("吕方") << u"吕方"_qs << u"吕方|lüfang|lf"_qs;
    QTest::newRow("曾伟") << u"曾伟"_qs << u"曾伟|cengwei|cw"_qs;
    QTest::newRow("one dot") << u"买买提·艾力"_qs << u"买买提·艾力|maimaitiaili|mmtal"_qs;
    QTest::newRow("two dots") << u"买买提·艾力·吐尔逊"_qs
                              << u"买买提·艾力·吐尔逊|maimaitiaili·tuerxun|mmtal·tex"_qs;
    QTest::newRow("Latin and Chinese") << u"Tom李"_qs << u"Tom李|Tomli|Toml"_qs;
    QTest::newRow("lone dot") << u"·"_qs << u"·||"_qs;
    QTest::newRow("other dot-like kept") << u"艾•力"_qs << u"艾•力|ai•li|a•l"_qs;
    QTest::newRow("digits") << u"2023A01"_qs << u"2023A01|2023A01|2023A01"_qs;
    QTest::newRow("phrase in a name") << u"重庆"_qs << u"重庆|chongqing|cq"_qs;
}

void TestPinyin::keyword()
{
    QFETCH(QString, value);
    QFETCH(QString, keyword);
    QCOMPARE(BuildKeyword(value), keyword);
}

void TestPinyin::filter_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    const QStringList people{u"张三"_qs,   u"赵四"_qs, u"李四"_qs, u"吕方"_qs, u"买买提·艾力·吐尔逊"_qs,
                             u"张三丰"_qs, u"Tom李"_qs};
    QTest::newRow("empty query: all") << people << QString() << people;
    QTest::newRow("zs") << people << u"zs"_qs << QStringList{u"张三"_qs, u"赵四"_qs, u"张三丰"_qs};
    QTest::newRow("zhao") << people << u"zhao"_qs << QStringList{u"赵四"_qs};
    QTest::newRow("ZS: case matters") << people << u"ZS"_qs << QStringList{};
    QTest::newRow("lv finds nothing") << people << u"lv"_qs << QStringList{};
    QTest::newRow("lü") << people << u"lü"_qs << QStringList{u"吕方"_qs};
    QTest::newRow("across parts") << people << u"三|zh"_qs << QStringList{u"张三"_qs};
    QTest::newRow("first dot gone") << people << u"maimaitiaili"_qs << QStringList{u"买买提·艾力·吐尔逊"_qs};
    QTest::newRow("initials") << people << u"mmtal"_qs << QStringList{u"买买提·艾力·吐尔逊"_qs};
    QTest::newRow("second dot stays") << people << u"maimaitiailituerxun"_qs << QStringList{};
    QTest::newRow("not trimmed") << people << u" zs"_qs << QStringList{};
    QTest::newRow("name itself") << people << u"四"_qs << QStringList{u"赵四"_qs, u"李四"_qs};
    QTest::newRow("Latin of the value") << people << u"To"_qs << QStringList{u"Tom李"_qs};
}

void TestPinyin::filter()
{
    QFETCH(QStringList, names);
    QFETCH(QString, query);
    QFETCH(QStringList, found);

    const PastedTable table = ParsePastedTable(u"姓名\n"_qs + names.join(u'\n'));
    QStringList shown;
    for (int i : FilterRows(table.rows, query))
        shown.append(table.rows[i].text(u"姓名"_qs));
    QCOMPARE(shown, found);
}

void TestPinyin::suggestions()
{
    // Rows sharing a key value give one suggestion each; rows without a key
    // value never match.
    const PastedTable table = ParsePastedTable(u"姓名\t班级\n张三\t1\n李四\t2\n张三\t3\n\t4\n张三丰\t5"_qs);
    QCOMPARE(KeywordSuggestions(table.rows, u"姓名"_qs, u"zs"_qs),
             (QStringList{u"张三"_qs, u"张三"_qs, u"张三丰"_qs}));
    QCOMPARE(KeywordSuggestions(table.rows, u"姓名"_qs, QString()), QStringList());
    QCOMPARE(FilterRows(table.rows, u"|"_qs), (QList<int>{0, 1, 2, 4}));
}

void TestPinyin::keepsOnlyTheProgramsRange()
{
    // U+9FA5 and beyond, and characters outside the BMP, are copied unchanged.
    const QString beyond = QString(QChar(0x9FA5)) + QString::fromUcs4(U"\U00020000");
    QCOMPARE(PinyinFull(beyond), beyond);
    QCOMPARE(PinyinFull(QString(QChar(0x9FA4))).isEmpty(), false);
    QVERIFY(PinyinFull(QString(QChar(0x9FA4))) != QString(QChar(0x9FA4)));
}

QTEST_GUILESS_MAIN(TestPinyin)
#include "test_pinyin.moc"
