// The three formula operations (moving a shared formula, renaming a sheet,
// renaming a table) cut formulas with one scanner: each row of the table gives a
// formula and what every operation makes of it, so the rules for strings, quoted
// sheet names, structured references and other books' references are the same
// for all three.

#include "xlsx/Workbook.h"

#include <QtTest>

using namespace ooxml;

class TestFormulaScan : public QObject {
    Q_OBJECT

private slots:
    void shifted_data() { formulas(); }
    void shifted();
    void sheetRenamed_data() { formulas(); }
    void sheetRenamed();
    void tableRenamed_data() { formulas(); }
    void tableRenamed();

private:
    void formulas();
};

// Shifted: one row down and one column right. Sheet renamed: Sheet1 to "My Sheet".
// Table renamed: Table1 to Table1_2.
void TestFormulaScan::formulas()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shifted");
    QTest::addColumn<QString>("sheetRenamed");
    QTest::addColumn<QString>("tableRenamed");

    QTest::newRow("string with quotes and brackets") << u"\"a\"\"b[c]Sheet1!A1\"&Sheet1!A1&Table1[x]"_qs
                                                     << u"\"a\"\"b[c]Sheet1!A1\"&Sheet1!B2&Table1[x]"_qs
                                                     << u"\"a\"\"b[c]Sheet1!A1\"&'My Sheet'!A1&Table1[x]"_qs
                                                     << u"\"a\"\"b[c]Sheet1!A1\"&Sheet1!A1&Table1_2[x]"_qs;
    QTest::newRow("quoted sheet names, spaces and ''")
        << u"'It''s 1'!A1+'sheet1'!$B2+'Sheet1 x'!C3"_qs << u"'It''s 1'!B2+'sheet1'!$B3+'Sheet1 x'!D4"_qs
        << u"'It''s 1'!A1+'My Sheet'!$B2+'Sheet1 x'!C3"_qs << u"'It''s 1'!A1+'sheet1'!$B2+'Sheet1 x'!C3"_qs;
    QTest::newRow("this row") << u"Table1[[#This Row],[Col]]*A1"_qs << u"Table1[[#This Row],[Col]]*B2"_qs
                              << u"Table1[[#This Row],[Col]]*A1"_qs << u"Table1_2[[#This Row],[Col]]*A1"_qs;
    // Columns named "a]A1" and "b[c": the former scanner of shared formulas ended
    // the reference at the first ] and moved the A1 inside the column name.
    QTest::newRow("nested brackets with escapes")
        << u"SUM(Table1[[a']A1]:[b'[c]])+A1"_qs << u"SUM(Table1[[a']A1]:[b'[c]])+B2"_qs
        << u"SUM(Table1[[a']A1]:[b'[c]])+A1"_qs << u"SUM(Table1_2[[a']A1]:[b'[c]])+A1"_qs;
    // A column named "#Total": the former sheet renamer took its ' for a quoted
    // sheet name that never closed and left Sheet1 behind it unrenamed.
    QTest::newRow("escaped # in a column, then a sheet")
        << u"Table1['#Total]+Sheet1!A1"_qs << u"Table1['#Total]+Sheet1!B2"_qs
        << u"Table1['#Total]+'My Sheet'!A1"_qs << u"Table1_2['#Total]+Sheet1!A1"_qs;
    // [1] is another book: the former sheet renamer renamed that book's Sheet1 too.
    QTest::newRow("another book's sheet and name")
        << u"[1]Sheet1!A1+Sheet1!A1+[1]!Table1"_qs << u"[1]Sheet1!B2+Sheet1!B2+[1]!Table1"_qs
        << u"[1]Sheet1!A1+'My Sheet'!A1+[1]!Table1"_qs << u"[1]Sheet1!A1+Sheet1!A1+[1]!Table1"_qs;
    QTest::newRow("another book's quoted sheet")
        << u"'[Book 2.xlsx]Sheet1'!A1+A1"_qs << u"'[Book 2.xlsx]Sheet1'!B2+B2"_qs
        << u"'[Book 2.xlsx]Sheet1'!A1+A1"_qs << u"'[Book 2.xlsx]Sheet1'!A1+A1"_qs;
    QTest::newRow("functions, anchors, whole table")
        << u"LOG10(A1)+$A$1+A$1+$A1+ROWS(Table1)+ROWS(table1[])"_qs
        << u"LOG10(B2)+$A$1+B$1+$A2+ROWS(Table1)+ROWS(table1[])"_qs
        << u"LOG10(A1)+$A$1+A$1+$A1+ROWS(Table1)+ROWS(table1[])"_qs
        << u"LOG10(A1)+$A$1+A$1+$A1+ROWS(Table1_2)+ROWS(Table1_2[])"_qs;
    QTest::newRow("unclosed string runs to the end")
        << u"Sheet1!A1&\"Table1[x] Sheet1!A1"_qs << u"Sheet1!B2&\"Table1[x] Sheet1!A1"_qs
        << u"'My Sheet'!A1&\"Table1[x] Sheet1!A1"_qs << u"Sheet1!A1&\"Table1[x] Sheet1!A1"_qs;
    QTest::newRow("unclosed sheet quote runs to the end")
        << u"A1+Table1+'Sheet1!A1"_qs << u"B2+Table1+'Sheet1!A1"_qs << u"A1+Table1+'Sheet1!A1"_qs
        << u"A1+Table1_2+'Sheet1!A1"_qs;
    // The former scanner of shared formulas ended brackets at the first ] and moved
    // the A1 after it; all three operations now leave a bracket that never closes
    // as it stands, to the end.
    QTest::newRow("unclosed bracket runs to the end")
        << u"A1+Table1[[#Data],[A1]+A1"_qs << u"B2+Table1[[#Data],[A1]+A1"_qs
        << u"A1+Table1[[#Data],[A1]+A1"_qs << u"A1+Table1_2[[#Data],[A1]+A1"_qs;
}

void TestFormulaScan::shifted()
{
    QFETCH(QString, formula);
    QFETCH(QString, shifted);
    QCOMPARE(shiftFormula(formula, 1, 1), shifted);
}

void TestFormulaScan::sheetRenamed()
{
    QFETCH(QString, formula);
    QFETCH(QString, sheetRenamed);
    QCOMPARE(renameSheetInFormula(formula, u"Sheet1"_qs, u"My Sheet"_qs), sheetRenamed);
}

void TestFormulaScan::tableRenamed()
{
    QFETCH(QString, formula);
    QFETCH(QString, tableRenamed);
    QCOMPARE(renameTableInFormula(formula, u"Table1"_qs, u"Table1_2"_qs), tableRenamed);
}

QTEST_GUILESS_MAIN(TestFormulaScan)
#include "test_formula_scan.moc"
