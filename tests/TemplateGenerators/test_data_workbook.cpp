// Reading the data workbook of the document template generator: titles, rows,
// values, dates as their cells show them, and in-cell pictures.

#include "TestData.h"
#include "XlsxBuilder.h"

#include "TemplateGenerators/DataWorkbook.h"
#include "xlsx/Workbook.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

using ooxml::DocumentRecord;
using ooxml::DocumentValue;

namespace {

// "t:text", "n:3.5", "b:true", "p:image/png 90x120", "-" for nothing.
QString describe(const DocumentValue& v)
{
    switch (v.kind()) {
    case DocumentValue::Kind::Text:
        return u"t:"_qs + v.text();
    case DocumentValue::Kind::Number:
        return u"n:"_qs + ooxml::documentNumberText(v.number());
    case DocumentValue::Kind::Boolean:
        return v.boolean() ? u"b:true"_qs : u"b:false"_qs;
    case DocumentValue::Kind::Picture:
        return u"p:%1 %2x%3"_qs.arg(v.picture().format).arg(v.picture().width).arg(v.picture().height);
    default:
        return u"-"_qs;
    }
}

QString field(const DocumentRecord& row, const QString& name)
{
    const auto it = row.find(name);
    return it == row.end() ? u"<absent>"_qs : describe(it->second);
}

// One sheet whose first row is the titles (inline text) and whose further rows are
// given as raw <row> XML.
QByteArray book(const QStringList& titles, const QByteArray& rows, XlsxBuilder b = {})
{
    QByteArray head = "<row r=\"1\">";
    for (int c = 0; c < titles.size(); ++c)
        head += "<c r=\"" + ooxml::cellReference(0, c).toUtf8() + "\" t=\"inlineStr\"><is><t>"
            + titles[c].toUtf8() + "</t></is></c>";
    head += "</row>";
    b.sheet(u"Sheet1"_qs, XlsxBuilder::cells(head + rows));
    return b.build();
}

QByteArray imageBytes(const QImage& image, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

} // namespace

class TestDataWorkbook : public QObject {
    Q_OBJECT

private slots:
    void titles_data();
    void titles();
    void titleCells_data();
    void titleCells();
    void values_data();
    void values();
    void rows();
    void oneLargeStringInManyCells();
    void usedRangeAndFirstSheet();
    void nextFlag();
    void dateTexts_data();
    void dateTexts();
    void pictureValues_data();
    void pictureValues();
    void wpsPictures();
    void excelPictures();
    void unreadable_data();
    void unreadable();
};

void TestDataWorkbook::titles_data()
{
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("three alike") << QStringList{u"姓名"_qs, u"姓名"_qs, u"姓名"_qs}
                                 << QStringList{u"姓名"_qs, u"姓名_1"_qs, u"姓名_2"_qs};
    QTest::newRow("empty titles") << QStringList{u""_qs, u"a"_qs, u""_qs}
                                  << QStringList{u"__EMPTY"_qs, u"a"_qs, u"__EMPTY_1"_qs};
    QTest::newRow("generated name taken")
        << QStringList{u"a"_qs, u"a_1"_qs, u"a"_qs} << QStringList{u"a"_qs, u"a_1"_qs, u"a_2"_qs};
    QTest::newRow("generated name counts as used")
        << QStringList{u"a"_qs, u"a"_qs, u"a_1"_qs} << QStringList{u"a"_qs, u"a_1"_qs, u"a_1_1"_qs};
    QTest::newRow("space is part of the title")
        << QStringList{u"姓名"_qs, u" 姓名"_qs} << QStringList{u"姓名"_qs, u" 姓名"_qs};
    QTest::newRow("case differs") << QStringList{u"Name"_qs, u"name"_qs}
                                  << QStringList{u"Name"_qs, u"name"_qs};
    QTest::newRow("four with a gap") << QStringList{u"x"_qs, u"x_2"_qs, u"x"_qs, u"x"_qs}
                                     << QStringList{u"x"_qs, u"x_2"_qs, u"x_1"_qs, u"x_3"_qs};
}

void TestDataWorkbook::titles()
{
    QFETCH(QStringList, shown);
    QFETCH(QStringList, titles);
    QCOMPARE(uniqueTitles(shown), titles);
}

// Titles are the texts the title cells show, whatever their kind.
void TestDataWorkbook::titleCells_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("title");
    QTest::newRow("number") << QByteArray("<c r=\"B1\"><v>2024</v></c>") << u"2024"_qs;
    QTest::newRow("boolean") << QByteArray("<c r=\"B1\" t=\"b\"><v>1</v></c>") << u"TRUE"_qs;
    QTest::newRow("date") << QByteArray("<c r=\"B1\" s=\"1\"><v>45501</v></c>") << u"2024-07-28"_qs;
    QTest::newRow("formula text") << QByteArray("<c r=\"B1\" t=\"str\"><f>\"x\"&amp;\"y\"</f><v>xy</v></c>")
                                  << u"xy"_qs;
    QTest::newRow("empty cell") << QByteArray("<c r=\"B1\"/>") << u"__EMPTY"_qs;
}

void TestDataWorkbook::titleCells()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, title);
    XlsxBuilder b;
    b.numFmts.append({164, "yyyy-mm-dd;@"});
    b.xfs.append(
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    b.sheet(u"Sheet1"_qs,
            XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>" + cell
                               + "</row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"));
    ooxml::EngineError error;
    const std::optional<DataTable> t = readDataWorkbook(b.build(), &error);
    QVERIFY2(t, qPrintable(error.detail));
    QCOMPARE(t->titles, (QStringList{u"a"_qs, title}));
}

void TestDataWorkbook::values_data()
{
    QTest::addColumn<QByteArray>("cell"); // the cell A2, under the title "v"
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("value");
    auto add = [](const char* name, const char* cell, const char* value, bool date1904 = false) {
        QTest::newRow(name) << QByteArray(cell) << date1904 << QString::fromUtf8(value);
    };
    add("inline text", "<c r=\"A2\" t=\"inlineStr\"><is><t>张三</t></is></c>", "t:张三");
    add("shared string", "<c r=\"A2\" t=\"s\"><v>0</v></c>", "t:共享");
    add("rich text, plain", "<c r=\"A2\" t=\"s\"><v>1</v></c>", "t:红黑");
    add("number", "<c r=\"A2\"><v>3.5</v></c>", "n:3.5");
    add("phone number", "<c r=\"A2\"><v>13800138000</v></c>", "n:13800138000");
    add("number under a number format", "<c r=\"A2\" s=\"6\"><v>0.25</v></c>", "n:0.25");
    add("boolean true", "<c r=\"A2\" t=\"b\"><v>1</v></c>", "b:true");
    add("boolean false", "<c r=\"A2\" t=\"b\"><v>0</v></c>", "b:false");
    add("error", "<c r=\"A2\" t=\"e\"><v>#N/A</v></c>", "t:");
    add("formula, stored number", "<c r=\"A2\"><f>1+1</f><v>2</v></c>", "n:2");
    add("formula, stored text", "<c r=\"A2\" t=\"str\"><f>B2&amp;\"x\"</f><v>ax</v></c>", "t:ax");
    // Characters XML cannot hold, escaped the spreadsheet way, are filled decoded.
    add("escaped carriage return", "<c r=\"A2\" t=\"inlineStr\"><is><t>line1_x000D_</t></is></c>",
        "t:line1\r");
    add("escaped underscore", "<c r=\"A2\" t=\"inlineStr\"><is><t>a_x005F_x0041_b</t></is></c>",
        "t:a_x0041_b");
    add("escape in a formula's text", "<c r=\"A2\" t=\"str\"><f>B2</f><v>x_x001B_y</v></c>", "t:x\x1by");
    add("formula, stored error", "<c r=\"A2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>", "t:");
    add("formula, stored boolean", "<c r=\"A2\" t=\"b\"><f>1=1</f><v>1</v></c>", "b:true");
    add("empty cell with style", "<c r=\"A2\" s=\"1\"/>", "t:");
    add("date yyyy-mm-dd;@", "<c r=\"A2\" s=\"1\"><v>35113</v></c>", "t:1996-02-18");
    add("date built-in 14", "<c r=\"A2\" s=\"2\"><v>45501</v></c>", "t:2024/07/28");
    add("date 年月日", "<c r=\"A2\" s=\"3\"><v>35113</v></c>", "t:1996年2月18日");
    add("date and time", "<c r=\"A2\" s=\"4\"><v>45501.378472222219</v></c>", "t:2024/7/28 09:05");
    add("time h:mm;@", "<c r=\"A2\" s=\"5\"><v>0.378472222219</v></c>", "t:09:05");
    add("1904 date", "<c r=\"A2\" s=\"1\"><v>34</v></c>", "t:1904-02-04", true);
    add("ISO date cell", "<c r=\"A2\" t=\"d\" s=\"1\"><v>2024-07-28T00:00:00</v></c>", "t:2024-07-28");
    add("date formula result", "<c r=\"A2\" s=\"3\"><f>DATE(1996,2,18)</f><v>35113</v></c>",
        "t:1996年2月18日");
}

void TestDataWorkbook::values()
{
    QFETCH(QByteArray, cell);
    QFETCH(bool, date1904);
    QFETCH(QString, value);
    XlsxBuilder b;
    b.strings = {"<t>共享</t>", "<r><rPr><color rgb=\"FFFF0000\"/></rPr><t>红</t></r><r><t>黑</t></r>"};
    b.numFmts = {{164, "yyyy-mm-dd;@"},
                 {165, "yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"},
                 {166, "yyyy/m/d h:mm;@"},
                 {167, "h:mm;@"}};
    for (int id : {164, 14, 165, 166, 167, 10})
        b.xfs.append("<xf numFmtId=\"" + QByteArray::number(id)
                     + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    if (date1904)
        b.workbookPr = "<workbookPr date1904=\"1\"/>";
    // B2 keeps the row alive whatever A2 holds.
    ooxml::EngineError error;
    const std::optional<DataTable> t = readDataWorkbook(
        book({u"v"_qs, u"w"_qs}, "<row r=\"2\">" + cell + "<c r=\"B2\"><v>1</v></c></row>", b), &error);
    QVERIFY2(t, qPrintable(error.detail));
    QCOMPARE(t->rows.size(), 1);
    QCOMPARE(field(t->rows[0], u"v"_qs), value);
}

void TestDataWorkbook::rows()
{
    // Row 3 empty but styled, row 4 hidden, row 5 only an error, row 6 only empty
    // text, row 7 short (B missing), row 9 after a gap.
    const QByteArray rows =
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>甲</t></is></c><c r=\"B2\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" s=\"0\"/><c r=\"B3\" s=\"0\"/></row>"
        "<row r=\"4\" hidden=\"1\"><c r=\"A4\" t=\"inlineStr\"><is><t>乙</t></is></c><c r=\"B4\"><v>2</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"e\"><v>#REF!</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t></t></is></c></row>"
        "<row r=\"7\"><c r=\"A7\" t=\"inlineStr\"><is><t>丙</t></is></c></row>"
        "<row r=\"9\"><c r=\"B9\"><v>0</v></c></row>";
    ooxml::EngineError error;
    const std::optional<DataTable> t = readDataWorkbook(book({u"姓名"_qs, u"序号"_qs}, rows), &error);
    QVERIFY2(t, qPrintable(error.detail));
    QCOMPARE(t->titles, (QStringList{u"姓名"_qs, u"序号"_qs}));
    QStringList got;
    for (const DocumentRecord& r : t->rows)
        got << field(r, u"姓名"_qs) + u"|"_qs + field(r, u"序号"_qs);
    QCOMPARE(got, (QStringList{u"t:甲|n:1"_qs, u"t:乙|n:2"_qs, u"t:丙|t:"_qs, u"t:|n:0"_qs}));
    for (const DocumentRecord& r : t->rows)
        QCOMPARE(int(r.size()), 3); // both titles and next
}

void TestDataWorkbook::oneLargeStringInManyCells()
{
    // Every cell names the same shared string of 256 KiB: the table holds that text
    // once, shared by all rows (a copy per cell would be 256 KiB x 2 bytes x 600 here,
    // and gigabytes for a file of a few thousand such cells).
    const int rowCount = 300;
    XlsxBuilder b;
    b.strings = {"<t>" + QByteArray(256 * 1024, 'x') + "</t>", "<t>短</t>"};
    QByteArray rows;
    for (int r = 2; r < rowCount + 2; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c><c r=\"B" + n + "\" t=\"s\"><v>"
            + (r % 2 ? "0" : "1") + "</v></c></row>";
    }
    ooxml::EngineError error;
    const std::optional<DataTable> t = readDataWorkbook(book({u"甲"_qs, u"乙"_qs}, rows, b), &error);
    QVERIFY2(t, qPrintable(error.detail));
    QCOMPARE(t->rows.size(), rowCount);
    const QString& first = t->rows.first().at(u"甲"_qs).text();
    QCOMPARE(first.size(), 256 * 1024);
    int shared = 0, shortShared = 0;
    const QChar* shortData = nullptr;
    for (const DocumentRecord& r : t->rows) {
        const QString& a = r.at(u"甲"_qs).text();
        QCOMPARE(a.size(), first.size());
        shared += a.constData() == first.constData() ? 1 : 0;
        const QString& s = r.at(u"乙"_qs).text();
        if (s == u"短"_qs) {
            shortData = shortData ? shortData : s.constData();
            shortShared += s.constData() == shortData ? 1 : 0;
        } else {
            QCOMPARE(s.constData(), first.constData());
        }
    }
    QCOMPARE(shared, rowCount);
    QCOMPARE(shortShared, rowCount / 2);
}

void TestDataWorkbook::usedRangeAndFirstSheet()
{
    // The table starts at B3 on a hidden first sheet; a second sheet is ignored.
    XlsxBuilder b;
    b.sheet(
        u"隐藏"_qs,
        XlsxBuilder::cells(
            "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>名</t></is></c><c r=\"D3\" t=\"inlineStr\"><is><t>名</t></is></c></row>"
            "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t>甲</t></is></c><c r=\"C4\"><v>7</v></c><c r=\"D4\" t=\"inlineStr\"><is><t>乙</t></is></c></row>"),
        "hidden");
    b.sheet(u"第二"_qs,
            XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>别的</t></is></c></row>"));
    ooxml::EngineError error;
    const std::optional<DataTable> t = readDataWorkbook(b.build(), &error);
    QVERIFY2(t, qPrintable(error.detail));
    QCOMPARE(t->titles, (QStringList{u"名"_qs, u"__EMPTY"_qs, u"名_1"_qs}));
    QCOMPARE(t->rows.size(), 1);
    QCOMPARE(field(t->rows[0], u"名"_qs), u"t:甲"_qs);
    QCOMPARE(field(t->rows[0], u"__EMPTY"_qs), u"n:7"_qs);
    QCOMPARE(field(t->rows[0], u"名_1"_qs), u"t:乙"_qs);
}

void TestDataWorkbook::nextFlag()
{
    QByteArray rows;
    for (int r = 2; r <= 4; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>"
            + QByteArray::number(r) + "</v></c><c r=\"B" + QByteArray::number(r)
            + "\" t=\"inlineStr\"><is><t>own</t></is></c></row>";
    ooxml::EngineError error;
    // A column titled next is overwritten by the flag.
    std::optional<DataTable> t = readDataWorkbook(book({u"序号"_qs, u"next"_qs}, rows), &error);
    QVERIFY2(t, qPrintable(error.detail));
    QStringList flags;
    for (const DocumentRecord& r : t->rows)
        flags << field(r, u"next"_qs);
    QCOMPARE(flags, (QStringList{u"b:true"_qs, u"b:true"_qs, u"b:false"_qs}));

    t->rows.removeLast();
    setNextFlags(t->rows);
    QCOMPARE(field(t->rows.last(), u"next"_qs), u"b:false"_qs);

    // Title row alone: no rows.
    t = readDataWorkbook(book({u"序号"_qs}, QByteArray()), &error);
    QVERIFY(t);
    QCOMPARE(t->titles, QStringList{u"序号"_qs});
    QVERIFY(t->rows.isEmpty());
}

void TestDataWorkbook::dateTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    const QDateTime morning(QDate(2024, 7, 28), QTime(9, 5), Qt::UTC);
    const QDateTime evening(QDate(2024, 7, 5), QTime(21, 7, 3), Qt::UTC);
    const QDateTime midnight(QDate(1996, 2, 18), QTime(0, 0), Qt::UTC);
    QTest::newRow("yyyy-mm-dd;@") << u"yyyy-mm-dd;@"_qs << morning << u"2024-07-28"_qs;
    QTest::newRow("mm-dd-yy") << u"mm-dd-yy"_qs << morning << u"2024/07/28"_qs;
    QTest::newRow("long date") << u"[$-F800]dddd, mmmm dd, yyyy"_qs << morning << u"2024年7月28日 周日"_qs;
    QTest::newRow("月日") << u"m\"月\"d\"日\";@"_qs << morning << u"7月28日"_qs;
    QTest::newRow("date and time") << u"yyyy/m/d h:mm;@"_qs << evening << u"2024/7/05 21:07"_qs;
    QTest::newRow("h:mm;@") << u"h:mm;@"_qs << morning << u"09:05"_qs;
    QTest::newRow("年月日") << u"yyyy\"年\"m\"月\"d\"日\""_qs << midnight << u"1996年2月18日"_qs;
    QTest::newRow("escaped 年") << u"yyyy\\年m\\月"_qs << midnight << u"1996年2月"_qs;
    QTest::newRow("d-mmm-yy") << u"d-mmm-yy"_qs << midnight << u"18-Feb-96"_qs;
    QTest::newRow("mmmm yyyy") << u"mmmm yyyy"_qs << midnight << u"February 1996"_qs;
    QTest::newRow("12-hour clock") << u"h:mm AM/PM"_qs << evening << u"9:07 PM"_qs;
    QTest::newRow("seconds") << u"hh:mm:ss"_qs << evening << u"21:07:03"_qs;
    QTest::newRow("minutes before seconds") << u"mm:ss"_qs << evening << u"07:03"_qs;
    QTest::newRow("上午/下午") << u"上午/下午h\"时\"mm\"分\""_qs << evening << u"下午9时07分"_qs;
    QTest::newRow("Chinese weekday") << u"yyyy-m-d aaaa"_qs << morning << u"2024-7-28 星期日"_qs;
    QTest::newRow("colour and locale") << u"[$-804][Red]yyyy/mm/dd"_qs << midnight << u"1996/02/18"_qs;
    QTest::newRow("elapsed hours: fallback with time") << u"[h]:mm"_qs << morning << u"2024-07-28 09:05"_qs;
    QTest::newRow("unknown letter: fallback") << u"yyyy-mm-dd G"_qs << midnight << u"1996-02-18"_qs;
}

void TestDataWorkbook::dateTexts()
{
    QFETCH(QString, code);
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(dateCellText(when, code), text);
}

void TestDataWorkbook::pictureValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("result"); // "format WxH", or "-" for no picture
    QImage portrait(300, 400, QImage::Format_RGB32);
    portrait.fill(Qt::darkCyan);
    QImage wide(640, 160, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QImage small(30, 40, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QTest::newRow("png portrait") << imageBytes(portrait, "PNG") << u"image/png 90x120"_qs;
    QTest::newRow("jpeg wide") << imageBytes(wide, "JPEG") << u"image/jpeg 120x30"_qs;
    QTest::newRow("small png grows to the box") << imageBytes(small, "PNG") << u"image/png 90x120"_qs;
    QTest::newRow("bmp") << imageBytes(small, "BMP") << u"image/bmp 90x120"_qs;
    QTest::newRow("ppm becomes png") << imageBytes(wide, "PPM") << u"image/png 120x30"_qs;
    QTest::newRow("svg") << QByteArray(
        "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"120\"/>")
                         << u"image/svg+xml 120x60"_qs;
    // The drawing's own size, read without any SVG plugin.
    QTest::newRow("svg, viewBox only") << QByteArray(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 60 120\"><rect width=\"1\" height=\"1\"/></svg>")
                                       << u"image/svg+xml 60x120"_qs;
    QTest::newRow("svg in millimetres")
        << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"50mm\"/>")
        << u"image/svg+xml 120x60"_qs;
    QTest::newRow("svg in percent, viewBox") << QByteArray(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" viewBox=\"0,0,30,10\"/>")
                                             << u"image/svg+xml 120x40"_qs;
    QTest::newRow("not a picture") << QByteArray("hello, this is text") << u"-"_qs;
    QTest::newRow("jpeg signature, garbage") << QByteArray("\xff\xd8\xff\x00garbage", 12) << u"-"_qs;
    QTest::newRow("empty") << QByteArray() << u"-"_qs;
}

void TestDataWorkbook::pictureValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, result);
    const std::optional<ooxml::PictureValue> p = cellPictureValue(bytes);
    QCOMPARE(p ? u"%1 %2x%3"_qs.arg(p->format).arg(p->width).arg(p->height) : u"-"_qs, result);
    if (p && p->format != QLatin1String("image/png"))
        QCOMPARE(p->source, bytes); // kept as it is
    if (p && p->format == QLatin1String("image/png"))
        QVERIFY(!QImage::fromData(p->source, "PNG").isNull());
}

void TestDataWorkbook::wpsPictures()
{
    ooxml::EngineError error;
    const std::optional<DataTable> t = readDataWorkbook(readFixture(u"cellpic_wps.xlsx"_qs), &error);
    QVERIFY2(t, qPrintable(error.detail));
    QCOMPARE(t->titles, (QStringList{u"序号"_qs, u"姓名"_qs, u"照片"_qs}));
    QStringList got;
    for (const DocumentRecord& r : t->rows)
        got << field(r, u"照片"_qs);
    QCOMPARE(got,
             (QStringList{u"p:image/png 90x120"_qs, u"p:image/jpeg 120x90"_qs,
                          u"t:=DISPIMG(\"ID_NOENTRY\",1)"_qs, u"t:=DISPIMG(\"ID_BADNAME\",1)"_qs,
                          u"t:=DISPIMG(\"ID_DOTDOT\",1)"_qs, u"t:=DISPIMG(\"ID_NOREL\",1)"_qs,
                          u"t:=DISPIMG(\"ID_GONE\",1)"_qs, u"p:image/png 120x120"_qs}));
    // The document gets the picture's own bytes.
    QVERIFY(t->rows[0].at(u"照片"_qs).picture().source.startsWith("\x89PNG"));
    QVERIFY(t->rows[1].at(u"照片"_qs).picture().source.startsWith("\xff\xd8\xff"));
}

void TestDataWorkbook::excelPictures()
{
    ooxml::EngineError error;
    const std::optional<DataTable> t = readDataWorkbook(readFixture(u"cellpic_excel.xlsx"_qs), &error);
    QVERIFY2(t, qPrintable(error.detail));
    QStringList got;
    for (const DocumentRecord& r : t->rows)
        got << field(r, u"姓名"_qs) + u" "_qs + field(r, u"照片"_qs);
    QCOMPARE(got,
             (QStringList{u"t:甲 p:image/png 90x120"_qs, u"t:乙 p:image/jpeg 120x60"_qs, u"t:丙 t:"_qs,
                          u"t:丁 t:"_qs, u"t:戊 t:"_qs}));
}

void TestDataWorkbook::unreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::newRow("text") << QByteArray("not a workbook") << int(ooxml::ErrorCode::NotWorkbook);
    QTest::newRow("fixture text") << readFixture(u"not_a_workbook.xlsx"_qs)
                                  << int(ooxml::ErrorCode::NotWorkbook);
    QTest::newRow("zip without workbook")
        << readFixture(u"zip_without_workbook.xlsx"_qs) << int(ooxml::ErrorCode::NotWorkbook);
    XlsxBuilder b;
    b.sheet(u"坏"_qs, "<sheetData><row>");
    QTest::newRow("damaged sheet") << b.build() << int(ooxml::ErrorCode::DamagedSheet);
}

void TestDataWorkbook::unreadable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    ooxml::EngineError error;
    QVERIFY(!readDataWorkbook(bytes, &error));
    QCOMPARE(int(error.code), code);
}

QTEST_MAIN(TestDataWorkbook)
#include "test_data_workbook.moc"
