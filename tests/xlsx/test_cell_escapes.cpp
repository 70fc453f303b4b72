// Characters that XML cannot hold are kept in cell text as _xHHHH_ (and an
// underscore that would start such a sequence as _x005F_): decoded where text
// is read for showing or filling, left as they are where the XML is copied
// (split, merge), written where the engine writes text (filled templates).

#include "TestData.h"
#include "XlsxBuilder.h"

#include "xlsx/SheetEdit.h"
#include "xlsx/Workbook.h"

#include <QtTest>

using namespace ooxml;

class TestCellEscapes : public QObject {
    Q_OBJECT

private slots:
    void decoded_data() { cases(); }
    void decoded();
    void encodedRoundTrip_data() { cases(); }
    void encodedRoundTrip();
    void readFromCells_data() { cases(); }
    void readFromCells();
    void keptWhenCopied_data() { cases(); }
    void keptWhenCopied();
    void writtenByTheEngine_data() { cases(); }
    void writtenByTheEngine();

private:
    void cases();
};

// Text as the file holds it (inside <t>, XML-escaped) and as a reader shows it.
void TestCellEscapes::cases()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("escape control character") << u"Data_x001B_[32m1"_qs << u"Data\x1b[32m1"_qs;
    QTest::newRow("carriage return") << u"line1_x000D_"_qs << u"line1\r"_qs;
    QTest::newRow("escaped underscore") << u"a_x005F_x0041_b"_qs << u"a_x0041_b"_qs;
    QTest::newRow("escaped escape of NUL") << u"_x005F_x0000_"_qs << u"_x0000_"_qs;
    QTest::newRow("plain letter, lower-case hex") << u"_x0041__x004a_"_qs << u"AJ"_qs;
    QTest::newRow("surrogate pair") << u"_xD83D__xDE00_"_qs << u"\U0001F600"_qs;
    QTest::newRow("not escapes") << u"_x00G1_ _x0041 x0041_ _X0041_ __"_qs
                                 << u"_x00G1_ _x0041 x0041_ _X0041_ __"_qs;
    QTest::newRow("plain text") << u"张三 a_b"_qs << u"张三 a_b"_qs;
}

void TestCellEscapes::decoded()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(decodeCellText(stored), shown);
}

void TestCellEscapes::encodedRoundTrip()
{
    QFETCH(QString, shown);
    const QString written = encodeCellText(shown);
    QCOMPARE(decodeCellText(written), shown);
    for (QChar c : written) // nothing XML cannot hold is left
        QVERIFY2(c.unicode() >= 0x20 || c == u'\t' || c == u'\n', qPrintable(written));
}

namespace {

XlsxBuilder bookWith(const QString& stored)
{
    XlsxBuilder b;
    const QByteArray t = stored.toUtf8();
    b.strings = {"<t>" + t + "</t>", "<r><t>" + t + "</t></r>"};
    b.sheet(u"表一"_qs,
            XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                               "<c r=\"C1\" t=\"inlineStr\"><is><t>"
                               + t + "</t></is></c></row>"));
    b.sheet(u"表二"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    return b;
}

} // namespace

void TestCellEscapes::readFromCells()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    Workbook wb;
    EngineError error;
    QVERIFY(wb.load(bookWith(stored).build(), &error));
    const std::optional<SheetData> sheet = wb.readSheet(0, &error);
    QVERIFY2(sheet, qPrintable(error.detail));
    QCOMPARE(sheet->find(0, 0)->value.text, shown); // shared string
    QCOMPARE(sheet->find(0, 1)->value.text, shown); // rich text run
    QCOMPARE(sheet->find(0, 1)->value.runs.value(0).text, shown);
    QCOMPARE(sheet->find(0, 2)->value.text, shown); // inline string
}

void TestCellEscapes::keptWhenCopied()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const QByteArray t = "<t>" + stored.toUtf8() + "</t>";
    EngineError error;
    // Split: the kept sheet's strings, as they were.
    Workbook split;
    QVERIFY(split.load(bookWith(stored).build(), &error));
    QVERIFY2(split.keepOnlySheet(0, &error), qPrintable(error.detail));
    const std::optional<QByteArray> splitOut = split.save(&error);
    QVERIFY2(splitOut, qPrintable(error.detail));
    Workbook back;
    QVERIFY(back.load(*splitOut, &error));
    QVERIFY2(back.package().read(u"xl/sharedStrings.xml"_qs, &error)->contains(t), t.constData());
    QCOMPARE(back.readSheet(0, &error)->find(0, 0)->value.text, shown);
    // Merge: copied into another workbook.
    XlsxBuilder other;
    other.sheet(u"底"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    Workbook merged;
    Workbook source;
    QVERIFY(merged.load(other.build(), &error) && source.load(bookWith(stored).build(), &error));
    QVERIFY2(merged.copySheet(source, 0, u"表一"_qs, &error) >= 0, qPrintable(error.detail));
    const std::optional<QByteArray> mergedOut = merged.save(&error);
    QVERIFY2(mergedOut, qPrintable(error.detail));
    Workbook mergedBack;
    QVERIFY(mergedBack.load(*mergedOut, &error));
    const QByteArray sheetXml = *mergedBack.package().read(mergedBack.sheets()[1].part, &error);
    const QByteArray strings =
        mergedBack.package().read(u"xl/sharedStrings.xml"_qs, &error).value_or(QByteArray());
    QVERIFY2(sheetXml.contains(t) || strings.contains(t), (sheetXml + strings).constData());
    QCOMPARE(mergedBack.readSheet(1, &error)->find(0, 2)->value.text, shown);
}

void TestCellEscapes::writtenByTheEngine()
{
    QFETCH(QString, shown);
    Workbook wb;
    EngineError error;
    QVERIFY(wb.load(bookWith(u"x"_qs).build(), &error));
    SheetEdit edit;
    edit.cells.append({1, 0, false, shown});
    QVERIFY2(SheetEditor::edit(wb, 1, edit, &error), qPrintable(error.detail));
    const std::optional<QByteArray> out = wb.save(&error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook back;
    QVERIFY(back.load(*out, &error));
    const QByteArray xml = *back.package().read(back.sheets()[1].part, &error);
    for (char c : xml) // no character XML cannot hold, no reference to one
        QVERIFY2(uchar(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r', xml.constData());
    QVERIFY2(!xml.contains("&#"), xml.constData());
    QCOMPARE(back.readSheet(1, &error)->find(1, 0)->value.text, shown);
}

QTEST_GUILESS_MAIN(TestCellEscapes)
#include "test_cell_escapes.moc"
