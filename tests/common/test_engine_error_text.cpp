// Every engine failure reaches the user as Chinese text: one wording per code,
// naming the thing the failure is about and the file it came from.

#include "common/EngineErrorText.h"

#include <QtTest>

using ooxml::EngineError;
using ooxml::ErrorCode;

namespace {

// Every code the engines define, found by their stable names: a code added to
// the enum without a wording shows up here.
QList<ErrorCode> allCodes()
{
    QList<ErrorCode> codes;
    for (int i = 1; std::strcmp(ooxml::errorCodeName(ErrorCode(i)), "unknown") != 0; ++i)
        codes.append(ErrorCode(i));
    return codes;
}

bool hasChinese(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// Latin words a user may read in a reason: file kinds only.
QString withoutFileKinds(QString text)
{
    for (const char* kind : {"xlsx", "xls", "docx"})
        text.remove(QString::fromLatin1(kind));
    return text;
}

} // namespace

class TestEngineErrorText : public QObject {
    Q_OBJECT

private slots:
    void everyCodeHasChineseText_data();
    void everyCodeHasChineseText();
    void namesFileAndSubject();
    void readsOldFormat();
};

void TestEngineErrorText::everyCodeHasChineseText_data()
{
    QTest::addColumn<int>("code");
    const QList<ErrorCode> codes = allCodes();
    QVERIFY(codes.size() >= 25); // the codes known when this test was written
    for (ErrorCode c : codes)
        QTest::newRow(ooxml::errorCodeName(c)) << int(c);
}

void TestEngineErrorText::everyCodeHasChineseText()
{
    QFETCH(int, code);
    const ErrorCode c = ErrorCode(code);
    const QString plain = engineErrorReason(c);
    QVERIFY2(hasChinese(plain), qPrintable(plain));
    QVERIFY(plain != engineErrorReason(ErrorCode(9999))); // not the unknown-code fallback
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    QVERIFY2(!withoutFileKinds(plain).contains(latin), qPrintable(plain));

    // The engine's English detail never reaches the text.
    const EngineError e{c, QString(), QStringLiteral("some English detail")};
    QCOMPARE(engineErrorText(e), plain);
    QVERIFY(!engineErrorText(e).contains(u"English"_qs));

    const EngineError named{c, QStringLiteral("名单"), QStringLiteral("detail")};
    const QString text = engineErrorText(named);
    QVERIFY2(hasChinese(text), qPrintable(text));
    QVERIFY2(!withoutFileKinds(text).contains(latin), qPrintable(text));
}

void TestEngineErrorText::namesFileAndSubject()
{
    EngineError e{ErrorCode::DamagedSheet, QStringLiteral("工资"),
                  QStringLiteral("xl/worksheets/sheet2.xml: ...")};
    QCOMPARE(engineErrorText(e), u"工作表“工资”已损坏"_qs);
    e.file = QStringLiteral("乙.xlsx");
    QCOMPARE(engineErrorText(e), u"文件“乙.xlsx”：工作表“工资”已损坏"_qs);
    e.subject = QStringLiteral("a%1b"); // a subject is shown as it is
    QCOMPARE(engineErrorText(e), u"文件“乙.xlsx”：工作表“a%1b”已损坏"_qs);
}

void TestEngineErrorText::readsOldFormat()
{
    const EngineError e{ErrorCode::OldFormatXls, QString(), QString()};
    QVERIFY(engineErrorText(e).contains(u".xls"_qs));
    QVERIFY(engineErrorText(e).contains(u"另存为 .xlsx"_qs));
}

QTEST_GUILESS_MAIN(TestEngineErrorText)
#include "test_engine_error_text.moc"
