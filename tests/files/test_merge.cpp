#include "OpenpyxlRead.h"
#include "PackageCheck.h"
#include "RichCells.h"
#include "TestData.h"
#include "XlsxBuilder.h"

#include "files/WorkbookFile.h"
#include "files/WorkbookJobs.h"
#include "package/Zip.h"
#include "xlsx/Workbook.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ooxml;

namespace {

int imagesBehind(const Workbook& wb, int sheet)
{
    int n = 0;
    const Package& pkg = wb.package();
    QList<QString> queue{wb.sheets()[sheet].part};
    while (!queue.isEmpty()) {
        const QString p = queue.takeFirst();
        for (const Relationship& r : pkg.relationships(p)) {
            if (r.type.endsWith(u"/image"_qs) && pkg.has(pkg.resolve(p, r)))
                ++n;
            else if (!r.external)
                queue << pkg.resolve(p, r);
        }
    }
    return n;
}

// The values LibreOffice computes for one sheet (1-based), as CSV lines. It is made
// to recalculate every formula on load, so cached results do not hide a formula
// that now means something else. Empty when LibreOffice is not installed.
QStringList computedByLibreOffice(const QByteArray& xlsx, int sheet, QString* problem)
{
    const QString office = QStandardPaths::findExecutable(u"libreoffice"_qs);
    if (office.isEmpty())
        return {};
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"profile/user"_qs);
    QFile config(dir.filePath(u"profile/user/registrymodifications.xcu"_qs));
    config.open(QIODevice::WriteOnly);
    config.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    config.close();
    QFile book(dir.filePath(u"book.xlsx"_qs));
    book.open(QIODevice::WriteOnly);
    book.write(xlsx);
    book.close();
    QProcess lo;
    lo.start(office,
             {u"-env:UserInstallation=file://"_qs + dir.filePath(u"profile"_qs), u"--headless"_qs,
              u"--convert-to"_qs,
              u"csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,%1"_qs.arg(sheet),
              u"--outdir"_qs, dir.path(), book.fileName()});
    if (!lo.waitForFinished(180000)) {
        *problem = u"LibreOffice did not finish"_qs;
        return {};
    }
    // With a sheet number LibreOffice names the file after the sheet.
    const QStringList csvs = QDir(dir.path()).entryList({u"*.csv"_qs}, QDir::Files);
    if (csvs.size() != 1) {
        *problem = u"LibreOffice wrote %1 CSV files: %2"_qs.arg(csvs.size())
                       .arg(QString::fromUtf8(lo.readAllStandardError()));
        return {};
    }
    QFile csv(dir.filePath(csvs.first()));
    csv.open(QIODevice::ReadOnly);
    return QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A book of `sheets` sheets named PREFIX1.., each row naming strings and styles in
// an order of its own, so the merged tables' numbers depend on the order in which
// the sheets are copied. Sheets of 20,000 rows are above a megabyte of XML: merge
// compresses those while it copies the next. Each sheet after the first has
// `rowsStep` rows more (or fewer) than the one before.
QByteArray orderedBook(const QString& prefix, int sheets, int seed, const QStringList& extraNames = {},
                       int rowsPerSheet = 4, int rowsStep = 0)
{
    XlsxBuilder b;
    for (int k = 0; k < 12; ++k)
        b.strings.append("<t>" + QStringLiteral("%1词%2").arg(prefix).arg(k).toUtf8() + "</t>");
    for (int k = 0; k < 6; ++k)
        b.fonts.append("<font><sz val=\"" + QByteArray::number(9 + k + seed)
                       + "\"/><name val=\"Arial\"/></font>");
    for (int k = 1; k <= 6; ++k)
        b.xfs.append("<xf numFmtId=\"0\" fontId=\"" + QByteArray::number(k)
                     + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>");
    QStringList names;
    for (int i = 1; i <= sheets; ++i)
        names.append(prefix + QString::number(i));
    names += extraNames;
    for (int i = 0; i < names.size(); ++i) {
        QByteArray rows;
        for (int r = 1; r <= rowsPerSheet + i * rowsStep; ++r) {
            const int k = (i * 5 + r * 7 + seed) % 12;
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" s=\""
                + QByteArray::number(1 + (k % 6)) + "\" t=\"s\"><v>" + QByteArray::number(k)
                + "</v></c><c r=\"B" + QByteArray::number(r) + "\" s=\""
                + QByteArray::number(1 + ((k + i) % 6)) + "\"><v>" + QByteArray::number(r * 10 + i)
                + "</v></c></row>";
        }
        b.sheet(names[i], XlsxBuilder::cells(rows));
    }
    return b.build();
}

// Merge as one thread does it, a sheet after another.
std::optional<QByteArray> mergeSheetAfterSheet(const QList<QByteArray>& buffers, EngineError* error)
{
    Workbook merged;
    if (!merged.load(buffers.first(), error) || !merged.convertToTransitional(error))
        return std::nullopt;
    for (int b = 1; b < buffers.size(); ++b) {
        Workbook source;
        if (!source.load(buffers[b], error))
            return std::nullopt;
        const QStringList names = source.sheetNames();
        for (int i = 0; i < names.size(); ++i) {
            if (merged.indexOf(names[i], Qt::CaseInsensitive) >= 0)
                continue;
            const QString name = isLegalSheetName(names[i])
                ? names[i]
                : legalSheetName(names[i], merged.sheetNames() + names);
            if (merged.copySheet(source, i, name, error) < 0)
                return std::nullopt;
        }
    }
    return merged.save(error);
}

// The entry of a part as an archive stores it.
ZipRawEntry storedEntry(const QByteArray& archive, const QString& part)
{
    ZipReader zip;
    if (!zip.open(archive, static_cast<EngineError*>(nullptr)))
        return {};
    return zip.readRaw(zip.indexOf(part), static_cast<EngineError*>(nullptr)).value_or(ZipRawEntry());
}

// Every value of a sheet as the engine reads it, "A1=text" or "B2=12".
QStringList sheetValues(const Workbook& w, int sheet)
{
    QStringList out;
    const std::optional<SheetData> data = w.readSheet(sheet, static_cast<EngineError*>(nullptr));
    if (!data)
        return {u"unreadable"_qs};
    for (const Cell& c : data->cells)
        out.append(
            cellReference(c.row, c.column) + u"="_qs
            + (c.value.type == CellValue::Type::Number ? QString::number(c.value.number) : c.value.text));
    return out;
}

} // namespace

class TestMerge : public QObject {
    Q_OBJECT
private slots:
    void sheetsInOrder_data();
    void sheetsInOrder();
    void laterSheetsKeepContentAndPictures();
    void oneFileIsWrittenAgain();
    void failures_data();
    void failures();
    void oddSheetNamesAreMadeLegal();
    void renamedTableKeepsItsFormulas();
    void datesAcrossDateSystems_data();
    void datesAcrossDateSystems();
    void copiedFragmentsKeepTheirNamespaces();
    void strictSheetsAreTranslated();
    void coloursOfTheSourceBookAreKept();
    void strictFirstBookIsMadeUsual();
    void styleAttributesOutsideTheSchemaAreDropped();
    void inCellPicturesAndDynamicArrays_data();
    void inCellPicturesAndDynamicArrays();
    void legalSheetNames_data();
    void legalSheetNames();
    void sameBytesAsSheetAfterSheet_data();
    void sameBytesAsSheetAfterSheet();
    void unchangedSheetKeepsItsStoredBytes_data();
    void unchangedSheetKeepsItsStoredBytes();
};

void TestMerge::sheetsInOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("sheets");
    QTest::newRow("A and B") << QStringList{u"merge_a.xlsx"_qs, u"merge_b.xlsx"_qs}
                             << QStringList{u"汇总"_qs, u"Sheet1"_qs, u"明细"_qs};
    QTest::newRow("case-insensitive clash skipped, hidden added")
        << QStringList{u"merge_a.xlsx"_qs, u"merge_b.xlsx"_qs, u"merge_c.xlsx"_qs}
        << QStringList{u"汇总"_qs, u"Sheet1"_qs, u"明细"_qs, u"隐藏"_qs};
    QTest::newRow("B first") << QStringList{u"merge_b.xlsx"_qs, u"merge_a.xlsx"_qs}
                             << QStringList{u"Sheet1"_qs, u"明细"_qs, u"汇总"_qs};
}

void TestMerge::sheetsInOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, sheets);
    QList<QByteArray> buffers;
    for (const QString& f : files)
        buffers << readFixture(f);
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks(buffers, &error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());
    Workbook wb;
    QVERIFY2(wb.load(*out, &error), qPrintable(error.detail));
    QCOMPARE(wb.sheetNames(), sheets);
    for (int i = 0; i < wb.sheets().size(); ++i)
        QCOMPARE(wb.sheets()[i].state, SheetState::Visible);
}

void TestMerge::laterSheetsKeepContentAndPictures()
{
    const QByteArray a = readFixture(u"merge_a.xlsx"_qs);
    const QByteArray b = readFixture(u"merge_b.xlsx"_qs);
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks({a, b}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook merged, wa, wb;
    QVERIFY(merged.load(*out, &error));
    QVERIFY(wa.load(a, &error));
    QVERIFY(wb.load(b, &error));
    // A's Sheet1 keeps its picture; B's 明细 brings its own along.
    QCOMPARE(imagesBehind(merged, 1), imagesBehind(wa, 1));
    QCOMPARE(imagesBehind(merged, 2), imagesBehind(wb, 1));
    QVERIFY(imagesBehind(merged, 2) > 0);
    const SheetData src = *wb.readSheet(1, &error);
    const SheetData got = *merged.readSheet(2, &error);
    QCOMPARE(got.cells.size(), src.cells.size());
    for (int i = 0; i < src.cells.size(); ++i) {
        QCOMPARE(got.cells[i].value.text, src.cells[i].value.text);
        QCOMPARE(got.cells[i].value.dateTime, src.cells[i].value.dateTime);
        QCOMPARE(got.cells[i].value.number, src.cells[i].value.number);
        QCOMPARE(merged.cellFormat(got.cells[i].style).numberFormat,
                 wb.cellFormat(src.cells[i].style).numberFormat);
        QCOMPARE(merged.cellFormat(got.cells[i].style).font.bold,
                 wb.cellFormat(src.cells[i].style).font.bold);
    }
    QCOMPARE(got.merges.size(), src.merges.size());
    QCOMPARE(got.columns.size(), src.columns.size());
    QCOMPARE(got.rows.size(), src.rows.size());
}

void TestMerge::oneFileIsWrittenAgain()
{
    const QByteArray a = readFixture(u"merge_b.xlsx"_qs);
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks({a}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook back, src;
    QVERIFY(back.load(*out, &error));
    QVERIFY(src.load(a, &error));
    QCOMPARE(back.sheetNames(), src.sheetNames());
    QCOMPARE(back.package().partNames(), src.package().partNames());
    for (const QString& p : src.package().partNames())
        QCOMPARE(*back.package().read(p, nullptr), *src.package().read(p, nullptr));
}

void TestMerge::failures_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("file");
    using C = ErrorCode;
    QTest::newRow("nothing") << QStringList{} << int(C::NoSheets) << QString();
    QTest::newRow("broken first") << QStringList{u"not_a_workbook.xlsx"_qs, u"merge_a.xlsx"_qs}
                                  << int(C::NotZip) << u"not_a_workbook.xlsx"_qs;
    QTest::newRow("broken later") << QStringList{u"merge_a.xlsx"_qs, u"zip_without_workbook.xlsx"_qs}
                                  << int(C::BrokenPackage) << u"zip_without_workbook.xlsx"_qs;
    QTest::newRow("xls renamed, third")
        << QStringList{u"merge_a.xlsx"_qs, u"merge_b.xlsx"_qs, u"old_format_xls.xlsx"_qs}
        << int(C::OldFormatXls) << u"old_format_xls.xlsx"_qs;
    QTest::newRow("encrypted later") << QStringList{u"merge_a.xlsx"_qs, u"encrypted.xlsx"_qs}
                                     << int(C::Encrypted) << u"encrypted.xlsx"_qs;
}

void TestMerge::failures()
{
    QFETCH(QStringList, files);
    QFETCH(int, code);
    QFETCH(QString, file);
    QList<QByteArray> buffers;
    for (const QString& f : std::as_const(files))
        buffers.append(readFixture(f));
    ooxml::EngineError error;
    QVERIFY(!mergeWorkbooks(buffers, &error, files));
    QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode(code)));
    // The failure names the file as the user listed it, not its position.
    QCOMPARE(error.file, file);
}

void TestMerge::oddSheetNamesAreMadeLegal()
{
    // A later workbook whose sheet names no spreadsheet program accepts.
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks(
        {readFixture(u"merge_a.xlsx"_qs), readFixture(u"odd_sheet_names.xlsx"_qs)}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    const QStringList expected{
        u"汇总"_qs,    u"Sheet1"_qs,    u".._.._evil"_qs,
        u"a_b_1"_qs,   u"C__x"_qs,      u"CON"_qs,
        u"nul.txt"_qs, u"A_B"_qs,       u".."_qs,
        u"名单_1_"_qs, u"a\"b<c>|d"_qs, u"一个非常非常长的工作表名称超过了三十一个字符的限制真的很长很长"_qs};
    QCOMPARE(expected.last().size(), 31);
    Workbook merged;
    QVERIFY2(merged.load(*out, &error), qPrintable(error.detail));
    QCOMPARE(merged.sheetNames(), expected);
    for (int i = 2; i < expected.size(); ++i) {
        const SheetData d = *merged.readSheet(i, &error);
        QCOMPARE(d.find(0, 0)->value.number, double(i - 1)); // the sheets in their order
    }
    // openpyxl refuses the source (an illegal name) but reads the merged book.
    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook book = readWithOpenpyxl(*out);
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.names(), expected);
    QVERIFY(book.sheets[3].cells.contains(u"B1=a/b"_qs));
}

void TestMerge::renamedTableKeepsItsFormulas()
{
    // Both books hold a table Table1; the second one's copy is renamed, and its
    // formulas must go on summing its own amounts (300), not the first book's (6).
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks(
        {readFixture(u"table_sum_a.xlsx"_qs), readFixture(u"table_sum_b.xlsx"_qs)}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());
    Workbook merged;
    QVERIFY(merged.load(*out, &error));
    QCOMPARE(merged.sheetNames(), (QStringList{u"甲"_qs, u"乙"_qs}));
    const SheetData a = *merged.readSheet(0, &error);
    const SheetData b = *merged.readSheet(1, &error);
    QCOMPARE(a.find(0, 3)->value.formula, u"SUM(Table1[Amount])"_qs);
    QCOMPARE(b.find(0, 3)->value.formula, u"SUM(Table1_2[Amount])"_qs);
    QCOMPARE(b.find(1, 3)->value.formula, u"COUNT(Table1_2[[#Data],[Amount]])"_qs);

    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook book = readWithOpenpyxl(*out);
    QVERIFY2(book.ok, qPrintable(book.error));
    QVERIFY(book.sheets[1].cells.contains(u"D1==SUM(Table1_2[Amount])"_qs));

    QString problem;
    const QStringList computed = computedByLibreOffice(*out, 2, &problem);
    if (computed.isEmpty() && problem.isEmpty())
        QSKIP("LibreOffice is not installed");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(computed.value(0).section(QLatin1Char(','), 3, 3), u"300"_qs);
    QCOMPARE(computed.value(1).section(QLatin1Char(','), 3, 3), u"3"_qs);
}

void TestMerge::datesAcrossDateSystems_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("1904 into 1900") << u"dates.xlsx"_qs << u"dates_1904.xlsx"_qs;
    QTest::newRow("1900 into 1904") << u"dates_1904.xlsx"_qs << u"dates.xlsx"_qs;
}

void TestMerge::datesAcrossDateSystems()
{
    // The merged book keeps the first book's date system; the copied sheet must
    // show the same days as in its own book.
    QFETCH(QString, first);
    QFETCH(QString, second);
    ooxml::EngineError error;
    const QByteArray source = readFixture(second);
    std::optional<QByteArray> out = mergeWorkbooks({readFixture(first), source}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook merged, src, base;
    QVERIFY(merged.load(*out, &error));
    QVERIFY(src.load(source, &error));
    QVERIFY(base.load(readFixture(first), &error));
    QCOMPARE(merged.date1904(), base.date1904());
    QVERIFY(merged.date1904() != src.date1904());
    const SheetData want = *src.readSheet(0, &error);
    const SheetData got = *merged.readSheet(1, &error);
    QCOMPARE(got.cells.size(), want.cells.size());
    int dates = 0;
    for (const Cell& c : want.cells) {
        const Cell* g = got.find(c.row, c.column);
        QVERIFY(g);
        const QString where = cellReference(c.row, c.column);
        QCOMPARE(int(g->value.type), int(c.value.type));
        if (c.value.type == CellValue::Type::Date) {
            ++dates;
            const bool timeOnly = c.value.number < 1;
            QVERIFY2(g->value.dateTime == c.value.dateTime || timeOnly,
                     qPrintable(where + u" "_qs + g->value.dateTime.toString(Qt::ISODate)));
            if (timeOnly) // a time of day keeps its serial
                QCOMPARE(g->value.number, c.value.number);
        } else if (c.value.type == CellValue::Type::Number) {
            QCOMPARE(g->value.number, c.value.number); // plain numbers are no dates
        }
    }
    QVERIFY(dates >= 4);

    // openpyxl reads each book against its own date system.
    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook inSource = readWithOpenpyxl(source);
    const OpenpyxlBook inMerged = readWithOpenpyxl(*out, true);
    QVERIFY2(inSource.ok && inMerged.ok, qPrintable(inSource.error + inMerged.error));
    QStringList expected = inSource.sheets[0].cells;
    if (second == u"dates_1904.xlsx"_qs) {
        // B5 is a formula; its cached result is what the merged book shows.
        expected.replace(expected.indexOf(u"B5==B1+1"_qs), u"B5=2024-02-01T00:00:00"_qs);
        QVERIFY(expected.contains(u"B1=2024-01-31T00:00:00"_qs));
        QVERIFY(expected.contains(u"B3=12:30:00"_qs));
    }
    QCOMPARE(inMerged.sheets[1].cells, expected);
}

void TestMerge::copiedFragmentsKeepTheirNamespaces()
{
    // The later book's shared strings and styles use a prefix declared on their
    // part's root only; the copies must still be bound in the merged book.
    ooxml::EngineError error;
    const QByteArray source = readFixture(u"ns_prefixed.xlsx"_qs);
    std::optional<QByteArray> out = mergeWorkbooks({readFixture(u"merge_a.xlsx"_qs), source}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook merged;
    QVERIFY(merged.load(*out, &error));
    QCOMPARE(merged.sheetNames(), (QStringList{u"汇总"_qs, u"Sheet1"_qs, u"前缀一"_qs, u"前缀二"_qs}));
    const std::optional<QByteArray> sst = merged.package().read(u"xl/sharedStrings.xml"_qs, &error);
    QVERIFY(sst && sst->contains("<s:si"));
    // A namespace-aware reader refuses an unbound prefix outright.
    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook inSource = readWithOpenpyxl(source);
    const OpenpyxlBook inMerged = readWithOpenpyxl(*out);
    QVERIFY2(inSource.ok, qPrintable(inSource.error));
    QVERIFY2(inMerged.ok, qPrintable(inMerged.error));
    QCOMPARE(inMerged.sheets[2].cells, inSource.sheets[0].cells);
    QCOMPARE(inMerged.sheets[3].cells, inSource.sheets[1].cells);
    QVERIFY(!inMerged.sheets[3].cells.isEmpty());
}

void TestMerge::coloursOfTheSourceBookAreKept()
{
    // palette.xlsx: a custom indexed palette (10 -> 00AA55, 12 -> 7030A0) and a
    // theme of its own, with theme colours inside inline rich text. merge_a has
    // the standard palette and theme, where the same indices mean other colours.
    ooxml::EngineError error;
    const QByteArray source = readFixture(u"palette.xlsx"_qs);
    std::optional<QByteArray> out = mergeWorkbooks({readFixture(u"merge_a.xlsx"_qs), source}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook merged, src;
    QVERIFY(merged.load(*out, &error));
    QVERIFY(src.load(source, &error));
    const SheetData got = *merged.readSheet(2, &error);
    const SheetData want = *src.readSheet(0, &error);
    QCOMPARE(merged.cellFormat(got.find(0, 0)->style).font.color, u"FF00AA55"_qs);
    QCOMPARE(merged.cellFormat(got.find(1, 0)->style).fillColor, u"FF7030A0"_qs);
    const QList<TextRun> runs = got.find(2, 0)->value.runs;
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].color, u"FFC00000"_qs); // accent 1 of the source's theme
    QCOMPARE(runs[0].color, want.find(2, 0)->value.runs[0].color);
    QCOMPARE(runs[1].color, want.find(2, 0)->value.runs[1].color);
    QVERIFY(runs[1].color != u"FF00A000"_qs && !runs[1].color.isEmpty()); // tinted
    const QByteArray sheetXml = *merged.package().read(merged.sheets()[2].part, &error);
    QVERIFY2(sheetXml.contains("<tabColor rgb=\"FF7030A0\"/>"), sheetXml.constData());

    // Another reader sees the colours as plain RGB.
    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook book = readWithOpenpyxl(*out);
    QVERIFY2(book.ok, qPrintable(book.error));
    QVERIFY2(book.sheets[2].colours.contains(u"A1 font=rgb:FF00AA55 fill=None:None"_qs),
             qPrintable(book.sheets[2].colours.join(u"; "_qs)));
    QVERIFY2(book.sheets[2].colours.contains(u"A2 font=theme:1 fill=rgb:FF7030A0"_qs)
                 || book.sheets[2].colours.filter(u"A2 "_qs).value(0).endsWith(u"fill=rgb:FF7030A0"_qs),
             qPrintable(book.sheets[2].colours.join(u"; "_qs)));
}

void TestMerge::strictSheetsAreTranslated()
{
    // strict.xlsx is merge_b.xlsx under the Strict names; its copies must come out
    // under the usual names, the same as copies of merge_b.
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks(
        {readFixture(u"merge_a.xlsx"_qs), readFixture(u"strict.xlsx"_qs)}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());
    QCOMPARE(partsWithStrictNames(*out), QStringList());
    Workbook merged;
    QVERIFY(merged.load(*out, &error));
    QCOMPARE(merged.sheetNames(), (QStringList{u"汇总"_qs, u"Sheet1"_qs, u"严格一"_qs, u"严格二"_qs}));

    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook usual = readWithOpenpyxl(readFixture(u"merge_b.xlsx"_qs));
    const OpenpyxlBook inMerged = readWithOpenpyxl(*out);
    QVERIFY2(usual.ok && inMerged.ok, qPrintable(usual.error + inMerged.error));
    QCOMPARE(inMerged.sheets[2].cells, usual.sheets[0].cells);
    QCOMPARE(inMerged.sheets[3].cells, usual.sheets[1].cells);
}

void TestMerge::strictFirstBookIsMadeUsual()
{
    // A Strict book first: the merged workbook is a usual one, its own sheets
    // translated as a Strict book's sheets are when it comes second. The check
    // is openpyxl's reading of the result.
    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook usual = readWithOpenpyxl(readFixture(u"merge_b.xlsx"_qs));
    const OpenpyxlBook second = readWithOpenpyxl(readFixture(u"merge_a.xlsx"_qs));
    QVERIFY2(usual.ok && second.ok, qPrintable(usual.error + second.error));
    for (bool alone : {false, true}) {
        ooxml::EngineError error;
        QList<QByteArray> books{readFixture(u"strict.xlsx"_qs)};
        if (!alone)
            books.append(readFixture(u"merge_a.xlsx"_qs));
        std::optional<QByteArray> out = mergeWorkbooks(books, &error, {u"严格.xlsx"_qs, u"普通.xlsx"_qs});
        QVERIFY2(out, qPrintable(error.detail));
        QCOMPARE(checkPackage(*out), QStringList());
        QCOMPARE(partsWithStrictNames(*out), QStringList());
        const OpenpyxlBook merged = readWithOpenpyxl(*out);
        QVERIFY2(merged.ok, qPrintable(merged.error));
        QCOMPARE(merged.names(),
                 alone ? (QStringList{u"严格一"_qs, u"严格二"_qs})
                       : (QStringList{u"严格一"_qs, u"严格二"_qs, u"汇总"_qs, u"Sheet1"_qs}));
        QCOMPARE(merged.sheets[0].cells, usual.sheets[0].cells);
        QCOMPARE(merged.sheets[1].cells, usual.sheets[1].cells);
        if (!alone) {
            QCOMPARE(merged.sheets[2].cells, second.sheets[0].cells);
            QCOMPARE(merged.sheets[3].cells, second.sheets[1].cells);
        }
    }
}

void TestMerge::styleAttributesOutsideTheSchemaAreDropped()
{
    // Another program's attributes on a cell format, its font and a font
    // property, and on a conditional format's colour: the merged styles keep
    // only what the schema allows there, and what the cell shows.
    XlsxBuilder b;
    b.fonts.append("<font made=\"other\"><b val=\"1\" weight=\"700\"/><sz val=\"14\"/>"
                   "<color rgb=\"FFFF0000\" note=\"red\"/><name val=\"宋体\"/></font>");
    b.xfs.append("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
                 "customFlag=\"1\"><alignment horizontal=\"center\" spacing=\"2\"/></xf>");
    b.dxfs.append("<dxf><font><color rgb=\"FF00FF00\" shade=\"1\"/></font></dxf>");
    b.sheet(u"外来"_qs,
            XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>")
                + "<conditionalFormatting sqref=\"A1\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
                  "operator=\"greaterThan\"><formula>0</formula></cfRule></conditionalFormatting>");
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks({readFixture(u"merge_a.xlsx"_qs), b.build()}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook merged;
    QVERIFY(merged.load(*out, &error));
    const QByteArray styles = *merged.package().read(u"xl/styles.xml"_qs, &error);
    for (const char* foreign : {"made=", "weight=", "note=", "customFlag=", "spacing=", "shade="})
        QVERIFY2(!styles.contains(foreign), foreign);
    const int sheet = merged.indexOf(u"外来"_qs);
    QVERIFY(sheet >= 0);
    const std::optional<SheetData> data = merged.readSheet(sheet, &error);
    QVERIFY2(data, qPrintable(error.detail));
    const CellFormat format = merged.cellFormat(data->find(0, 0)->style);
    QVERIFY(format.font.bold);
    QCOMPARE(format.font.size, 14.0);
    QCOMPARE(format.horizontal, u"center"_qs);
    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook book = readWithOpenpyxl(*out);
    QVERIFY2(book.ok, qPrintable(book.error));
}

void TestMerge::inCellPicturesAndDynamicArrays_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("counts"); // rich values and WPS pictures after the merge
    // Both books number their own Excel picture vm 1, their dynamic array cm 1, name
    // media image1.png, and have a WPS picture ID_SHARED.
    QTest::newRow("clashing indices and ids")
        << u"cellpic_merge_target.xlsx"_qs << u"cellpic_merge_source.xlsx"_qs << u"counts values=3 wps=3"_qs;
    QTest::newRow("the other way round")
        << u"cellpic_merge_source.xlsx"_qs << u"cellpic_merge_target.xlsx"_qs << u"counts values=3 wps=3"_qs;
    // Tables whose namespaces are bound to prefixes on their roots; a web picture
    // and a dangling index are not carried (their cells keep the cached error).
    QTest::newRow("prefixed tables") << u"cellpic_merge_target.xlsx"_qs << u"cellpic_excel_prefixed.xlsx"_qs
                                     << u"counts values=3 wps=1"_qs;
    // A picture from the web comes with its address and cached copy.
    QTest::newRow("web picture") << u"cellpic_merge_target.xlsx"_qs << u"cellpic_split_web.xlsx"_qs
                                 << u"counts values=4 wps=1"_qs;
}

void TestMerge::inCellPicturesAndDynamicArrays()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, counts);
    const QByteArray a = readFixture(first);
    const QByteArray b = readFixture(second);
    ooxml::EngineError error;
    std::optional<QByteArray> out = mergeWorkbooks({a, b}, &error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());

    // Every cell of both books shows the picture it showed, and is a dynamic array
    // where it was one: the lines of the two inputs are the lines of the output.
    SKIP_SECOND_READER_UNDER_WINE();
    const QStringList before = richCellsByPython(a) + richCellsByPython(b);
    const QStringList after = richCellsByPython(*out);
    QCOMPARE(linesWith(after, u"error"_qs), QStringList());
    QCOMPARE(linesWith(after, u"problem"_qs), QStringList());
    // (A source cell whose reference led nowhere is no picture before or after.)
    QStringList expected = cellLines(before);
    expected.sort();
    const QStringList got = cellLines(after);
    QCOMPARE(got, expected);
    QVERIFY(!linesWith(got, u" dynamic"_qs).isEmpty());
    QCOMPARE(linesWith(after, u"counts"_qs), QStringList{counts});
    // The copied pictures' media came along; nothing else did.
    QStringList media;
    for (const QString& l : linesWith(before, u"media="_qs))
        if (expected.join(u'\n').contains(l.mid(6)))
            media << l;
    media.sort();
    media.removeDuplicates();
    QStringList gotMedia = linesWith(after, u"media="_qs);
    gotMedia.removeDuplicates();
    QCOMPARE(gotMedia, media);
    QVERIFY(linesWith(after, u"openpyxl: "_qs).size() == 1);

    // The engine's own reading agrees.
    QStringList engine = richCellsByEngine(*out);
    QStringList pictures = linesWith(got, u" picture="_qs) + linesWith(got, u" wps="_qs);
    // (A picture from the web is no picture to the engine's reader.)
    for (const QString& l : linesWith(got, u" web="_qs)) {
        pictures.removeAll(l);
        engine.removeAll(l.section(u' ', 0, 0) + u" picture=none"_qs);
    }
    engine.sort();
    pictures.sort();
    QCOMPARE(engine, pictures);

    // An id the base book uses already was given to the copied picture under a new
    // name, in the formula and in the text the cell shows.
    Workbook merged;
    QVERIFY(merged.load(*out, &error));
    QSet<QString> ids;
    int dispImgCells = 0;
    for (int s = 0; s < merged.sheets().size(); ++s) {
        const SheetData data = *merged.readSheet(s, &error);
        for (const Cell& c : data.cells) {
            const std::optional<QString> id = dispImgId(c.value.text);
            if (!id)
                continue;
            ++dispImgCells;
            QVERIFY2(c.value.formula.contains(u"\""_qs + *id + u"\""_qs), qPrintable(c.value.formula));
            QVERIFY2(!ids.contains(*id), qPrintable(*id));
            ids.insert(*id);
        }
    }
    QCOMPARE(dispImgCells, linesWith(got, u" wps="_qs).size());

    QString problem;
    QVERIFY2(libreOfficeConverts(*out, &problem), qPrintable(problem));
}

void TestMerge::legalSheetNames_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("legal");
    const QString long40 = QString(40, QLatin1Char('x'));
    QTest::newRow("characters") << u"a[b]c:d*e?f/g\\h"_qs << QStringList{} << u"a_b_c_d_e_f_g_h"_qs;
    QTest::newRow("apostrophes at the ends") << u"'x'"_qs << QStringList{} << u"_x_"_qs;
    QTest::newRow("cut to 31") << long40 << QStringList{} << QString(31, QLatin1Char('x'));
    QTest::newRow("taken ignoring case") << u"a/b"_qs << QStringList{u"A_B"_qs} << u"a_b_1"_qs;
    QTest::newRow("suffix within 31")
        << long40 << QStringList{QString(31, QLatin1Char('X'))} << QString(29, QLatin1Char('x')) + u"_1"_qs;
    QTest::newRow("next suffix") << u"a/b"_qs << QStringList{u"a_b"_qs, u"a_b_1"_qs} << u"a_b_2"_qs;
    QTest::newRow("no split surrogate")
        << QString(30, QLatin1Char('x')) + u"😀"_qs << QStringList{} << QString(30, QLatin1Char('x'));
}

void TestMerge::legalSheetNames()
{
    QFETCH(QString, wanted);
    QFETCH(QStringList, taken);
    QFETCH(QString, legal);
    const QString got = legalSheetName(wanted, taken);
    QCOMPARE(got, legal);
    QVERIFY(isLegalSheetName(got));
}

void TestMerge::sameBytesAsSheetAfterSheet_data()
{
    QTest::addColumn<QList<QByteArray>>("books");
    QTest::newRow("one sheet behind one")
        << QList<QByteArray>{orderedBook(u"底"_qs, 1, 0), orderedBook(u"甲"_qs, 1, 3)};
    QTest::newRow("five sheets, strings and styles shared")
        << QList<QByteArray>{orderedBook(u"底"_qs, 1, 0), orderedBook(u"甲"_qs, 5, 1)};
    QTest::newRow("three books, a clash skipped, an odd name made legal")
        << QList<QByteArray>{orderedBook(u"底"_qs, 2, 0), orderedBook(u"甲"_qs, 4, 2, {u"底1"_qs}),
                             orderedBook(u"乙"_qs, 3, 5, {u"甲2"_qs, u"a*b"_qs})};
    QTest::newRow("sheets above a megabyte")
        << QList<QByteArray>{orderedBook(u"底"_qs, 1, 0), orderedBook(u"甲"_qs, 3, 6, {}, 20000),
                             orderedBook(u"乙"_qs, 2, 7, {u"甲1"_qs}, 20000)};
    QTest::newRow("many sheets of a hundred kilobytes")
        << QList<QByteArray>{orderedBook(u"底"_qs, 1, 0), orderedBook(u"甲"_qs, 8, 10, {}, 1000)};
    // The memory of one large sheet serves the next, larger or smaller.
    QTest::newRow("large sheets, each smaller than the one before")
        << QList<QByteArray>{orderedBook(u"底"_qs, 1, 0), orderedBook(u"甲"_qs, 4, 8, {}, 45000, -10000)};
    QTest::newRow("large sheets, each larger than the one before")
        << QList<QByteArray>{orderedBook(u"底"_qs, 1, 0), orderedBook(u"甲"_qs, 4, 9, {}, 15000, 10000)};
    QTest::newRow("the same book twice") << QList<QByteArray>{
        orderedBook(u"底"_qs, 1, 0), orderedBook(u"甲"_qs, 3, 4), orderedBook(u"甲"_qs, 3, 4)};
}

void TestMerge::sameBytesAsSheetAfterSheet()
{
    QFETCH(QList<QByteArray>, books);
    EngineError error;
    const std::optional<QByteArray> serial = mergeSheetAfterSheet(books, &error);
    QVERIFY2(serial, qPrintable(error.detail));
    const std::optional<QByteArray> out = mergeWorkbooks(books, &error);
    QVERIFY2(out, qPrintable(error.detail));
    Workbook a, b;
    QVERIFY(a.load(*out, &error) && b.load(*serial, &error));
    QCOMPARE(a.sheetNames(), b.sheetNames());
    QCOMPARE(a.package().partNames(), b.package().partNames());
    for (const QString& p : b.package().partNames())
        QCOMPARE(*a.package().read(p, nullptr), *b.package().read(p, nullptr));
    QCOMPARE(out->size(), serial->size());
    QVERIFY(*out == *serial);
}

void TestMerge::unchangedSheetKeepsItsStoredBytes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("lastStringElsewhere"); // the target's last string is another one
    QTest::newRow("the same tables") << 10 << false;
    QTest::newRow("the same tables, a sheet above a megabyte") << 20000 << false;
    QTest::newRow("one string elsewhere") << 10 << true;
    QTest::newRow("one string elsewhere, a sheet above a megabyte") << 20000 << true;
}

void TestMerge::unchangedSheetKeepsItsStoredBytes()
{
    // The source's sheet 复本 is written as the engine writes a sheet, and every
    // entry of the source is stored uncompressed: a copy that leaves the sheet's
    // bytes as they are keeps the stored entry, one that changes a byte (a string
    // found elsewhere in the target's table; the line end after the declaration
    // that the builder writes into 源) compresses what it wrote.
    QFETCH(int, rows);
    QFETCH(bool, lastStringElsewhere);
    XlsxBuilder b;
    for (int i = 0; i < 6; ++i)
        b.strings.append("<t>s" + QByteArray::number(i) + "</t>");
    b.xfs.append(
        "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    XlsxBuilder t = b;
    if (lastStringElsewhere)
        t.strings.last() = "<t>\xe5\x88\xab\xe7\x9a\x84</t>";
    t.sheet(u"底"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    QByteArray rowsXml = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>";
    for (int r = 2; r <= rows; ++r)
        rowsXml += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
            + "\" s=\"1\" t=\"s\"><v>" + QByteArray::number(r % 5) + "</v></c><c r=\"B"
            + QByteArray::number(r) + "\"><v>" + QByteArray::number(r) + "</v></c></row>";
    b.sheet(u"源"_qs, XlsxBuilder::cells(rowsXml));
    EngineError error;
    QByteArray source;
    {
        Workbook w;
        QVERIFY(w.load(b.build(), &error));
        QVERIFY2(w.copySheet(w, 0, u"复本"_qs, &error) == 1, qPrintable(error.detail));
        const std::optional<QByteArray> saved = w.save(&error);
        QVERIFY2(saved, qPrintable(error.detail));
        ZipReader zip;
        QVERIFY(zip.open(*saved, &error));
        ZipWriter stored;
        for (int i = 0; i < zip.entries().size(); ++i)
            stored.addFile(zip.entries()[i].name, *zip.read(i, &error), ZipWriter::Stored);
        source = *stored.finish(&error);
    }
    const QList<QByteArray> books{t.build(), source};
    const std::optional<QByteArray> out = mergeWorkbooks(books, &error);
    QVERIFY2(out, qPrintable(error.detail));
    QCOMPARE(checkPackage(*out), QStringList());
    const std::optional<QByteArray> serial = mergeSheetAfterSheet(books, &error);
    QVERIFY2(serial, qPrintable(error.detail));
    QVERIFY(*out == *serial);

    Workbook src, back;
    QVERIFY(src.load(source, &error));
    QVERIFY2(back.load(*out, &error), qPrintable(error.detail));
    QCOMPARE(back.sheetNames(), (QStringList{u"底"_qs, u"源"_qs, u"复本"_qs}));
    const ZipRawEntry was = storedEntry(source, src.sheets()[1].part);
    const ZipRawEntry kept = storedEntry(*out, back.sheets()[2].part);
    QCOMPARE(was.method, 0);
    QByteArray text;
    QCOMPARE(int(inflateEntry(kept, &text)), int(InflateResult::Done));
    QCOMPARE(kept.size, qint64(text.size()));
    QCOMPARE(kept.crc, zipCrc32(text));
    if (lastStringElsewhere) {
        QCOMPARE(kept.method, 8);
        QVERIFY(text != was.data);
        QVERIFY(text.contains("<c r=\"A1\" t=\"s\"><v>6</v></c>"));
    } else {
        QCOMPARE(kept.method, 0);
        QVERIFY(kept.data == was.data);
        QCOMPARE(kept.crc, was.crc);
        QCOMPARE(kept.size, was.size);
    }
    QCOMPARE(storedEntry(*out, back.sheets()[1].part).method, 8);
    for (int sheet : {1, 2}) {
        QCOMPARE(sheetValues(back, sheet), sheetValues(src, sheet - 1));
        QVERIFY(sheetValues(back, sheet).contains(u"A1=s5"_qs));
    }

    SKIP_SECOND_READER_UNDER_WINE();
    const OpenpyxlBook inSource = readWithOpenpyxl(source);
    const OpenpyxlBook inMerged = readWithOpenpyxl(*out);
    QVERIFY2(inSource.ok && inMerged.ok, qPrintable(inSource.error + inMerged.error));
    QCOMPARE(inMerged.sheets[2].cells, inSource.sheets[1].cells);
    QVERIFY(inMerged.sheets[2].cells.contains(u"A1=s5"_qs));
}

QTEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"
