// Every engine failure reaches the user as Chinese text: one wording per code,
// naming the thing the failure is about and the file it came from.

#include "files/EngineErrorText.h"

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
    void documentTextForEveryCode_data();
    void documentTextForEveryCode();
    void documentTexts_data();
    void documentTexts();
    void workbookTexts_data();
    void workbookTexts();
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

void TestEngineErrorText::documentTextForEveryCode_data()
{
    everyCodeHasChineseText_data();
}

void TestEngineErrorText::documentTextForEveryCode()
{
    QFETCH(int, code);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    for (const QString& subject : {QString(), QStringLiteral("{#名单}")}) {
        const EngineError e{ErrorCode(code), subject, QStringLiteral("some English detail")};
        const QString text = documentErrorText(e);
        QVERIFY2(hasChinese(text), qPrintable(text));
        QVERIFY2(!withoutFileKinds(text).remove(u"Word"_qs).contains(latin), qPrintable(text));
        QVERIFY(!text.contains(u"English"_qs));
    }
}

// What the document template generator says when the filler refuses a template.
void TestEngineErrorText::documentTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, ErrorCode c, const QString& subject, const QString& text) {
        QTest::newRow(name) << int(c) << subject << text;
    };
    const QString notDocx = QStringLiteral("文件不是 Word 文档（.docx）");
    const QString damaged = QStringLiteral("文档已损坏，无法读取");
    row("not zip", ErrorCode::NotZip, {}, notDocx);
    row("old .doc", ErrorCode::OldFormatXls, {}, notDocx);
    row("not document", ErrorCode::NotDocument, {}, notDocx);
    row("missing part", ErrorCode::MissingPart, u"word/document.xml"_qs, notDocx);
    row("damaged", ErrorCode::ArchiveDamaged, u"word/document.xml"_qs, damaged);
    row("too large", ErrorCode::ArchiveTooLarge, {}, damaged);
    row("broken xml", ErrorCode::BrokenXml, {}, damaged);
    row("broken package", ErrorCode::BrokenPackage, {}, damaged);
    row("encrypted", ErrorCode::Encrypted, {}, u"文档设有密码"_qs);
    row("across", ErrorCode::TagAcrossParagraphs, u"{na"_qs, u"标签“{na”的“{”和“}”不在同一段落中"_qs);
    row("across, no tag", ErrorCode::TagAcrossParagraphs, {}, u"标签的“{”和“}”不在同一段落中"_qs);
    row("unmatched", ErrorCode::UnmatchedOpeningTag, u"{#loop}"_qs,
        u"开始标签“{#loop}”缺少对应的结束标签"_qs);
    row("not siblings", ErrorCode::SectionNotSiblings, u"{#people}"_qs,
        u"标签“{#people}”和它的结束标签不在同级的表格行或段落中"_qs);
    row("too deep", ErrorCode::TooDeep, u"{x}"_qs, u"文档的表格或区段嵌套过深"_qs);
    row("picture format", ErrorCode::PictureFormat, u"image/tiff"_qs, u"表格中有无法放入文档的图片"_qs);
    row("write", ErrorCode::WriteFailed, {}, u"无法写出生成的文档"_qs);
}

void TestEngineErrorText::documentTexts()
{
    QFETCH(int, code);
    QFETCH(QString, subject);
    QFETCH(QString, text);
    QCOMPARE(documentErrorText(EngineError{ErrorCode(code), subject, QStringLiteral("detail")}), text);
}

// What the pages that take workbooks only say: no word of documents where the
// general wording names both kinds; every other code reads as the general one.
void TestEngineErrorText::workbookTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, ErrorCode c, const QString& subject, const QString& text) {
        QTest::newRow(name) << int(c) << subject << text;
    };
    row("not zip", ErrorCode::NotZip, {}, u"文件不是有效的 xlsx 表格文件"_qs);
    row("broken package", ErrorCode::BrokenPackage, {}, u"文件结构已损坏，不是有效的 xlsx 表格文件"_qs);
    row("broken package, subject", ErrorCode::BrokenPackage, u"Sheet1"_qs, u"文件结构已损坏（“Sheet1”）"_qs);
    row("old xls", ErrorCode::OldFormatXls, {},
        u"这是旧版 .xls 格式的文件，请用表格软件另存为 .xlsx 后再试"_qs);
    row("damaged sheet", ErrorCode::DamagedSheet, u"数据"_qs, u"工作表“数据”已损坏"_qs);
}

void TestEngineErrorText::workbookTexts()
{
    QFETCH(int, code);
    QFETCH(QString, subject);
    QFETCH(QString, text);
    const EngineError e{ErrorCode(code), subject, QStringLiteral("detail")};
    QCOMPARE(workbookErrorText(e), text);
    QVERIFY2(!workbookErrorText(e).contains(u"docx"_qs), qPrintable(workbookErrorText(e)));
    // The document pages and the general wording keep their own words.
    if (ErrorCode(code) == ErrorCode::NotZip) {
        QCOMPARE(engineErrorText(e), u"文件不是有效的 xlsx 或 docx 文件"_qs);
        QCOMPARE(documentErrorText(e), u"文件不是 Word 文档（.docx）"_qs);
    }
}

QTEST_GUILESS_MAIN(TestEngineErrorText)
#include "test_engine_error_text.moc"
