// Pictures placed in cells: WPS Office's =DISPIMG form and Excel's "Place in cell"
// form, on the workbooks of tools/make_cell_picture_fixtures.py.

#include "TestData.h"
#include "XlsxBuilder.h"

#include "xlsx/CellPicture.h"
#include "xlsx/Workbook.h"

#include <QtTest>

using namespace ooxml;

namespace {

Package packageOf(const QString& fixture)
{
    Package pkg;
    EngineError error;
    if (!pkg.load(readFixture(fixture), &error))
        qWarning("cannot load %s: %s", qPrintable(fixture), qPrintable(error.detail));
    return pkg;
}

QByteArray mediaOf(const QString& fixture, const QString& part)
{
    EngineError error;
    return packageOf(fixture).read(part, &error).value_or(QByteArray("<none>"));
}

} // namespace

class TestCellPicture : public QObject {
    Q_OBJECT

private slots:
    void dispImgIds_data();
    void dispImgIds();
    void mediaTargets_data();
    void mediaTargets();
    void wpsPictures_data();
    void wpsPictures();
    void excelPictures_data();
    void excelPictures();
    void valueMetadataOfCells();
    void workbookWithoutPictures();
    void brokenPictureTable();
    void wpsEntryNeedsItsPrefixes();
};

void TestCellPicture::dispImgIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("id");
    QTest::newRow("stored text") << u"=DISPIMG(\"ID_6B1F\",1)"_qs << true << u"ID_6B1F"_qs;
    QTest::newRow("text around") << u"照片 =DISPIMG(\"a\",1) 见附件"_qs << true << u"a"_qs;
    QTest::newRow("shortest id") << u"=DISPIMG(\"a\",1)\",1)"_qs << true << u"a"_qs;
    QTest::newRow("id with a quote") << u"=DISPIMG(\"a\"b\",1)"_qs << true << u"a\"b"_qs;
    QTest::newRow("first of two") << u"=DISPIMG(\"x\",1)=DISPIMG(\"y\",1)"_qs << true << u"x"_qs;
    QTest::newRow("empty id") << u"=DISPIMG(\"\",1)"_qs << true << QString();
    QTest::newRow("id across a line break") << u"=DISPIMG(\"a\nb\",1)"_qs << true << u"a\nb"_qs;
    QTest::newRow("formula text, no equals sign") << u"_xlfn.DISPIMG(\"a\",1)"_qs << false << QString();
    QTest::newRow("other mode") << u"=DISPIMG(\"a\",2)"_qs << false << QString();
    QTest::newRow("lower case") << u"=dispimg(\"a\",1)"_qs << false << QString();
    QTest::newRow("space before comma") << u"=DISPIMG(\"a\" ,1)"_qs << false << QString();
    QTest::newRow("plain text") << u"张三"_qs << false << QString();
}

void TestCellPicture::dispImgIds()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, id);
    const std::optional<QString> got = dispImgId(text);
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, id);
}

void TestCellPicture::mediaTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("png") << u"media/image1.png"_qs << true;
    QTest::newRow("jpeg, four letters") << u"media/image2.jpeg"_qs << true;
    QTest::newRow("digits in extension") << u"media/a.mp4"_qs << true;
    QTest::newRow("two-letter extension") << u"media/image1.js"_qs << false;
    QTest::newRow("five-letter extension") << u"media/image1.jpegx"_qs << false;
    QTest::newRow("space in name") << u"media/image 3.png"_qs << false;
    QTest::newRow("parent folder") << u"../media/image4.png"_qs << false;
    QTest::newRow("absolute") << u"/xl/media/image1.png"_qs << false;
    QTest::newRow("sub folder") << u"media/a/image1.png"_qs << false;
    QTest::newRow("no extension") << u"media/image1"_qs << false;
    QTest::newRow("two dots") << u"media/image1.tar.gz"_qs << false;
    QTest::newRow("non-ASCII name") << u"media/图片1.png"_qs << false;
    QTest::newRow("other folder") << u"images/image1.png"_qs << false;
}

void TestCellPicture::mediaTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, accepted);
    QCOMPARE(isCellImageMediaTarget(target), accepted);
}

void TestCellPicture::wpsPictures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("media"); // empty: no picture
    QTest::newRow("png entry") << u"=DISPIMG(\"ID_PNG\",1)"_qs << u"xl/media/image1.png"_qs;
    QTest::newRow("jpeg entry") << u"=DISPIMG(\"ID_JPG\",1)"_qs << u"xl/media/image2.jpeg"_qs;
    QTest::newRow("shortest id finds the entry")
        << u"=DISPIMG(\"ID_PNG\",1)\",1)"_qs << u"xl/media/image1.png"_qs;
    QTest::newRow("first of two entries of one id")
        << u"=DISPIMG(\"ID_TWICE\",1)"_qs << u"xl/media/image6.png"_qs;
    QTest::newRow("missing entry") << u"=DISPIMG(\"ID_NOENTRY\",1)"_qs << QString();
    QTest::newRow("bad media name") << u"=DISPIMG(\"ID_BADNAME\",1)"_qs << QString();
    QTest::newRow("target outside media") << u"=DISPIMG(\"ID_DOTDOT\",1)"_qs << QString();
    QTest::newRow("relationship not in rels") << u"=DISPIMG(\"ID_NOREL\",1)"_qs << QString();
    QTest::newRow("media part absent") << u"=DISPIMG(\"ID_GONE\",1)"_qs << QString();
    QTest::newRow("case of the id counts") << u"=DISPIMG(\"id_png\",1)"_qs << QString();
    QTest::newRow("no pattern") << u"ID_PNG"_qs << QString();
}

void TestCellPicture::wpsPictures()
{
    QFETCH(QString, text);
    QFETCH(QString, media);
    const Package pkg = packageOf(u"cellpic_wps.xlsx"_qs);
    const std::optional<QByteArray> found = FindCellPicture(pkg, text);
    QCOMPARE(found.has_value(), !media.isEmpty());
    if (found)
        QCOMPARE(*found, mediaOf(u"cellpic_wps.xlsx"_qs, media));

    CellPictures pictures;
    EngineError error;
    QVERIFY(pictures.load(pkg, &error));
    QCOMPARE(pictures.wpsCount(), 3); // ID_PNG, ID_JPG, ID_TWICE
    QCOMPARE(pictures.excelCount(), 0);
    QCOMPARE(pictures.byText(text).has_value(), !media.isEmpty());
}

void TestCellPicture::excelPictures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("vm");
    QTest::addColumn<QString>("media");
    for (const QString& fixture : {u"cellpic_excel.xlsx"_qs, u"cellpic_excel_prefixed.xlsx"_qs}) {
        const QByteArray tag = fixture.startsWith(u"cellpic_excel_prefixed"_qs) ? "prefixed " : "";
        QTest::newRow(tag + "vm 1: png") << fixture << 1 << u"xl/media/image1.png"_qs;
        QTest::newRow(tag + "vm 2: jpeg") << fixture << 2 << u"xl/media/image2.jpeg"_qs;
        QTest::newRow(tag + "vm 3: web picture") << fixture << 3 << QString();
        QTest::newRow(tag + "vm 4: rich value past the end") << fixture << 4 << QString();
        QTest::newRow(tag + "vm 5: no such metadata") << fixture << 5 << QString();
        QTest::newRow(tag + "vm 0") << fixture << 0 << QString();
    }
}

void TestCellPicture::excelPictures()
{
    QFETCH(QString, fixture);
    QFETCH(int, vm);
    QFETCH(QString, media);
    CellPictures pictures;
    EngineError error;
    QVERIFY(pictures.load(packageOf(fixture), &error));
    QCOMPARE(pictures.wpsCount(), 0);
    QCOMPARE(pictures.excelCount(), 2);
    const std::optional<QByteArray> found = pictures.byValueMetadata(vm);
    QCOMPARE(found.has_value(), !media.isEmpty());
    if (found) {
        QCOMPARE(pictures.excelPart(vm), media);
        QCOMPARE(*found, mediaOf(fixture, media));
    }
}

void TestCellPicture::valueMetadataOfCells()
{
    const Package pkg = packageOf(u"cellpic_excel.xlsx"_qs);
    EngineError error;
    const std::optional<QHash<qint64, int>> vm = readCellValueMetadata(pkg, u"xl/worksheets/sheet1.xml"_qs,
                                                                       &error);
    QVERIFY2(vm.has_value(), qPrintable(error.detail));
    QCOMPARE(vm->size(), 4);
    for (int row = 1; row <= 4; ++row)
        QCOMPARE(vm->value((qint64(row) << 16) | 2), row);
    QVERIFY(!vm->contains((qint64(5) << 16) | 2));

    QVERIFY(!readCellValueMetadata(pkg, u"xl/worksheets/sheet9.xml"_qs, &error));
    QCOMPARE(error.code, ErrorCode::MissingPart);
}

void TestCellPicture::workbookWithoutPictures()
{
    XlsxBuilder b;
    b.sheet(u"Sheet1"_qs,
            XlsxBuilder::cells(
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>=DISPIMG(\"ID_PNG\",1)</t></is></c></row>"));
    Package pkg;
    EngineError text;
    QVERIFY(pkg.load(b.build(), &text));
    CellPictures pictures;
    EngineError error;
    QVERIFY(pictures.load(pkg, &error));
    QVERIFY(pictures.isEmpty());
    QVERIFY(!pictures.byText(u"=DISPIMG(\"ID_PNG\",1)"_qs));
    QVERIFY(!FindCellPicture(pkg, u"=DISPIMG(\"ID_PNG\",1)"_qs));
}

void TestCellPicture::brokenPictureTable()
{
    XlsxBuilder b;
    b.sheet(u"Sheet1"_qs, XlsxBuilder::cells(""));
    b.extraParts.append({u"xl/cellimages.xml"_qs, "<etc:cellImages xmlns:etc=\"x\"><etc:cellImage>"});
    Package pkg;
    EngineError text;
    QVERIFY(pkg.load(b.build(), &text));
    CellPictures pictures;
    EngineError error;
    QVERIFY(!pictures.load(pkg, &error));
    QCOMPARE(error.code, ErrorCode::BrokenXml);
    // The part is named for logs only; the user is never told internal names.
    QVERIFY(error.subject.isEmpty());
    QVERIFY2(error.detail.contains(u"xl/cellimages.xml"_qs), qPrintable(error.detail));
    QVERIFY(!pictures.byText(u"=DISPIMG(\"a\",1)"_qs));
}

// Entries are recognised by the prefixed names WPS writes; the same markup under
// other prefixes is not an entry.
void TestCellPicture::wpsEntryNeedsItsPrefixes()
{
    const QByteArray png = mediaOf(u"cellpic_wps.xlsx"_qs, u"xl/media/image1.png"_qs);
    auto build = [&](const QByteArray& etc) {
        XlsxBuilder b;
        b.sheet(u"Sheet1"_qs, XlsxBuilder::cells(""));
        b.extraParts.append(
            {u"xl/cellimages.xml"_qs,
             "<" + etc + ":cellImages xmlns:" + etc
                 + "=\"http://www.wps.cn/officeDocument/2017/etCustomData\" "
                   "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                   "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<"
                 + etc
                 + ":cellImage><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P1\"/></xdr:nvPicPr>"
                   "<xdr:blipFill><a:blip r:embed=\"rId1\"/></xdr:blipFill></xdr:pic></"
                 + etc + ":cellImage></" + etc + ":cellImages>"});
        b.extraParts.append(
            {u"xl/_rels/cellimages.xml.rels"_qs,
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
             "Target=\"media/image1.png\"/></Relationships>"});
        b.extraParts.append({u"xl/media/image1.png"_qs, png});
        Package pkg;
        EngineError text;
        pkg.load(b.build(), &text);
        return FindCellPicture(pkg, u"=DISPIMG(\"P1\",1)"_qs);
    };
    const std::optional<QByteArray> wps = build("etc");
    QVERIFY(wps.has_value());
    QCOMPARE(*wps, png);
    QVERIFY(!build("x").has_value());
}

QTEST_GUILESS_MAIN(TestCellPicture)
#include "test_cell_picture.moc"
