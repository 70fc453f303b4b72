// A cell's attributes (t, r, s) written with character or entity references mean
// what XML says they mean once the references are decoded: t="&#115;" is a shared
// string cell. The sheet reader, split and merge must all agree with each other and
// with a second reader (openpyxl) about such cells.

#include "OpenpyxlRead.h"
#include "Wine.h"
#include "XlsxBuilder.h"

#include "xlsx/Workbook.h"

#include <QtTest>

using namespace ooxml;

namespace {

XlsxBuilder bookWith(const QByteArray& cell)
{
    XlsxBuilder b;
    b.strings = {"<t>张三</t>", "<t>李四</t>"};
    // Style 1 shows dates, so a style index that is read wrongly shows as a number.
    b.xfs.append(
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    b.sheet(u"表"_qs, XlsxBuilder::cells("<row r=\"3\">" + cell + "</row>"));
    return b;
}

// "B3=张三" as both readers print it; the date as ISO text.
QString shown(const SheetData& data, const QString& reference)
{
    int row = 0, column = 0;
    if (!parseCellReference(reference, &row, &column))
        return QStringLiteral("bad reference %1").arg(reference);
    const Cell* c = data.find(row, column);
    if (!c)
        return QStringLiteral("no cell at %1 (%2 cells)").arg(reference).arg(data.cells.size());
    const CellValue& v = c->value;
    switch (v.type) {
    case CellValue::Type::Text:
        return reference + u'=' + v.text;
    case CellValue::Type::Date:
        return reference + u'=' + v.dateTime.toString(u"yyyy-MM-ddTHH:mm:ss"_qs);
    case CellValue::Type::Number:
        return reference + u'=' + QString::number(v.number);
    default:
        return reference + QStringLiteral(" empty");
    }
}

} // namespace

class TestAttributeReferences : public QObject {
    Q_OBJECT
private slots:
    void readAsDecoded_data();
    void readAsDecoded();
};

void TestAttributeReferences::readAsDecoded_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("expected");

    QTest::newRow("t decimal reference")
        << QByteArray("<c r=\"B3\" t=\"&#115;\"><v>0</v></c>") << u"B3=张三"_qs;
    QTest::newRow("t hex reference") << QByteArray("<c r=\"B3\" t=\"&#x73;\"><v>1</v></c>") << u"B3=李四"_qs;
    QTest::newRow("t inline string by references")
        << QByteArray("<c r=\"B3\" t=\"&#105;nline&#x53;tr\"><is><t>内联</t></is></c>") << u"B3=内联"_qs;
    QTest::newRow("t single-quoted reference")
        << QByteArray("<c r='B3' t='&#115;'><v>1</v></c>") << u"B3=李四"_qs;
    QTest::newRow("r by references") << QByteArray("<c r=\"&#68;&#x33;\" t=\"s\"><v>0</v></c>")
                                     << u"D3=张三"_qs;
    QTest::newRow("r partly by reference")
        << QByteArray("<c r=\"C&#51;\" t=\"s\"><v>1</v></c>") << u"C3=李四"_qs;
    QTest::newRow("s by reference") << QByteArray("<c r=\"B3\" s=\"&#49;\"><v>45322</v></c>")
                                    << u"B3=2024-01-31T00:00:00"_qs;
    QTest::newRow("all three by references")
        << QByteArray("<c r=\"&#69;3\" s=\"&#x30;\" t=\"&#115;\"><v>1</v></c>") << u"E3=李四"_qs;
    QTest::newRow("entity reference in a string value")
        << QByteArray("<c r=\"B3\" t=\"&#115;tr\"><f>\"a\"&amp;\"b\"</f><v>a&amp;b&lt;&gt;</v></c>")
        << u"B3=a&b<>"_qs;
    QTest::newRow("index by reference")
        << QByteArray("<c r=\"B3\" t=\"&#115;\"><v>&#49;</v></c>") << u"B3=李四"_qs;
}

void TestAttributeReferences::readAsDecoded()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, expected);
    const QString reference = expected.section(u'=', 0, 0);
    const QByteArray bytes = bookWith(cell).build();

    // The sheet reader, as the grid preview and the data workbook use it.
    Workbook wb;
    EngineError error;
    QVERIFY2(wb.load(bytes, &error), qPrintable(error.detail));
    const std::optional<SheetData> data = wb.readSheet(0, &error);
    QVERIFY2(data, qPrintable(error.detail));
    QCOMPARE(data->cells.size(), 1);
    QCOMPARE(shown(*data, reference), expected);

    // Split keeps the value (the string it names stays in the output's table).
    Workbook split;
    QVERIFY(split.load(bytes, &error));
    QVERIFY2(split.keepOnlySheet(0, &error), qPrintable(error.detail));
    const std::optional<QByteArray> splitOut = split.save(&error);
    QVERIFY2(splitOut, qPrintable(error.detail));
    Workbook splitBack;
    QVERIFY2(splitBack.load(*splitOut, &error), qPrintable(error.detail));
    QCOMPARE(shown(*splitBack.readSheet(0, &error), reference), expected);

    // Merge into a book whose own strings come first, so indices move.
    XlsxBuilder target;
    target.strings = {"<t>甲</t>", "<t>乙</t>", "<t>丙</t>"};
    target.sheet(u"首"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>"));
    Workbook merged, source;
    QVERIFY(merged.load(target.build(), &error) && source.load(bytes, &error));
    QVERIFY2(merged.copySheet(source, 0, u"表"_qs, &error) >= 0, qPrintable(error.detail));
    const std::optional<QByteArray> mergedOut = merged.save(&error);
    QVERIFY2(mergedOut, qPrintable(error.detail));
    Workbook mergedBack;
    QVERIFY2(mergedBack.load(*mergedOut, &error), qPrintable(error.detail));
    QCOMPARE(shown(*mergedBack.readSheet(1, &error), reference), expected);
    QCOMPARE(shown(*mergedBack.readSheet(0, &error), u"A1"_qs), u"A1=丙"_qs);

    // A second reader sees the same value in the same place, in the source and
    // in both outputs.
    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook other = readWithOpenpyxl(bytes, true);
    QVERIFY2(other.ok, qPrintable(other.error));
    QCOMPARE(other.sheets.size(), 1);
    QCOMPARE(other.sheets[0].cells, QStringList{expected});
    const OpenpyxlBook splitOther = readWithOpenpyxl(*splitOut, true);
    QVERIFY2(splitOther.ok, qPrintable(splitOther.error));
    QCOMPARE(splitOther.sheets[0].cells, QStringList{expected});
    const OpenpyxlBook mergedOther = readWithOpenpyxl(*mergedOut, true);
    QVERIFY2(mergedOther.ok, qPrintable(mergedOther.error));
    QCOMPARE(mergedOther.sheets.size(), 2);
    QCOMPARE(mergedOther.sheets[1].cells, QStringList{expected});
}

QTEST_GUILESS_MAIN(TestAttributeReferences)
#include "test_attribute_references.moc"
