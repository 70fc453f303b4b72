// GenerateWorkbook on small workbooks: what the filled sheets hold, what the
// template sheet keeps, visibility, print areas, sizes, pictures, the count and
// the refusals. Everything written is read back by the workbook engine.

#include "TemplateGenerators/ExcelTemplateGeneration.h"
#include "OpenpyxlRead.h"
#include "PackageCheck.h"
#include "TestData.h"
#include "Wine.h"
#include "XlsxBuilder.h"
#include "files/WorkbookJobs.h"
#include "package/Zip.h"
#include "xlsx/SheetEdit.h"
#include "xlsx/Workbook.h"

#include <QFile>
#include <QSet>
#include <QTest>

namespace {

// A template sheet: a title merged over A1:C1, labels and placeholders in rows
// 2 and 3, a formula placeholder, styled cells (style 1) and sizes.
XlsxBuilder formBook()
{
    XlsxBuilder b;
    b.xfs.append("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>");
    b.fonts.append("<font><b/><sz val=\"14\"/><name val=\"宋体\"/></font>");
    b.strings = {"<t>表格模板</t>", "<t>姓名</t>", "<t>{姓名}</t>", "<t>{年龄}</t>", "<t>{编号}先生</t>"};
    b.sheet(
        u"表格模板"_qs,
        "<cols><col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"20\" customWidth=\"1\"/></cols>"
            + XlsxBuilder::cells(
                "<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c></row>"
                "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" s=\"1\" t=\"s\"><v>2</v></c>"
                "<c r=\"C2\" s=\"1\" t=\"s\"><v>3</v></c></row>"
                "<row r=\"3\" ht=\"26\" customHeight=\"1\"><c r=\"A3\" t=\"s\"><v>4</v></c>"
                "<c r=\"B3\" t=\"str\"><f>\"{姓名}\"&amp;\"!\"</f><v>x</v></c></row>")
            + "<mergeCells count=\"1\"><mergeCell ref=\"A1:C1\"/></mergeCells>");
    return b;
}

// A chart sheet named 图表, with nothing but its view.
XlsxBuilder::Sheet chartSheet()
{
    XlsxBuilder::Sheet chart;
    chart.name = u"图表"_qs;
    chart.kind = "chartsheet";
    chart.body = "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    return chart;
}

const QString kPaste =
    u"表名\t姓名\t年龄\t编号\n张三\t张三\t25\t007\n李四\t李四\t-3.50\t110101199003074512\n"_qs;

struct Output {
    ooxml::Workbook wb;
    QList<ooxml::SheetData> sheets;
    bool ok = false;
};

std::unique_ptr<Output> readBack(const QByteArray& bytes)
{
    auto out = std::make_unique<Output>();
    QString error;
    if (!out->wb.load(bytes, &error)) {
        qWarning("output does not load: %s", qPrintable(error));
        return out;
    }
    for (int i = 0; i < out->wb.sheets().size(); ++i) {
        std::optional<ooxml::SheetData> s = out->wb.readSheet(i, &error);
        if (!s) {
            qWarning("sheet %d does not read: %s", i, qPrintable(error));
            return out;
        }
        out->sheets.append(*s);
    }
    out->ok = true;
    return out;
}

QString valueAt(const ooxml::SheetData& s, const QString& ref)
{
    int r, c;
    ooxml::parseCellReference(ref, &r, &c);
    const ooxml::Cell* cell = s.find(r, c);
    if (!cell)
        return u"<none>"_qs;
    using T = ooxml::CellValue::Type;
    switch (cell->value.type) {
    case T::Number:
        return u"n:"_qs + QString::number(cell->value.number, 'g', 17);
    case T::Text:
        return u"s:"_qs + cell->value.text + (cell->value.formula.isEmpty() ? QString() : u" f"_qs);
    case T::Empty:
        return cell->value.formula.isEmpty() ? u"empty"_qs : u"formula"_qs;
    default:
        return u"other"_qs;
    }
}

int styleAt(const ooxml::SheetData& s, const QString& ref)
{
    int r, c;
    ooxml::parseCellReference(ref, &r, &c);
    const ooxml::Cell* cell = s.find(r, c);
    return cell ? cell->style : -1;
}

QStringList sheetList(const ooxml::Workbook& wb)
{
    QStringList out;
    for (const auto& s : wb.sheets())
        out << s.name + (s.state == ooxml::SheetState::Visible ? QString() : u"(hidden)"_qs);
    return out;
}

double heightOf(const ooxml::SheetData& s, int row)
{
    for (const auto& r : s.rows)
        if (r.row == row)
            return r.height;
    return 0;
}

double widthOf(const ooxml::SheetData& s, int column)
{
    for (const auto& c : s.columns)
        if (column >= c.first && column <= c.last)
            return c.width;
    return 0;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray zipEntry(const QByteArray& zip, const QString& name)
{
    ooxml::ZipReader reader;
    QString error;
    if (!reader.open(zip, &error))
        return {};
    return reader.read(reader.indexOf(name), &error).value_or(QByteArray());
}

} // namespace

class TestExcelTemplateGeneration : public QObject {
    Q_OBJECT

private slots:
    void fillsCopiesKeepingTheTemplate()
    {
        const GenerateResult r = GenerateWorkbook(formBook().build(), ParsePastedTable(kPaste), {});
        QVERIFY2(r.bytes, qPrintable(generateFailureDetail(r.failure)));
        QCOMPARE(r.changed, 2);
        auto out = readBack(*r.bytes);
        QVERIFY(out->ok);
        QCOMPARE(sheetList(out->wb), (QStringList{u"表格模板"_qs, u"张三"_qs, u"李四"_qs}));

        const ooxml::SheetData& t = out->sheets[0];
        QCOMPARE(valueAt(t, u"B2"_qs), u"s:{姓名}"_qs);
        QCOMPARE(valueAt(t, u"C2"_qs), u"s:{年龄}"_qs);
        QCOMPARE(valueAt(t, u"B3"_qs), u"s:x f"_qs);

        const ooxml::SheetData& a = out->sheets[1];
        QCOMPARE(valueAt(a, u"A1"_qs), u"s:表格模板"_qs);
        QCOMPARE(valueAt(a, u"B2"_qs), u"s:张三"_qs);
        QCOMPARE(valueAt(a, u"C2"_qs), u"n:25"_qs);
        QCOMPARE(valueAt(a, u"A3"_qs), u"s:007先生"_qs);
        // A formula holding a placeholder becomes its text, filled, without formula.
        QCOMPARE(valueAt(a, u"B3"_qs), u"s:\"张三\"&\"!\""_qs);
        const ooxml::SheetData& b = out->sheets[2];
        QCOMPARE(valueAt(b, u"C2"_qs), u"n:-3.5"_qs);
        QCOMPARE(valueAt(b, u"A3"_qs), u"s:110101199003074512先生"_qs);
        // Filled cells keep their style; merges, sizes stay as on the template.
        QCOMPARE(styleAt(a, u"B2"_qs), 1);
        QCOMPARE(styleAt(a, u"C2"_qs), 1);
        QCOMPARE(a.merges.size(), 1);
        QCOMPARE(heightOf(a, 0), 30.0);
        QCOMPARE(widthOf(a, 2), 20.0);
    }

    void identifiersStayText()
    {
        XlsxBuilder b;
        b.strings = {"<t>{编号}</t>", "<t>{身份证号}</t>", "<t>{金额}</t>"};
        b.sheet(
            u"模板"_qs,
            XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                               "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"));
        const GenerateResult r = GenerateWorkbook(
            b.build(), ParsePastedTable(u"表名\t编号\t身份证号\t金额\nA\t007\t110101199003074512\t0.5\n"_qs),
            {});
        QVERIFY(r.bytes);
        auto out = readBack(*r.bytes);
        QVERIFY(out->ok);
        QCOMPARE(valueAt(out->sheets[1], u"A1"_qs), u"s:007"_qs);
        QCOMPARE(valueAt(out->sheets[1], u"B1"_qs), u"s:110101199003074512"_qs);
        QCOMPARE(valueAt(out->sheets[1], u"C1"_qs), u"n:0.5"_qs);
    }

    void existingSheetsAndVisibility_data()
    {
        QTest::addColumn<bool>("hideUnchanged");
        QTest::addColumn<QStringList>("sheets");
        QTest::newRow("hide on") << true
                                 << QStringList{u"表格模板"_qs, u"01张三"_qs, u"其他"_qs + u"(hidden)"_qs,
                                                u"隐藏李四(hidden)"_qs, u"李四"_qs};
        QTest::newRow("hide off") << false
                                  << QStringList{u"表格模板"_qs, u"01张三"_qs, u"其他"_qs,
                                                 u"隐藏李四(hidden)"_qs, u"李四"_qs};
    }
    void existingSheetsAndVisibility()
    {
        QFETCH(bool, hideUnchanged);
        QFETCH(QStringList, sheets);
        XlsxBuilder b = formBook();
        // 01张三 already exists and has something at B2; 其他 belongs to nobody;
        // 隐藏李四 is hidden and its key (隐藏李四) matches no row.
        b.sheet(u"01张三"_qs,
                XlsxBuilder::cells("<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>old</t></is></c></row>"));
        b.sheet(u"其他"_qs, XlsxBuilder::cells(""));
        b.sheet(u"隐藏李四"_qs, XlsxBuilder::cells(""), "hidden");
        GenerateOptions options;
        options.hideUnchanged = hideUnchanged;
        const GenerateResult r = GenerateWorkbook(b.build(), ParsePastedTable(kPaste), options);
        QVERIFY2(r.bytes, qPrintable(generateFailureDetail(r.failure)));
        QCOMPARE(r.changed, 2);
        auto out = readBack(*r.bytes);
        QVERIFY(out->ok);
        QCOMPARE(sheetList(out->wb), sheets);
        // The existing sheet is filled at the template cells' addresses; cells that
        // did not exist there are made.
        QCOMPARE(valueAt(out->sheets[1], u"B2"_qs), u"s:张三"_qs);
        QCOMPARE(valueAt(out->sheets[1], u"C2"_qs), u"n:25"_qs);
        QCOMPARE(valueAt(out->sheets[1], u"A3"_qs), u"s:007先生"_qs);
    }

    void claimedHiddenSheetShownOnlyWhenHiding()
    {
        XlsxBuilder b = formBook();
        b.sheet(u"张三"_qs, XlsxBuilder::cells(""), "hidden");
        for (bool hide : {true, false}) {
            GenerateOptions options;
            options.hideUnchanged = hide;
            const GenerateResult r = GenerateWorkbook(b.build(), ParsePastedTable(u"表名\n张三\n"_qs),
                                                      options);
            QVERIFY(r.bytes);
            auto out = readBack(*r.bytes);
            QCOMPARE(sheetList(out->wb),
                     (QStringList{u"表格模板"_qs, hide ? u"张三"_qs : u"张三(hidden)"_qs}));
        }
    }

    void emptyPasteHidesAllButTemplate()
    {
        XlsxBuilder b = formBook();
        b.sheet(u"A"_qs, XlsxBuilder::cells(""));
        const GenerateResult r = GenerateWorkbook(b.build(), ParsePastedTable(QString()), {});
        QVERIFY(r.bytes);
        QCOMPARE(r.changed, 0);
        auto out = readBack(*r.bytes);
        QCOMPARE(sheetList(out->wb), (QStringList{u"表格模板"_qs, u"A(hidden)"_qs}));
    }

    void templateSheetNeverFilled()
    {
        const GenerateResult r = GenerateWorkbook(formBook().build(),
                                                  ParsePastedTable(u"表名\t姓名\n表格模板\t甲\n"_qs), {});
        QVERIFY(r.bytes);
        QCOMPARE(r.changed, 0);
        auto out = readBack(*r.bytes);
        QCOMPARE(sheetList(out->wb), QStringList{u"表格模板"_qs});
        QCOMPARE(valueAt(out->sheets[0], u"B2"_qs), u"s:{姓名}"_qs);
    }

    void printAreas_data()
    {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("expected"); // of the copy; "" = none
        QTest::newRow("none gives A1:G20") << QByteArray() << true << u"'张三'!$A$1:$G$20"_qs;
        QTest::newRow("template's own") << QByteArray(
            "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">表格模板!$A$1:$C$3</definedName></definedNames>")
                                        << true << u"'张三'!$A$1:$C$3"_qs;
        QTest::newRow("switch off, none") << QByteArray() << false << QString();
        QTest::newRow("switch off, copy keeps template's") << QByteArray(
            "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'表格模板'!$A$1:$B$2</definedName></definedNames>")
                                                           << false << u"张三!$A$1:$B$2"_qs;
    }
    void printAreas()
    {
        QFETCH(QByteArray, names);
        QFETCH(bool, same);
        QFETCH(QString, expected);
        XlsxBuilder b = formBook();
        b.workbookExtra = names;
        GenerateOptions options;
        options.samePrintArea = same;
        const GenerateResult r = GenerateWorkbook(b.build(), ParsePastedTable(u"表名\n张三\n"_qs), options);
        QVERIFY(r.bytes);
        auto out = readBack(*r.bytes);
        const std::optional<QString> area = ooxml::SheetEditor::printArea(out->wb, 1);
        QCOMPARE(area.value_or(QString()), expected);
        // The template sheet's own print area is not touched.
        const std::optional<QString> own = ooxml::SheetEditor::printArea(out->wb, 0);
        QCOMPARE(own.has_value(), !names.isEmpty());
    }

    void chartSheetsAreLeftAsTheyAre()
    {
        // A template book with a chart sheet among its sheets: the chart sheet
        // has no cells to size and takes no print area; it is hidden like any
        // sheet no row names, and its part keeps what it had.
        XlsxBuilder b = formBook();
        b.sheets.append(chartSheet());
        const QByteArray book = b.build();
        for (bool stamp : {true, false}) {
            GenerateOptions options;
            options.stampCopies = stamp;
            const GenerateResult r = GenerateWorkbook(book, ParsePastedTable(kPaste), options);
            QVERIFY2(r.bytes, qPrintable(generateFailureDetail(r.failure)));
            QCOMPARE(r.changed, 2);
            ooxml::Workbook out;
            QString error;
            QVERIFY2(out.load(*r.bytes, &error), qPrintable(error));
            QCOMPARE(sheetList(out),
                     (QStringList{u"表格模板"_qs, u"图表(hidden)"_qs, u"张三"_qs, u"李四"_qs}));
            QVERIFY(!ooxml::SheetEditor::printArea(out, 1));
            QVERIFY(ooxml::SheetEditor::printArea(out, 2));
            const QByteArray chartXml = *out.package().read(out.sheets()[1].part, nullptr);
            QVERIFY2(chartXml.endsWith(
                         "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews></chartsheet>"),
                     chartXml.constData());
            const std::optional<ooxml::SheetData> filled = out.readSheet(3, &error);
            QVERIFY2(filled, qPrintable(error));
            QCOMPARE(valueAt(*filled, u"B2"_qs), u"s:李四"_qs);
        }
    }

    void chartSheetFirstIsRefused()
    {
        // The first sheet is the template; a chart sheet there has no cells to
        // fill, and copies of it would be reported as filled with nothing placed.
        XlsxBuilder b = formBook();
        b.sheets.prepend(chartSheet());
        const QByteArray book = b.build();
        for (bool stamp : {true, false}) {
            GenerateOptions options;
            options.stampCopies = stamp;
            const GenerateResult r = GenerateWorkbook(book, ParsePastedTable(kPaste), options);
            QVERIFY(!r.bytes);
            QCOMPARE(r.changed, 0);
            QCOMPARE(ooxml::errorCodeName(r.failure.error.code),
                     ooxml::errorCodeName(ooxml::ErrorCode::NotAWorksheet));
            QCOMPARE(r.failure.error.subject, u"图表"_qs);
            QVERIFY2(generateFailureText(r.failure).contains(u"“图表”不是工作表"_qs),
                     qPrintable(generateFailureText(r.failure)));
        }
    }

    void nothingPlacedIsNoChange()
    {
        // A template without placeholders: its copies are made, but no value is
        // placed anywhere, so no sheet is reported as changed.
        XlsxBuilder b;
        b.strings = {"<t>固定文字</t>"};
        b.sheet(u"表格模板"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"));
        for (bool stamp : {true, false}) {
            GenerateOptions options;
            options.stampCopies = stamp;
            const GenerateResult r = GenerateWorkbook(b.build(), ParsePastedTable(kPaste), options);
            QVERIFY2(r.bytes, qPrintable(generateFailureDetail(r.failure)));
            QCOMPARE(r.changed, 0);
        }
    }

    void strictTemplateFilledAndMerged()
    {
        // A Strict template comes out a usual workbook that other programs read
        // whole (they see no sheet of a Strict one), merged either way round.
        for (bool stamp : {true, false}) {
            GenerateOptions options;
            options.stampCopies = stamp;
            const GenerateResult r = GenerateWorkbook(
                readFixture(u"strict.xlsx"_qs), ParsePastedTable(u"表名\t名\n甲\t一\n乙\t二\n"_qs), options);
            QVERIFY2(r.bytes, qPrintable(generateFailureDetail(r.failure)));
            QCOMPARE(partsWithStrictNames(*r.bytes), QStringList());
            SKIP_SECOND_READER_UNDER_WINE();
            const OpenpyxlBook filled = readWithOpenpyxl(*r.bytes);
            QVERIFY2(filled.ok, qPrintable(filled.error));
            QCOMPARE(filled.names(), (QStringList{u"严格一"_qs, u"严格二"_qs, u"甲"_qs, u"乙"_qs}));
            QCOMPARE(filled.sheets[2].cells, filled.sheets[0].cells);

            for (bool strictFirst : {false, true}) {
                ooxml::EngineError mergeError;
                const QByteArray usual = readFixture(u"merge_a.xlsx"_qs);
                const std::optional<QByteArray> merged = strictFirst
                    ? mergeWorkbooks({*r.bytes, usual}, &mergeError)
                    : mergeWorkbooks({usual, *r.bytes}, &mergeError);
                QVERIFY2(merged, qPrintable(mergeError.detail));
                const OpenpyxlBook book = readWithOpenpyxl(*merged);
                QVERIFY2(book.ok, qPrintable(book.error));
                QCOMPARE(book.names().size(), 6);
                QVERIFY2(book.names().contains(u"甲"_qs) && book.names().contains(u"严格一"_qs),
                         qPrintable(book.names().join(u", "_qs)));
            }
        }
    }

    void filledTextXmlCannotHold()
    {
        // A pasted value with a control character, and one that reads like an
        // escape: written the spreadsheet way, read back as pasted.
        const QString paste =
            u"表名\t姓名\t年龄\t编号\n甲\ta\x1b[1mb\t_x0041_\t1\n乙\tc\x01d\t2\t_x005F_\n"_qs;
        for (bool stamp : {true, false}) {
            GenerateOptions options;
            options.stampCopies = stamp;
            const GenerateResult r = GenerateWorkbook(formBook().build(), ParsePastedTable(paste), options);
            QVERIFY2(r.bytes, qPrintable(generateFailureDetail(r.failure)));
            auto out = readBack(*r.bytes);
            QVERIFY(out->ok);
            QCOMPARE(valueAt(out->sheets[1], u"B2"_qs), u"s:a\x1b[1mb"_qs);
            QCOMPARE(valueAt(out->sheets[1], u"C2"_qs), u"s:_x0041_"_qs);
            QCOMPARE(valueAt(out->sheets[2], u"B2"_qs), u"s:c\x01d"_qs);
            QCOMPARE(valueAt(out->sheets[2], u"A3"_qs), u"s:_x005F_先生"_qs);
            for (int i = 1; i <= 2; ++i) {
                const QByteArray xml = *out->wb.package().read(out->wb.sheets()[i].part, nullptr);
                QVERIFY2(!xml.contains("&#") && !xml.contains('\x1b') && !xml.contains('\x01'),
                         xml.constData());
            }
        }
    }

    void sizesOfExistingSheets()
    {
        XlsxBuilder b = formBook();
        // Values in rows 1, 4 and 6; its own heights and a wide column B.
        b.sheet(
            u"张三"_qs,
            "<cols><col min=\"2\" max=\"2\" width=\"50\" customWidth=\"1\"/><col min=\"300\" max=\"300\" width=\"7\" customWidth=\"1\"/></cols>"
                + XlsxBuilder::cells(
                    "<row r=\"1\" ht=\"50\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                    "<row r=\"2\" ht=\"55\" customHeight=\"1\"><c r=\"D2\"><v>1</v></c></row>"
                    "<row r=\"4\" ht=\"40\" customHeight=\"1\"><c r=\"A4\"><v>1</v></c></row>"
                    "<row r=\"6\" ht=\"44\" customHeight=\"1\"><c r=\"A6\"><v>1</v></c></row>"
                    "<row r=\"9\" ht=\"12\" customHeight=\"1\"><c r=\"A9\"><v>1</v></c></row>"));
        for (bool same : {true, false}) {
            GenerateOptions options;
            options.sameCellSize = same;
            const GenerateResult r = GenerateWorkbook(b.build(), ParsePastedTable(u"表名\n张三\n"_qs),
                                                      options);
            QVERIFY(r.bytes);
            auto out = readBack(*r.bytes);
            QVERIFY(out->ok);
            const ooxml::SheetData& s = out->sheets[1];
            if (same) {
                // Template's sized rows: 1 (30), 2 (none of its own), 3 (26). Once
                // filled, this sheet's rows with values are 1, 2, 3 (the template
                // cells' places), 4, 6 and 9.
                QCOMPARE(heightOf(s, 0), 30.0);
                QCOMPARE(heightOf(s, 1), 0.0); // no height of its own, not 9 pt
                QCOMPARE(heightOf(s, 2), 26.0);
                QCOMPARE(heightOf(s, 3), 40.0); // beyond the noted rows: left alone
                QCOMPARE(heightOf(s, 8), 12.0);
                QCOMPARE(widthOf(s, 0), 10.0);
                QCOMPARE(widthOf(s, 1), 0.0); // the template does not size B
                QCOMPARE(widthOf(s, 2), 20.0);
                QCOMPARE(widthOf(s, 299), 7.0); // beyond IU: left alone
                // The cells written into the template cells' places are there too.
                QCOMPARE(valueAt(s, u"A1"_qs), u"n:1"_qs);
            } else {
                QCOMPARE(heightOf(s, 0), 50.0);
                QCOMPARE(heightOf(s, 1), 55.0);
                QCOMPARE(heightOf(s, 3), 40.0);
                QCOMPARE(widthOf(s, 1), 50.0);
            }
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("paste");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rule");
        using K = GenerateFailure::Kind;
        QTest::newRow("colon") << u"表名\na:b\n"_qs << int(K::BadSheetName)
                               << int(SheetNameRule::ForbiddenCharacter);
        QTest::newRow("slash") << u"表名\na/b\n"_qs << int(K::BadSheetName)
                               << int(SheetNameRule::ForbiddenCharacter);
        QTest::newRow("empty") << u"表名\tx\n\t1\n"_qs << int(K::BadSheetName) << int(SheetNameRule::Empty);
        QTest::newRow("apostrophe") << u"表名\n'a\n"_qs << int(K::BadSheetName)
                                    << int(SheetNameRule::Apostrophe);
        QTest::newRow("History") << u"表名\nHistory\n"_qs << int(K::BadSheetName)
                                 << int(SheetNameRule::Reserved);
        QTest::newRow("twice") << u"表名\nA\nA\n"_qs << int(K::SameNewName) << int(SheetNameRule::Ok);
        QTest::newRow("same after cut") << (u"表名\n"_qs + QString(31, QChar(u'名')) + u"甲\n"_qs
                                            + QString(31, QChar(u'名')) + u"乙\n"_qs)
                                        << int(K::SameNewName) << int(SheetNameRule::Ok);
        QTest::newRow("template name in other case")
            << u"表名\nsheet\n"_qs << int(K::BadSheetName) << int(SheetNameRule::Taken);
    }
    void refusals()
    {
        QFETCH(QString, paste);
        QFETCH(int, kind);
        QFETCH(int, rule);
        XlsxBuilder b;
        b.sheet(
            u"Sheet"_qs,
            XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>{表名}</t></is></c></row>"));
        const GenerateResult r = GenerateWorkbook(b.build(), ParsePastedTable(paste), {});
        QVERIFY(!r.bytes);
        QCOMPARE(int(r.failure.kind), kind);
        if (kind == int(GenerateFailure::Kind::BadSheetName))
            QCOMPARE(int(r.failure.rule), rule);
        QVERIFY(!generateFailureText(r.failure).isEmpty());
    }

    void unreadableTemplate()
    {
        const GenerateResult r = GenerateWorkbook("not a zip", ParsePastedTable(kPaste), {});
        QVERIFY(!r.bytes);
        QCOMPARE(r.failure.kind, GenerateFailure::Kind::Unreadable);
    }

    void longNameIsCut()
    {
        const QString forty = QString(40, QChar(u'长'));
        const GenerateResult r = GenerateWorkbook(
            formBook().build(), ParsePastedTable(u"表名\t姓名\n"_qs + forty + u"\t甲\n"_qs), {});
        QVERIFY(r.bytes);
        auto out = readBack(*r.bytes);
        QCOMPARE(sheetList(out->wb), (QStringList{u"表格模板"_qs, forty.left(31)}));
        QCOMPARE(valueAt(out->sheets[1], u"B2"_qs), u"s:甲"_qs);
    }

    void rowsWithoutNameAreSkipped()
    {
        const GenerateResult r = GenerateWorkbook(formBook().build(),
                                                  ParsePastedTable(u"姓名\t表名\n甲\n乙\tB\n"_qs), {});
        QVERIFY(r.bytes);
        QCOMPARE(r.rowsWithoutName, 1);
        QCOMPARE(r.changed, 1);
        auto out = readBack(*r.bytes);
        QCOMPARE(sheetList(out->wb), (QStringList{u"表格模板"_qs, u"B"_qs}));
    }

    void picturesAreOnEveryCopy()
    {
        const QByteArray book = readFixture(u"picture.xlsx"_qs);
        QVERIFY(!book.isEmpty());
        const GenerateResult r = GenerateWorkbook(book, ParsePastedTable(u"表名\nA\nB\n"_qs), {});
        QVERIFY(r.bytes);
        auto out = readBack(*r.bytes);
        QCOMPARE(out->wb.sheets().size(), 3);
        const ooxml::Package& pkg = out->wb.package();
        QStringList drawings;
        for (const auto& s : out->wb.sheets()) {
            QString drawing;
            for (const auto& rel : pkg.relationships(s.part))
                if (rel.type.endsWith(u"/drawing"_qs))
                    drawing = pkg.resolve(s.part, rel);
            QVERIFY2(!drawing.isEmpty(), qPrintable(s.name));
            drawings << drawing;
            bool image = false;
            for (const auto& rel : pkg.relationships(drawing))
                image = image || (rel.type.endsWith(u"/image"_qs) && pkg.has(pkg.resolve(drawing, rel)));
            QVERIFY2(image, qPrintable(s.name));
        }
        drawings.removeDuplicates();
        QCOMPARE(drawings.size(), 3); // each sheet its own drawing
    }

    // New sheets after the first are stamped out of the first one's saved XML;
    // the workbook must be the one the engine gives copying every sheet itself.
    void stampedCopiesMatchEngineCopies_data()
    {
        QTest::addColumn<QByteArray>("book");
        QTest::addColumn<QString>("paste");
        QTest::addColumn<bool>("samePrintArea");
        QString many = u"表名\t姓名\t年龄\t编号\n"_qs;
        for (int i = 1; i <= 20; ++i)
            many += u"人%1\t<张&三>\"%1\"\t%2\t0%1\n"_qs.arg(i).arg(i % 3 ? QString::number(i * 1.5)
                                                                          : u"x"_qs);
        QTest::newRow("form, two rows") << formBook().build() << kPaste << true;
        QTest::newRow("form, twenty rows to escape") << formBook().build() << many << true;
        QTest::newRow("form, own print areas") << formBook().build() << many << false;
        QTest::newRow("picture") << readFixture(u"picture.xlsx"_qs) << u"表名\nA\nB\nC\n"_qs << true;
        const QByteArray zip = readFile(
            QStringLiteral(ORVANE_TEST_DATA "/../../resources/files/表格模板生成_示例文件.zip"));
        QTest::newRow("sample") << zipEntry(zip, u"表格模板.xlsx"_qs)
                                << QString::fromUtf8(zipEntry(zip, u"表格文本数据.txt"_qs)) << true;
    }

    void stampedCopiesMatchEngineCopies()
    {
        QFETCH(QByteArray, book);
        QFETCH(QString, paste);
        QFETCH(bool, samePrintArea);
        QVERIFY(!book.isEmpty());
        GenerateOptions options;
        options.samePrintArea = samePrintArea;
        const GenerateResult stamped = GenerateWorkbook(book, ParsePastedTable(paste), options);
        options.stampCopies = false;
        const GenerateResult engine = GenerateWorkbook(book, ParsePastedTable(paste), options);
        QVERIFY(stamped.bytes && engine.bytes);
        QCOMPARE(stamped.changed, engine.changed);
        auto a = readBack(*stamped.bytes);
        auto b = readBack(*engine.bytes);
        QVERIFY(a->ok && b->ok);
        QCOMPARE(sheetList(a->wb), sheetList(b->wb));
        QVERIFY(a->wb.sheets().size() >= 3);
        QSet<QString> drawings;
        for (int i = 0; i < a->wb.sheets().size(); ++i) {
            const QString name = a->wb.sheets()[i].name;
            // The sheet XML itself, byte for byte.
            QCOMPARE(a->wb.package().read(a->wb.sheets()[i].part, nullptr),
                     b->wb.package().read(b->wb.sheets()[i].part, nullptr));
            QCOMPARE(ooxml::SheetEditor::printArea(a->wb, i).value_or(u"<none>"_qs),
                     ooxml::SheetEditor::printArea(b->wb, i).value_or(u"<none>"_qs));
            const auto relsA = a->wb.package().relationships(a->wb.sheets()[i].part);
            const auto relsB = b->wb.package().relationships(b->wb.sheets()[i].part);
            QCOMPARE(relsA.size(), relsB.size());
            for (int k = 0; k < relsA.size(); ++k) {
                QCOMPARE(relsA[k].type, relsB[k].type);
                const QString target = a->wb.package().resolve(a->wb.sheets()[i].part, relsA[k]);
                QVERIFY2(a->wb.package().has(target), qPrintable(name + u" "_qs + target));
                QCOMPARE(
                    a->wb.package().read(target, nullptr),
                    b->wb.package().read(b->wb.package().resolve(b->wb.sheets()[i].part, relsB[k]), nullptr));
                QCOMPARE(
                    a->wb.package().contentType(target),
                    b->wb.package().contentType(b->wb.package().resolve(b->wb.sheets()[i].part, relsB[k])));
                if (relsA[k].type.endsWith(u"/drawing"_qs)) {
                    QVERIFY2(!drawings.contains(target), qPrintable(name)); // each sheet its own
                    drawings.insert(target);
                }
            }
        }
    }

    void sampleArchive()
    {
        const QByteArray zip = readFile(
            QStringLiteral(ORVANE_TEST_DATA "/../../resources/files/表格模板生成_示例文件.zip"));
        QVERIFY(!zip.isEmpty());
        const QByteArray templ = zipEntry(zip, u"表格模板.xlsx"_qs);
        const QByteArray text = zipEntry(zip, u"表格文本数据.txt"_qs);
        QVERIFY(
            !zipEntry(zip, u"表格数据（注意是将表格的文本数据复制到Orvane的文本框中）.xlsx"_qs).isEmpty());
        const GenerateResult r = GenerateWorkbook(templ, ParsePastedTable(QString::fromUtf8(text)), {});
        QVERIFY(r.bytes);
        QCOMPARE(r.changed, 9);
        auto out = readBack(*r.bytes);
        QCOMPARE(out->wb.sheets().size(), 10);
        QCOMPARE(out->wb.sheets()[0].name, u"表格模板"_qs);
        QCOMPARE(out->wb.sheets()[1].name, u"林晓雯"_qs);
        QCOMPARE(valueAt(out->sheets[1], u"C2"_qs), u"s:林晓雯"_qs);
        QCOMPARE(valueAt(out->sheets[1], u"M2"_qs), u"s:1995-03-12"_qs);
        QCOMPARE(out->sheets[1].merges.size(), out->sheets[0].merges.size());
    }
};

QTEST_GUILESS_MAIN(TestExcelTemplateGeneration)
#include "test_excel_template_generation.moc"
