// The template language of the spreadsheet template generator: placeholders,
// numbers and identifiers, sheet keys, the binding of sheets to rows, sheet
// names, and the template cells of a workbook.

#include "TemplateGenerators/SheetTemplate.h"
#include "XlsxBuilder.h"
#include "xlsx/Workbook.h"

#include <QTest>

namespace {

// One row from a paste "title\ttitle\nvalue\tvalue".
PastedRow rowOf(const QString& paste)
{
    const PastedTable t = ParsePastedTable(paste);
    return t.rows.value(0);
}

} // namespace

class TestSheetTemplate : public QObject {
    Q_OBJECT

private slots:
    void fill_data()
    {
        QTest::addColumn<QString>("paste");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<QString>("result");
        QTest::addColumn<double>("number");

        const QString p = QStringLiteral("姓名\t年龄\t编号\ta\tb\ta{b\t空\n张三\t25\t007\tA\tB\tAB\t\n");
        QTest::newRow("text around") << p << u"{姓名}先生"_qs << false << u"张三先生"_qs << 0.0;
        QTest::newRow("number") << p << u"{年龄}"_qs << true << u"25"_qs << 25.0;
        QTest::newRow("unknown key") << p << u"{未知}"_qs << false << QString() << 0.0;
        QTest::newRow("empty field") << p << u"{空}"_qs << false << QString() << 0.0;
        QTest::newRow("two placeholders") << p << u"{a}{b}"_qs << false << u"AB"_qs << 0.0;
        QTest::newRow("brace inside key") << p << u"{a{b}"_qs << false << u"AB"_qs << 0.0;
        QTest::newRow("key with space") << p << u"{ 姓名}"_qs << false << QString() << 0.0;
        QTest::newRow("empty braces") << p << u"{}"_qs << false << u"{}"_qs << 0.0;
        QTest::newRow("line break inside") << p << u"{姓\n名}"_qs << false << u"{姓\n名}"_qs << 0.0;
        QTest::newRow("formula-like text") << p << u"合计={年龄}"_qs << false << u"合计=25"_qs << 0.0;
        QTest::newRow("not rescanned")
            << QStringLiteral("x\ty\n{y}\tY\n") << u"{x}"_qs << false << u"{y}"_qs << 0.0;
        QTest::newRow("unclosed") << p << u"{姓名"_qs << false << u"{姓名"_qs << 0.0;
        QTest::newRow("keyword field") << p << u"{关键词}"_qs << false << u"张三|zhangsan|zs"_qs << 0.0;

        // Numbers: plain decimals only.
        const QString n = QStringLiteral("v\n%1\n");
        auto num = [&](const char* name, const QString& value, bool isNumber, double number) {
            QTest::newRow(name) << n.arg(value) << u"{v}"_qs << isNumber << value << number;
        };
        num("zero", u"0"_qs, true, 0);
        num("half", u"0.5"_qs, true, 0.5);
        num("negative fraction", u"-0.25"_qs, true, -0.25);
        num("trailing zero", u"-3.50"_qs, true, -3.5);
        num("fifteen digits", u"123456789012345"_qs, true, 123456789012345.0);
        num("grouping", u"1,000"_qs, false, 0);
        num("unit", u"25 岁"_qs, false, 0);
        num("plus", u"+5"_qs, false, 0);
        num("exponent", u"1e5"_qs, false, 0);
        num("space", u" 5"_qs, false, 0);
        num("point only", u"5."_qs, false, 0);
        num("leading point", u".5"_qs, false, 0);
        num("minus only", u"-"_qs, false, 0);
        // Identifiers stay text exactly as typed.
        num("leading zero", u"007"_qs, false, 0);
        num("leading zero 0123", u"0123"_qs, false, 0);
        num("negative leading zero", u"-007"_qs, false, 0);
        num("leading zero fraction", u"00.5"_qs, false, 0);
        num("identity number", u"110101199003074512"_qs, false, 0);
        num("card number", u"6222020200112233445"_qs, false, 0);
        num("sixteen digits", u"1234567890123456"_qs, false, 0);
        num("sixteen with point", u"123456789012.3456"_qs, false, 0);
        num("small fraction", u"0.000123"_qs, true, 0.000123);
    }

    void fill()
    {
        QFETCH(QString, paste);
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(QString, result);
        QFETCH(double, number);
        const FilledValue v = FillPlaceholders(text, rowOf(paste));
        QCOMPARE(v.isNumber, isNumber);
        QCOMPARE(v.text, result);
        if (isNumber)
            QCOMPARE(v.number, number);
    }

    void placeholderDetection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("has");
        QTest::newRow("plain") << u"{姓名}"_qs << true;
        QTest::newRow("no braces") << u"姓    名"_qs << false;
        QTest::newRow("empty") << u"{}"_qs << false;
        QTest::newRow("empty then real") << u"{}{a}"_qs << true;
        QTest::newRow("broken by line") << u"{姓\n名}"_qs << false;
        QTest::newRow("reversed") << u"}a{"_qs << false;
    }
    void placeholderDetection()
    {
        QFETCH(QString, text);
        QFETCH(bool, has);
        QCOMPARE(hasPlaceholder(text), has);
    }

    void sheetKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("no digits") << u"张三"_qs << u"张三"_qs;
        QTest::newRow("leading") << u"01张三"_qs << u"张三"_qs;
        QTest::newRow("trailing") << u"张三2"_qs << u"张三"_qs;
        QTest::newRow("first run only") << u"1班2组"_qs << u"班2组"_qs;
        QTest::newRow("all digits") << u"2024"_qs << QString();
        QTest::newRow("middle") << u"a12b3"_qs << u"ab3"_qs;
        QTest::newRow("full-width digits stay") << u"１张三"_qs << u"１张三"_qs;
        QTest::newRow("arabic-indic digits stay")
            << QString(QChar(0x0661)) + u"x"_qs << QString(QChar(0x0661)) + u"x"_qs;
    }
    void sheetKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(SheetKey(name), key);
    }

    void binding_data()
    {
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("paste");
        QTest::addColumn<QStringList>("newSheets"); // "name@row"
        QTest::addColumn<QStringList>("existing"); // "sheet@row"
        QTest::addColumn<int>("withoutName");

        QTest::newRow("all new") << QStringList{u"模板"_qs} << u"表名\n张三\n李四\n"_qs
                                 << QStringList{u"张三@0"_qs, u"李四@1"_qs} << QStringList{} << 0;
        QTest::newRow("existing with number")
            << QStringList{u"模板"_qs, u"01张三"_qs} << u"表名\n张三\n2班\n"_qs << QStringList{u"2班@1"_qs}
            << QStringList{u"1@0"_qs} << 0;
        QTest::newRow("template sheet key never bound")
            << QStringList{u"表格模板"_qs} << u"表名\n表格模板\n"_qs << QStringList{} << QStringList{} << 0;
        QTest::newRow("template sheet key with digits")
            << QStringList{u"1模板"_qs} << u"表名\n模板\n"_qs << QStringList{} << QStringList{} << 0;
        QTest::newRow("repeated new name asks twice")
            << QStringList{u"模板"_qs} << u"表名\nA\nA\n"_qs << QStringList{u"A@0"_qs, u"A@1"_qs}
            << QStringList{} << 0;
        QTest::newRow("repeated existing name: first row")
            << QStringList{u"模板"_qs, u"A"_qs} << u"表名\tx\nA\t1\nA\t2\n"_qs << QStringList{}
            << QStringList{u"1@0"_qs} << 0;
        QTest::newRow("two sheets one row") << QStringList{u"模板"_qs, u"1A"_qs, u"2A"_qs} << u"表名\nA\n"_qs
                                            << QStringList{} << QStringList{u"1@0"_qs, u"2@0"_qs} << 0;
        QTest::newRow("unclaimed sheet") << QStringList{u"模板"_qs, u"B"_qs} << u"表名\nA\n"_qs
                                         << QStringList{u"A@0"_qs} << QStringList{} << 0;
        QTest::newRow("rows without 表名") << QStringList{u"模板"_qs} << u"姓名\t表名\n甲\n乙\tB\n丙\n"_qs
                                           << QStringList{u"B@1"_qs} << QStringList{} << 2;
        QTest::newRow("no 表名 column")
            << QStringList{u"模板"_qs} << u"姓名\n甲\n"_qs << QStringList{} << QStringList{} << 1;
        QTest::newRow("empty 表名 asks for a sheet") << QStringList{u"模板"_qs} << u"姓名\t表名\n甲\t\n"_qs
                                                     << QStringList{u"@0"_qs} << QStringList{} << 0;
        QTest::newRow("empty 表名 matches an all-digit sheet")
            << QStringList{u"模板"_qs, u"2024"_qs} << u"姓名\t表名\n甲\t\n"_qs << QStringList{}
            << QStringList{u"1@0"_qs} << 0;
        QTest::newRow("case matters for keys") << QStringList{u"模板"_qs, u"abc"_qs} << u"表名\nABC\n"_qs
                                               << QStringList{u"ABC@0"_qs} << QStringList{} << 0;
    }
    void binding()
    {
        QFETCH(QStringList, sheets);
        QFETCH(QString, paste);
        QFETCH(QStringList, newSheets);
        QFETCH(QStringList, existing);
        QFETCH(int, withoutName);
        const SheetBinding b = BindSheets(sheets, ParsePastedTable(paste));
        QStringList gotNew;
        for (const auto& n : b.newSheets)
            gotNew << QStringLiteral("%1@%2").arg(n.name).arg(n.row);
        QStringList gotExisting;
        for (auto it = b.existing.cbegin(); it != b.existing.cend(); ++it)
            gotExisting << QStringLiteral("%1@%2").arg(it.key()).arg(it.value());
        gotExisting.sort();
        QCOMPARE(gotNew, newSheets);
        QCOMPARE(gotExisting, existing);
        QCOMPARE(b.rowsWithoutName, withoutName);
    }

    void sheetNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rule");
        const QStringList existing{u"表格模板"_qs, u"Data"_qs};
        auto row = [&](const char* tag, const QString& n, SheetNameRule r) {
            QTest::newRow(tag) << n << int(r);
        };
        row("ok", u"张三"_qs, SheetNameRule::Ok);
        row("empty", QString(), SheetNameRule::Empty);
        for (const QString& c : {u"*"_qs, u"?"_qs, u":"_qs, u"\\"_qs, u"/"_qs, u"["_qs, u"]"_qs})
            QTest::newRow(qPrintable(u"char "_qs + c))
                << (u"a"_qs + c + u"b"_qs) << int(SheetNameRule::ForbiddenCharacter);
        row("apostrophe first", u"'a"_qs, SheetNameRule::Apostrophe);
        row("apostrophe last", u"a'"_qs, SheetNameRule::Apostrophe);
        row("apostrophe inside", u"a'b"_qs, SheetNameRule::Ok);
        row("History", u"History"_qs, SheetNameRule::Reserved);
        row("history lower", u"history"_qs, SheetNameRule::Reserved);
        row("taken", u"表格模板"_qs, SheetNameRule::Taken);
        row("taken case", u"DATA"_qs, SheetNameRule::Taken);
    }
    void sheetNames()
    {
        QFETCH(QString, name);
        QFETCH(int, rule);
        QCOMPARE(int(CheckSheetName(name, {u"表格模板"_qs, u"Data"_qs})), rule);
    }

    void cutNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cut");
        const QString forty = QString(40, QChar(u'名'));
        QTest::newRow("short") << u"张三"_qs << u"张三"_qs;
        QTest::newRow("31") << QString(31, QChar(u'a')) << QString(31, QChar(u'a'));
        QTest::newRow("32") << QString(32, QChar(u'a')) << QString(31, QChar(u'a'));
        QTest::newRow("40") << forty << forty.left(31);
        // A character outside the basic plane at the cut is not split in half.
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("surrogate at cut")
            << QString(30, QChar(u'a')) + emoji + u"b"_qs << QString(30, QChar(u'a'));
    }
    void cutNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, cut);
        QCOMPARE(CutSheetName(name), cut);
    }

    void templateCells()
    {
        XlsxBuilder b;
        b.strings = {"<t>{姓名}</t>", "<t>姓    名</t>", "<t>{出生日期}</t>",
                     "<r><t>{学</t></r><r><rPr><b/></rPr><t>历}</t></r>", "<t>{a\n}</t>"};
        b.sheet(
            u"表格模板"_qs,
            XlsxBuilder::cells(
                "<row r=\"2\"><c r=\"M2\" t=\"s\"><v>2</v></c><c r=\"C2\" t=\"s\"><v>0</v></c>"
                "<c r=\"B2\" t=\"s\"><v>1</v></c></row>"
                "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>3</v></c><c r=\"B3\"><f>\"{x}\"&amp;1</f><v>0</v></c>"
                "<c r=\"C3\"><v>12.5</v></c><c r=\"D3\" t=\"b\"><v>1</v></c><c r=\"E3\" t=\"s\"><v>4</v></c></row>"));
        b.sheet(u"Other"_qs,
                XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>{x}</t></is></c></row>"));
        ooxml::Workbook wb;
        QString error;
        QVERIFY2(wb.load(b.build(), &error), qPrintable(error));
        ooxml::EngineError e;
        const auto cells = FindTemplateCells(wb, &e);
        QVERIFY(cells);
        QStringList got;
        for (const TemplateCell& c : *cells)
            got << c.address + u"="_qs + c.text;
        // Reading order although the file lists M2 before C2; rich text without
        // its formatting; the formula's text; other sheets are not looked at.
        QCOMPARE(got,
                 (QStringList{u"C2={姓名}"_qs, u"M2={出生日期}"_qs, u"A3={学历}"_qs, u"B3=\"{x}\"&1"_qs}));
    }
};

QTEST_GUILESS_MAIN(TestSheetTemplate)
#include "test_sheet_template.moc"
