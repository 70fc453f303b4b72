// The data value of document templates: its truth and its text.

#include "docx/DocumentValue.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace ooxml;

Q_DECLARE_METATYPE(ooxml::DocumentValue)

class TestDocumentValue : public QObject {
    Q_OBJECT

private slots:
    void truth_data();
    void truth();
    void text_data();
    void text();
    void recordLookup();
};

void TestDocumentValue::truth_data()
{
    QTest::addColumn<DocumentValue>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing") << DocumentValue() << false;
    QTest::newRow("false") << DocumentValue(false) << false;
    QTest::newRow("true") << DocumentValue(true) << true;
    QTest::newRow("0") << DocumentValue(0) << false;
    QTest::newRow("-0") << DocumentValue(-0.0) << false;
    QTest::newRow("0.001") << DocumentValue(0.001) << true;
    QTest::newRow("empty text") << DocumentValue("") << false;
    QTest::newRow("text 0") << DocumentValue("0") << true;
    QTest::newRow("text false") << DocumentValue("false") << true;
    QTest::newRow("space") << DocumentValue(" ") << true;
    QTest::newRow("empty record") << DocumentValue(DocumentRecord()) << true;
    QTest::newRow("picture") << DocumentValue(PictureValue()) << true;
}

void TestDocumentValue::truth()
{
    QFETCH(DocumentValue, value);
    QFETCH(bool, expected);
    QCOMPARE(value.isTrue(), expected);
}

void TestDocumentValue::text_data()
{
    QTest::addColumn<DocumentValue>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << DocumentValue() << QString();
    QTest::newRow("1") << DocumentValue(1.0) << QStringLiteral("1");
    QTest::newRow("2.5") << DocumentValue(2.5) << QStringLiteral("2.5");
    QTest::newRow("0.1") << DocumentValue(0.1) << QStringLiteral("0.1");
    QTest::newRow("0.1+0.2") << DocumentValue(0.1 + 0.2) << QStringLiteral("0.30000000000000004");
    QTest::newRow("-3") << DocumentValue(-3) << QStringLiteral("-3");
    QTest::newRow("-0") << DocumentValue(-0.0) << QStringLiteral("0");
    QTest::newRow("million, no grouping") << DocumentValue(1e6) << QStringLiteral("1000000");
    QTest::newRow("phone") << DocumentValue(13800138000.0) << QStringLiteral("13800138000");
    QTest::newRow("small") << DocumentValue(1e-7) << QStringLiteral("0.0000001");
    QTest::newRow("1e23, shortest digits then zeros")
        << DocumentValue(1e23) << QStringLiteral("100000000000000000000000");
    QTest::newRow("-1.5e22") << DocumentValue(-1.5e22) << QStringLiteral("-15000000000000000000000");
    QTest::newRow("2^53+2") << DocumentValue(9007199254740994.0) << QStringLiteral("9007199254740994");
    QTest::newRow("1e300") << DocumentValue(1e300) << QStringLiteral("1") + QString(300, QLatin1Char('0'));
    QTest::newRow("123.456") << DocumentValue(123.456) << QStringLiteral("123.456");
    QTest::newRow("-0.000123") << DocumentValue(-0.000123) << QStringLiteral("-0.000123");
    QTest::newRow("smallest denormal")
        << DocumentValue(5e-324) << QStringLiteral("0.") + QString(323, QLatin1Char('0')) + QLatin1Char('5');
    QTest::newRow("true") << DocumentValue(true) << QStringLiteral("true");
    QTest::newRow("false") << DocumentValue(false) << QStringLiteral("false");
    QTest::newRow("text with line feed") << DocumentValue("a\nb") << QStringLiteral("a\nb");
    QTest::newRow("list") << DocumentValue(DocumentList{DocumentValue("x")}) << QString();
}

void TestDocumentValue::text()
{
    QFETCH(DocumentValue, value);
    QFETCH(QString, expected);
    QCOMPARE(value.toText(), expected);
}

void TestDocumentValue::recordLookup()
{
    const DocumentValue r(DocumentRecord{{QStringLiteral("姓名"), DocumentValue("张三")},
                                         {QStringLiteral("a b"), DocumentValue(1)}});
    QVERIFY(r.field(QStringLiteral("姓名")));
    QCOMPARE(r.field(QStringLiteral("姓名"))->text(), QStringLiteral("张三"));
    QVERIFY(r.field(QStringLiteral("a b")));
    QVERIFY(!r.field(QStringLiteral("ab")));
    QVERIFY(!r.field(QStringLiteral("姓名 ")));
    QVERIFY(!r.field(QStringLiteral("ＡＢ")));
    QVERIFY(!DocumentValue("x").field(QStringLiteral("x")));
    // Copies share their elements.
    const DocumentValue copy = r;
    QCOMPARE(&copy.record(), &r.record());
}

QTEST_GUILESS_MAIN(TestDocumentValue)
#include "test_document_value.moc"
