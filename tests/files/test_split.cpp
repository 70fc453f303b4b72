#include "OpenpyxlRead.h"
#include "PackageCheck.h"
#include "RichCells.h"
#include "TestData.h"

#include "files/WorkbookFile.h"
#include "files/WorkbookJobs.h"
#include "package/Xml.h"
#include "package/Zip.h"
#include "xlsx/Workbook.h"

#include <QtTest>

using namespace ooxml;

namespace {

QStringList imageParts(const Workbook& wb)
{
    QStringList out;
    for (const QString& p : wb.package().partNames())
        if (wb.package().contentType(p).startsWith(u"image/"_qs))
            out << p;
    return out;
}

} // namespace

class TestSplit : public QObject {
    Q_OBJECT
private slots:
    void archiveHoldsOneWorkbookPerSheet_data();
    void archiveHoldsOneWorkbookPerSheet();
    void outputsKeepTheSheetAsItWas();
    void namesAndViewsFollowTheKeptSheet();
    void unreachablePartsAreDropped();
    void runsAreRepeatable();
    void eachOutputKeepsItsOwnInCellPictures();
    void richValueTablesPerOutput_data();
    void richValueTablesPerOutput();
    void brokenInputIsAnError_data();
    void brokenInputIsAnError();
    void loadWorkbookFile();
    void entryNamesAreSafe_data();
    void entryNamesAreSafe();
    void oddSheetNamesGiveSafeEntries();
};

void TestSplit::archiveHoldsOneWorkbookPerSheet_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("hidden sheet") << u"hidden_sheet.xlsx"_qs
                                  << QStringList{u"Sheet1.xlsx"_qs, u"数据.xlsx"_qs, u"Hidden.xlsx"_qs};
    QTest::newRow("single sheet") << u"single_sheet.xlsx"_qs << QStringList{u"唯一.xlsx"_qs};
    QTest::newRow("mixed") << u"split_mix.xlsx"_qs
                           << QStringList{u"综合.xlsx"_qs, u"第二页.xlsx"_qs, u"第三页.xlsx"_qs};
}

void TestSplit::archiveHoldsOneWorkbookPerSheet()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, entries);
    const QByteArray bytes = readFixture(fixture);
    ooxml::EngineError error;
    std::optional<QByteArray> zip = splitWorkbookArchive(bytes, &error);
    QVERIFY2(zip, qPrintable(error.detail));
    QCOMPARE(checkArchiveOfPackages(*zip), QStringList());
    ZipReader r;
    QVERIFY(r.open(*zip, &error));
    QStringList names;
    for (const ZipEntryInfo& e : r.entries())
        names << e.name;
    QCOMPARE(names, entries);
    for (int i = 0; i < r.entries().size(); ++i) {
        Workbook out;
        QVERIFY2(out.load(*r.read(i, &error), &error), qPrintable(error.detail));
        QCOMPARE(out.sheetNames(), QStringList{entries[i].chopped(5)});
        QCOMPARE(out.sheets()[0].state, SheetState::Visible);
    }
}

void TestSplit::outputsKeepTheSheetAsItWas()
{
    const QByteArray bytes = readFixture(u"split_mix.xlsx"_qs);
    ooxml::EngineError error;
    Workbook src;
    QVERIFY(src.load(bytes, &error));
    std::optional<QList<SplitOutput>> outputs = splitWorkbook(bytes, &error);
    QVERIFY2(outputs, qPrintable(error.detail));
    QCOMPARE(outputs->size(), src.sheets().size());
    for (int i = 0; i < outputs->size(); ++i) {
        QCOMPARE(outputs->at(i).sheetName, src.sheetNames()[i]);
        Workbook out;
        QVERIFY(out.load(outputs->at(i).bytes, &error));
        // The sheet part is carried over untouched, so the sheets read the same.
        QCOMPARE(*out.package().read(out.sheets()[0].part, nullptr),
                 *src.package().read(src.sheets()[i].part, nullptr));
        const SheetData a = *src.readSheet(i, &error);
        const SheetData b = *out.readSheet(0, &error);
        QCOMPARE(b.cells.size(), a.cells.size());
        for (int k = 0; k < a.cells.size(); ++k) {
            QCOMPARE(b.cells[k].value.text, a.cells[k].value.text);
            QCOMPARE(b.cells[k].value.dateTime, a.cells[k].value.dateTime);
            QCOMPARE(b.cells[k].value.formula, a.cells[k].value.formula);
            QCOMPARE(out.cellFormat(b.cells[k].style).numberFormat,
                     src.cellFormat(a.cells[k].style).numberFormat);
        }
        QCOMPARE(b.merges.size(), a.merges.size());
    }
    // 综合 holds a date, a formula, a merged range and a picture.
    Workbook first;
    QVERIFY(first.load(outputs->at(0).bytes, &error));
    QCOMPARE(imageParts(first).size(), 1);
    const SheetData d = *first.readSheet(0, &error);
    QCOMPARE(d.find(1, 0)->value.type, CellValue::Type::Date);
    QCOMPARE(d.find(1, 0)->value.dateTime.date(), QDate(2024, 1, 31));
}

void TestSplit::namesAndViewsFollowTheKeptSheet()
{
    ooxml::EngineError error;
    std::optional<QList<SplitOutput>> outputs = splitWorkbook(readFixture(u"split_mix.xlsx"_qs), &error);
    QVERIFY2(outputs, qPrintable(error.detail));
    QCOMPARE(outputs->size(), 3);
    for (int i = 0; i < 3; ++i) {
        Workbook out;
        QVERIFY(out.load(outputs->at(i).bytes, &error));
        pugi::xml_document doc;
        QVERIFY(parseXml(*out.package().read(u"xl/workbook.xml"_qs, nullptr), doc, nullptr));
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node v = childLocal(childLocal(root, "bookViews"), "workbookView"); v;
             v = v.next_sibling())
            QCOMPARE(v.attribute("activeTab").as_int(0), 0);
        QStringList names;
        for (pugi::xml_node n = childLocal(childLocal(root, "definedNames"), "definedName"); n;
             n = n.next_sibling()) {
            QVERIFY(n.attribute("localSheetId").as_int(0) == 0);
            names << qstr(n.attribute("name").value()) + u"="_qs + qstr(n.text().get());
        }
        if (i == 1) // 第二页 keeps its print area, now local to sheet 0
            QVERIFY2(names.join(u" "_qs).contains(u"_xlnm.Print_Area"_qs), qPrintable(names.join(u" "_qs)));
        else
            QVERIFY2(!names.join(u" "_qs).contains(u"_xlnm.Print_Area"_qs), qPrintable(names.join(u" "_qs)));
        // Names that pointed into a sheet that is gone now say #REF!, never a missing sheet.
        for (const QString& n : std::as_const(names))
            for (int k = 0; k < 3; ++k)
                if (k != i)
                    QVERIFY2(!n.contains(outputs->at(k).sheetName + u"'!"_qs)
                                 && !n.contains(outputs->at(k).sheetName + u"!"_qs),
                             qPrintable(n));
    }
}

void TestSplit::unreachablePartsAreDropped()
{
    ooxml::EngineError error;
    std::optional<QList<SplitOutput>> outputs = splitWorkbook(readFixture(u"split_mix.xlsx"_qs), &error);
    QVERIFY2(outputs, qPrintable(error.detail));
    Workbook third;
    QVERIFY(third.load(outputs->at(2).bytes, &error));
    QCOMPARE(imageParts(third), QStringList());
    for (const QString& p : third.package().partNames())
        QVERIFY2(!p.startsWith(u"xl/worksheets/"_qs) || p == third.sheets()[0].part, qPrintable(p));
    QVERIFY(!third.package().has(u"xl/calcChain.xml"_qs));
}

void TestSplit::runsAreRepeatable()
{
    const QByteArray bytes = readFixture(u"split_mix.xlsx"_qs);
    ooxml::EngineError error;
    std::optional<QList<SplitOutput>> a = splitWorkbook(bytes, &error);
    std::optional<QList<SplitOutput>> b = splitWorkbook(bytes, &error);
    QVERIFY(a && b);
    QCOMPARE(a->size(), b->size());
    for (int i = 0; i < a->size(); ++i)
        QCOMPARE(a->at(i).bytes, b->at(i).bytes);
}

void TestSplit::eachOutputKeepsItsOwnInCellPictures()
{
    // 公开 and 私密 each have an Excel picture, a WPS picture; 私密 also a dynamic
    // array. Each output shows its own, and holds nothing of the other's.
    const QByteArray source = readFixture(u"cellpic_split.xlsx"_qs);
    SKIP_SECOND_READER_UNDER_WINE();
    const QStringList before = richCellsByPython(source);
    QCOMPARE(linesWith(before, u"problem"_qs), QStringList());
    ooxml::EngineError error;
    const std::optional<QList<SplitOutput>> outputs = splitWorkbook(source, &error);
    QVERIFY2(outputs, qPrintable(error.detail));
    QCOMPARE(outputs->size(), 2);
    QStringList seen;
    for (const SplitOutput& o : *outputs) {
        QCOMPARE(checkPackage(o.bytes), QStringList());
        const QStringList after = richCellsByPython(o.bytes);
        QCOMPARE(linesWith(after, u"error"_qs), QStringList());
        QCOMPARE(linesWith(after, u"problem"_qs), QStringList());
        QStringList expected = linesWith(before, o.sheetName + u"!"_qs);
        QVERIFY(expected.size() >= 2);
        QCOMPARE(cellLines(after), expected);
        // Only the media its own cells show, one rich value and one WPS entry.
        QStringList media;
        for (const QString& l : linesWith(expected, u"="_qs))
            media << u"media="_qs + l.section(u'=', 1);
        media.sort();
        QCOMPARE(linesWith(after, u"media="_qs), media);
        QCOMPARE(linesWith(after, u"counts"_qs), QStringList{u"counts values=1 wps=1"_qs});
        QCOMPARE(linesWith(after, u"openpyxl: "_qs), QStringList{u"openpyxl: "_qs + o.sheetName});
        // The engine reads the same pictures.
        QStringList pictures = linesWith(expected, u" picture="_qs) + linesWith(expected, u" wps="_qs);
        pictures.sort();
        QCOMPARE(richCellsByEngine(o.bytes), pictures);
        seen << linesWith(after, u" dynamic"_qs);
    }
    QCOMPARE(seen, linesWith(before, u" dynamic"_qs));
    QString problem;
    QVERIFY2(libreOfficeConverts(outputs->first().bytes, &problem), qPrintable(problem));
}

void TestSplit::richValueTablesPerOutput_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("whole"); // the tables kept as they were, or rebuilt
    QTest::addColumn<int>("values"); // rich values in the output
    QTest::addColumn<int>("media");
    QTest::addColumn<bool>("web"); // the sheet shows a picture from the web
    // 网络: C2 a web picture, D2 a local one, E2 a dynamic array; 本地: C2 a local
    // picture (and in the bag book D2 a value whose properties are a property bag).
    QTest::newRow("web picture rebuilt")
        << u"cellpic_split_web.xlsx"_qs << u"网络"_qs << false << 2 << 2 << true;
    QTest::newRow("local picture only")
        << u"cellpic_split_web.xlsx"_qs << u"本地"_qs << false << 1 << 1 << false;
    QTest::newRow("property bag: whole tables")
        << u"cellpic_split_bag.xlsx"_qs << u"本地"_qs << true << 4 << 3 << false;
    QTest::newRow("web picture beside a property bag")
        << u"cellpic_split_bag.xlsx"_qs << u"网络"_qs << false << 2 << 2 << true;
}

void TestSplit::richValueTablesPerOutput()
{
    // Each output gets the rich values, web pictures and media its own cells use,
    // renumbered, and nothing of the other sheets'. A sheet that uses a kind the
    // rebuild cannot carry (a property bag) keeps every table, part and
    // relationship as the source had them, its cells their numbers.
    QFETCH(QString, fixture);
    QFETCH(QString, sheet);
    QFETCH(bool, whole);
    QFETCH(int, values);
    QFETCH(int, media);
    QFETCH(bool, web);
    const QByteArray source = readFixture(fixture);
    ooxml::EngineError error;
    const std::optional<QList<SplitOutput>> outputs = splitWorkbook(source, &error);
    QVERIFY2(outputs, qPrintable(error.detail));
    const SplitOutput* output = nullptr;
    for (const SplitOutput& o : *outputs)
        if (o.sheetName == sheet)
            output = &o;
    QVERIFY(output);
    QCOMPARE(checkPackage(output->bytes), QStringList());
    Workbook src, out;
    QVERIFY(src.load(source, &error));
    QVERIFY2(out.load(output->bytes, &error), qPrintable(error.detail));
    const auto part = [](const Workbook& wb, const QString& name) {
        return wb.package().has(name) ? *wb.package().read(name, nullptr) : QByteArray();
    };
    const QString webPart = u"xl/richData/rdRichValueWebImage.xml"_qs;
    const auto rels = [](const Workbook& wb, const QString& name) {
        QStringList out;
        for (const Relationship& r : wb.package().relationships(name))
            out << r.id + u' ' + r.type + u' ' + r.target + (r.external ? u" external"_qs : QString());
        return out;
    };
    if (whole) {
        for (const QString& name : src.package().partNames()) {
            if (!name.startsWith(u"xl/richData/"_qs) && name != u"xl/metadata.xml"_qs)
                continue;
            QVERIFY2(out.package().has(name), qPrintable(name));
            QCOMPARE(part(out, name), part(src, name));
            QCOMPARE(rels(out, name), rels(src, name));
        }
    } else {
        // No property bag, and a web picture table only for the sheet's own.
        for (const QString& name : out.package().partNames())
            QVERIFY2(!name.contains(u"propertybag"_qs, Qt::CaseInsensitive), qPrintable(name));
        QCOMPARE(out.package().has(webPart), web);
        QStringList addresses;
        for (const QString& name : out.package().partNames())
            for (const Relationship& r : out.package().relationships(name))
                if (r.external)
                    addresses << r.target;
        QCOMPARE(addresses, web ? QStringList{u"https://example.org/photo.png"_qs} : QStringList());
    }
    // The texts (shared strings, renumbered by the split) read as before.
    int index = -1;
    for (int i = 0; i < src.sheets().size(); ++i)
        if (src.sheets()[i].name == sheet)
            index = i;
    const SheetData a = *src.readSheet(index, &error);
    const SheetData b = *out.readSheet(0, &error);
    QCOMPARE(b.cells.size(), a.cells.size());
    for (int k = 0; k < a.cells.size(); ++k)
        QCOMPARE(b.cells[k].value.text, a.cells[k].value.text);
    // Every picture, web ones with their address, as a reader follows it.
    SKIP_SECOND_READER_UNDER_WINE();
    const QStringList before = richCellsByPython(source);
    const QStringList after = richCellsByPython(output->bytes);
    QCOMPARE(cellLines(after), cellLines(linesWith(before, sheet + u"!"_qs)));
    QCOMPARE(linesWith(after, u" web="_qs).size(), web ? 1 : 0);
    if (!whole)
        QCOMPARE(linesWith(after, u"problem"_qs), QStringList());
    QCOMPARE(linesWith(after, u"counts"_qs), QStringList{u"counts values=%1 wps=0"_qs.arg(values)});
    QCOMPARE(linesWith(after, u"media="_qs).size(), media);
    QCOMPARE(linesWith(after, u"openpyxl: "_qs), QStringList{u"openpyxl: "_qs + sheet});
    if (web) {
        QString problem;
        QVERIFY2(libreOfficeConverts(output->bytes, &problem), qPrintable(problem));
    }
}

void TestSplit::brokenInputIsAnError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text with an xlsx name") << readFixture(u"not_a_workbook.xlsx"_qs);
    QTest::newRow("zip without a workbook") << readFixture(u"zip_without_workbook.xlsx"_qs);
    QTest::newRow("truncated workbook") << readFixture(u"split_mix.xlsx"_qs).left(3000);
    QTest::newRow("empty") << QByteArray();
}

void TestSplit::brokenInputIsAnError()
{
    QFETCH(QByteArray, bytes);
    ooxml::EngineError error;
    QVERIFY(!splitWorkbookArchive(bytes, &error));
    QVERIFY(!error.ok());
}

void TestSplit::loadWorkbookFile()
{
    const QByteArray bytes = readFixture(u"hidden_sheet.xlsx"_qs);
    ooxml::EngineError error;
    std::optional<LoadedWorkbook> loaded = LoadWorkbookFile(u"hidden_sheet.xlsx"_qs, bytes, &error);
    QVERIFY2(loaded, qPrintable(error.detail));
    QCOMPARE(loaded->fileName, u"hidden_sheet.xlsx"_qs);
    QCOMPARE(loaded->buffer, bytes);
    QCOMPARE(loaded->sheetNames, QStringList({u"Sheet1"_qs, u"数据"_qs, u"Hidden"_qs}));
    QCOMPARE(loaded->workbook->sheets()[2].state, SheetState::Hidden);
    QVERIFY(!LoadWorkbookFile(u"x.xlsx"_qs, readFixture(u"not_a_workbook.xlsx"_qs), &error));
    QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode::NotZip));
    QVERIFY(!LoadWorkbookFile(u"x.xlsx"_qs, readFixture(u"old_format_xls.xlsx"_qs), &error));
    QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode::OldFormatXls));
    QVERIFY(!LoadWorkbookFile(u"x.xlsx"_qs, readFixture(u"encrypted.xlsx"_qs), &error));
    QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode::Encrypted));
}

void TestSplit::entryNamesAreSafe_data()
{
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QStringList>("entries");
    auto row = [](const char* name, QStringList sheets, QStringList entries) {
        QTest::newRow(name) << sheets << entries;
    };
    row("plain", {u"名单"_qs, u"Sheet1"_qs}, {u"名单.xlsx"_qs, u"Sheet1.xlsx"_qs});
    row("climbing out", {u"../../evil"_qs}, {u".._.._evil.xlsx"_qs});
    row("folders", {u"a/b"_qs, u"a\\b"_qs}, {u"a_b.xlsx"_qs, u"a_b_1.xlsx"_qs});
    row("drive", {u"C:\\x"_qs}, {u"C__x.xlsx"_qs});
    row("wildcards and quotes", {u"a*b?c\"d<e>f|g"_qs}, {u"a_b_c_d_e_f_g.xlsx"_qs});
    row("control characters", {u"a\tb\nc\x7f"_qs}, {u"a_b_c_.xlsx"_qs});
    row("dots only", {u"."_qs, u".."_qs}, {u"_.xlsx"_qs, u"__.xlsx"_qs});
    row("dots inside stay", {u"v1.2"_qs, u".hidden"_qs}, {u"v1.2.xlsx"_qs, u".hidden.xlsx"_qs});
    row("devices", {u"CON"_qs, u"nul"_qs, u"COM1"_qs, u"lpt9"_qs, u"AUX.txt"_qs, u"prn.a.b"_qs},
        {u"CON_.xlsx"_qs, u"nul_.xlsx"_qs, u"COM1_.xlsx"_qs, u"lpt9_.xlsx"_qs, u"AUX_.txt.xlsx"_qs,
         u"prn_.a.b.xlsx"_qs});
    row("not devices", {u"CONSOLE"_qs, u"COM10"_qs, u"xnul"_qs},
        {u"CONSOLE.xlsx"_qs, u"COM10.xlsx"_qs, u"xnul.xlsx"_qs});
    row("repeats ignore case", {u"a/b"_qs, u"A_B"_qs, u"a:b"_qs, u"a_b_1"_qs},
        {u"a_b.xlsx"_qs, u"A_B_1.xlsx"_qs, u"a_b_2.xlsx"_qs, u"a_b_1_1.xlsx"_qs});
}

void TestSplit::entryNamesAreSafe()
{
    QFETCH(QStringList, sheets);
    QFETCH(QStringList, entries);
    QSet<QString> used;
    QStringList got;
    for (const QString& s : std::as_const(sheets))
        got.append(splitEntryName(s, &used));
    QCOMPARE(got, entries);
}

void TestSplit::oddSheetNamesGiveSafeEntries()
{
    // Sheet names a spreadsheet program would refuse, in a file another tool wrote.
    const QByteArray bytes = readFixture(u"odd_sheet_names.xlsx"_qs);
    ooxml::EngineError error;
    std::optional<QByteArray> zip = splitWorkbookArchive(bytes, &error);
    QVERIFY2(zip, qPrintable(error.detail));
    ZipReader r;
    QVERIFY2(r.open(*zip, &error), qPrintable(error.detail));
    QStringList names;
    for (const ZipEntryInfo& e : r.entries())
        names.append(e.name);
    const QStringList expected{
        u".._.._evil.xlsx"_qs, u"a_b.xlsx"_qs,
        u"C__x.xlsx"_qs,       u"CON_.xlsx"_qs,
        u"nul_.txt.xlsx"_qs,   u"A_B_1.xlsx"_qs,
        u"__.xlsx"_qs,         u"名单[1].xlsx"_qs,
        u"a_b_c__d.xlsx"_qs,   u"一个非常非常长的工作表名称超过了三十一个字符的限制真的很长很长很长.xlsx"_qs};
    QCOMPARE(names, expected); // no folder entries: every output is one file
    // Each output still holds its own sheet, under the sheet's own name.
    for (int i = 0; i < r.entries().size(); ++i) {
        Workbook out;
        QVERIFY2(out.load(*r.read(i, &error), &error), qPrintable(error.detail));
        const SheetData d = *out.readSheet(0, &error);
        QCOMPARE(d.find(0, 0)->value.number, double(i + 1));
        QCOMPARE(out.sheetNames(), QStringList{d.find(0, 1)->value.text});
    }
}

QTEST_GUILESS_MAIN(TestSplit)
#include "test_split.moc"
