// Metafile pictures in the page view: a 100 x 50 mm metafile (a red rectangle
// outlined in black, a line, two blue strings, one of them drawn letter by letter)
// shown 150 x 75 pt in its line, checked once against the reference word
// processor's page; the strings it draws, kept with the picture; damaged metafiles played
// without a crash or a hang, keeping what was drawn before the damage.

#include "TestData.h"
#include "doclayout/DocumentLayout.h"
#include "doclayout/EmfPicture.h"

#include <QFile>
#include <QTest>

#include <climits>

namespace {

QByteArray readData(const QString& name)
{
    QFile f(QStringLiteral(ORVANE_TEST_DATA "/doclayout/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(f.fileName()));
    return f.readAll();
}

// Pixels of `img` in `area` (pixels) within 60 of `color` in each channel.
int pixelsLike(const QImage& img, const QRect& area, QColor color)
{
    int n = 0;
    const QRect a = area & img.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            if (c.alpha() > 128 && qAbs(c.red() - color.red()) < 60 && qAbs(c.green() - color.green()) < 60
                && qAbs(c.blue() - color.blue()) < 60)
                ++n;
        }
    return n;
}

QRect ptArea(double x, double y, double w, double h, double pxPerPt)
{
    return QRectF(x * pxPerPt, y * pxPerPt, w * pxPerPt, h * pxPerPt).toRect();
}

void putU32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

quint32 getU32(const QByteArray& b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(uchar(b[at + i])) << (8 * i);
    return v;
}

// Where the first record of `type` from `from` on begins in `emf`, -1 if none.
qsizetype recordOf(const QByteArray& emf, quint32 type, qsizetype from = 0)
{
    for (qsizetype at = 0; at + 8 <= emf.size();) {
        if (getU32(emf, at) == type && at >= from)
            return at;
        const quint32 len = getU32(emf, at + 4);
        if (len < 8)
            return -1;
        at += len;
    }
    return -1;
}

QByteArray record(quint32 type, const QList<quint32>& words)
{
    QByteArray r(8 + 4 * words.size(), '\0');
    putU32(r, 0, type);
    putU32(r, 4, quint32(r.size()));
    for (qsizetype i = 0; i < words.size(); ++i)
        putU32(r, 8 + 4 * i, words[i]);
    return r;
}

// A point of a 16-bit point list, as one word.
quint32 pt16(int x, int y)
{
    return quint32(quint16(x)) | quint32(quint16(y)) << 16;
}

// An EXTTEXTOUTW record drawing `text` at (x, y) with no advances.
QByteArray textRecord(int x, int y, const QString& text)
{
    QList<quint32> words{0,          0,          0xffffffffu, 0xffffffffu,          1,  0x3f800000,
                         0x3f800000, quint32(x), quint32(y),  quint32(text.size()), 76, 0,
                         0,          0,          0xffffffffu, 0xffffffffu,          0};
    QByteArray r = record(84, words);
    QByteArray chars(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    while (chars.size() % 4)
        chars.append('\0');
    r += chars;
    putU32(r, 4, quint32(r.size()));
    return r;
}

// An EXTCREATEFONTINDIRECTW record: font `index`, `height` logical units, its
// baseline turned `escapement` tenths of a degree.
QByteArray fontRecord(quint32 index, int height, int escapement = 0)
{
    QByteArray r = record(82, {index, quint32(height), 0, quint32(escapement), 0, 700, 0});
    r += QByteArray(reinterpret_cast<const char*>(u"Arial"), 10) + QByteArray(54 + 240, '\0');
    putU32(r, 4, quint32(r.size()));
    return r;
}

// The fixture's header followed by `records` (no end record).
QByteArray withRecords(const QByteArray& base, const QByteArray& records)
{
    const QByteArray header = base.left(getU32(base, 4));
    return header + records;
}

const quint32 kRectangle = 43, kSelectObject = 37, kDeleteObject = 40, kCreateBrush = 39, kExtTextOut = 84;

} // namespace

class TestEmfPicture : public QObject {
    Q_OBJECT
private slots:
    void shapesAndTextWhereTheReferenceDrawsThem();
    void stringsStayWithThePicture();
    void playedAtTheSizeAsked();
    void bitmapDrawnWhereTheRecordSays();
    void shapesFilledWhereTheRecordsSay_data();
    void shapesFilledWhereTheRecordsSay();
    void textAlignedAsAsked_data();
    void textAlignedAsAsked();
    void damagedPicturesPlayWhatTheyCan_data();
    void damagedPicturesPlayWhatTheyCan();
};

void TestEmfPicture::shapesAndTextWhereTheReferenceDrawsThem()
{
    // The reference draws the picture from 20 pt across and 34 pt down: the red
    // rectangle over about 23..92 x 37..83 pt, the line at 40 pt down from 103 to
    // 167 pt, "Emf title" in blue from 103 pt on its baseline at 71 pt, "North"
    // under the rectangle from 26 pt, on its baseline at 101 pt.
    ooxml::EngineError error;
    const auto pages = layoutDocx(readData(QStringLiteral("emf_picture.docx")), &error);
    QVERIFY2(pages, qPrintable(error.detail));
    QCOMPARE(pages->pageCount(), 1);
    const QImage img = pages->renderPage(0, 144);
    const double px = img.width() / 200.0;
    QVERIFY(pixelsLike(img, ptArea(30, 45, 50, 30, px), Qt::red) > 5000);
    QCOMPARE(pixelsLike(img, ptArea(100, 45, 60, 12, px), Qt::red), 0);
    QVERIFY(pixelsLike(img, ptArea(105, 38, 55, 4, px), Qt::black) > 100);
    QVERIFY(pixelsLike(img, ptArea(103, 60, 60, 13, px), Qt::blue) > 200);
    QVERIFY(pixelsLike(img, ptArea(24, 90, 45, 13, px), Qt::blue) > 200);
    QCOMPARE(pixelsLike(img, ptArea(24, 60, 60, 13, px), Qt::blue), 0);
}

void TestEmfPicture::stringsStayWithThePicture()
{
    // The picture's strings belong to the picture, as a photo's words do: the
    // page's text is the paragraphs around it. The player still tells them
    // (playedAtTheSizeAsked).
    ooxml::EngineError error;
    const auto pages = layoutDocx(readData(QStringLiteral("emf_picture.docx")), &error);
    QVERIFY2(pages, qPrintable(error.detail));
    const QStringList lines = pages->pageText(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{QStringLiteral("Above."), QStringLiteral("Below.")}));
}

void TestEmfPicture::playedAtTheSizeAsked()
{
    const QByteArray emf = readData(QStringLiteral("shapes.emf"));
    QVERIFY(isEmf(emf));
    const EmfPicture pic = playEmf(emf, QSize(400, 200));
    QCOMPARE(pic.image.size(), QSize(400, 200));
    QCOMPARE(pic.text, (QStringList{QStringLiteral("Emf title"), QStringLiteral("North")}));
    // The rectangle over 20..480 x 20..330 of 1000 x 500 logical units.
    QCOMPARE(QColor(pic.image.pixel(100, 60)), QColor(Qt::red));
    QCOMPARE(qAlpha(pic.image.pixel(300, 180)), 0); // nothing drawn there
    const EmfPicture small = playEmf(emf, QSize(100, 50));
    QCOMPARE(small.image.size(), QSize(100, 50));
    QCOMPARE(QColor(small.image.pixel(25, 15)), QColor(Qt::red));
    QVERIFY(!isEmf(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    QVERIFY(playEmf(QByteArray(100, '\0'), QSize(10, 10)).image.isNull());
}

void TestEmfPicture::bitmapDrawnWhereTheRecordSays()
{
    // A 2 x 2 green bitmap stretched over 500..1000 x 0..500 of the picture's
    // 1000 x 500 units: the right half of the image.
    const QByteArray good = readData(QStringLiteral("shapes.emf"));
    const quint32 green = 0x0000ff00; // blue, green, red, unused
    const QByteArray dib = record(
        81, {500, 0,   999, 499, 500, 0,          0, 0,  2, 2, 80, 40, 120,   16,    0,     0x00CC0020,
             500, 500, 40,  2,   2,   0x00200001, 0, 16, 0, 0, 0,  0,  green, green, green, green});
    const EmfPicture pic = playEmf(withRecords(good, dib), QSize(400, 200));
    QVERIFY(pixelsLike(pic.image, QRect(210, 10, 180, 180), Qt::green) > 30000);
    QCOMPARE(pixelsLike(pic.image, QRect(10, 10, 180, 180), Qt::green), 0);
}

void TestEmfPicture::shapesFilledWhereTheRecordsSay_data()
{
    // Squares over 50..450 (left) and 550..950 (right) x 50..450 of 1000 x 500
    // units, filled green: whether the left and the right square's middle is
    // green in a 400 x 200 image.
    QTest::addColumn<QByteArray>("shapes");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("right");
    const QList<quint32> bounds{0, 0, 1000, 500};
    QTest::newRow("polygon, 16-bit points") << record(
        86, bounds + QList<quint32>{4, pt16(550, 50), pt16(950, 50), pt16(950, 450), pt16(550, 450)})
                                            << false << true;
    QTest::newRow("polygon, 32-bit points")
        << record(3, bounds + QList<quint32>{4, 50, 50, 450, 50, 450, 450, 50, 450}) << true << false;
    QTest::newRow("two polygons, 16-bit points")
        << record(91,
                  bounds
                      + QList<quint32>{2, 8, 4, 4, pt16(50, 50), pt16(450, 50), pt16(450, 450), pt16(50, 450),
                                       pt16(550, 50), pt16(950, 50), pt16(950, 450), pt16(550, 450)})
        << true << true;
    QTest::newRow("two polygons, counts beyond the points") << record(
        91, bounds + QList<quint32>{2, 4, 4, 400, pt16(50, 50), pt16(450, 50), pt16(450, 450), pt16(50, 450)})
                                                            << false << false;
    QTest::newRow("ellipse") << record(42, {550, 50, 950, 450}) << false << true;
    QTest::newRow("polygon with more points claimed than held")
        << record(86, bounds + QList<quint32>{0x10000000, pt16(550, 50), pt16(950, 50), pt16(950, 450)})
        << false << false;
}

void TestEmfPicture::shapesFilledWhereTheRecordsSay()
{
    QFETCH(QByteArray, shapes);
    QFETCH(bool, left);
    QFETCH(bool, right);
    const QByteArray good = readData(QStringLiteral("shapes.emf"));
    const QByteArray emf = withRecords(good,
                                       record(17, {8}) + record(9, {1000, 500}) + record(11, {1000, 500})
                                           + record(kCreateBrush, {1, 0, 0x00ff00, 0})
                                           + record(kSelectObject, {1}) + shapes);
    const EmfPicture pic = playEmf(emf, QSize(400, 200));
    QCOMPARE(pixelsLike(pic.image, QRect(50, 70, 60, 60), Qt::green) == 3600, left);
    QCOMPARE(pixelsLike(pic.image, QRect(290, 70, 60, 60), Qt::green) == 3600, right);
}

void TestEmfPicture::textAlignedAsAsked_data()
{
    // "IIIIIIII" 100 units tall at (500, 250) of 1000 x 500 units, in a 400 x 200
    // image: the point is at (200, 100). Where its ink stands: left of 200 or
    // right of it, above 100 or below it.
    QTest::addColumn<quint32>("align");
    QTest::addColumn<int>("escapement");
    QTest::addColumn<bool>("inkLeft");
    QTest::addColumn<bool>("inkRight");
    QTest::addColumn<bool>("inkAbove");
    QTest::addColumn<bool>("inkBelow");
    QTest::newRow("left top") << 0u << 0 << false << true << false << true;
    QTest::newRow("left baseline") << 24u << 0 << false << true << true << false;
    QTest::newRow("centre baseline") << 30u << 0 << true << true << true << false;
    QTest::newRow("left baseline, turned a quarter") << 24u << 900 << true << false << true << false;
    QTest::newRow("left top, turned a quarter") << 0u << 900 << false << true << true << false;
    QTest::newRow("left top, turned three quarters") << 0u << 2700 << true << false << false << true;
    QTest::newRow("right bottom") << 10u << 0 << true << false << true << false;
}

void TestEmfPicture::textAlignedAsAsked()
{
    QFETCH(quint32, align);
    QFETCH(int, escapement);
    QFETCH(bool, inkLeft);
    QFETCH(bool, inkRight);
    QFETCH(bool, inkAbove);
    QFETCH(bool, inkBelow);
    const QByteArray good = readData(QStringLiteral("shapes.emf"));
    const QByteArray emf = withRecords(good,
                                       record(17, {8}) + record(9, {1000, 500}) + record(11, {1000, 500})
                                           + fontRecord(1, -100, escapement) + record(kSelectObject, {1})
                                           + record(22, {align})
                                           + textRecord(500, 250, QStringLiteral("IIIIIIII")));
    const EmfPicture pic = playEmf(emf, QSize(400, 200));
    QCOMPARE(pic.text, QStringList{QStringLiteral("IIIIIIII")});
    QCOMPARE(pixelsLike(pic.image, QRect(0, 0, 197, 200), Qt::black) > 20, inkLeft);
    QCOMPARE(pixelsLike(pic.image, QRect(203, 0, 197, 200), Qt::black) > 20, inkRight);
    QCOMPARE(pixelsLike(pic.image, QRect(0, 0, 400, 97), Qt::black) > 20, inkAbove);
    QCOMPARE(pixelsLike(pic.image, QRect(0, 103, 400, 97), Qt::black) > 20, inkBelow);
}

void TestEmfPicture::damagedPicturesPlayWhatTheyCan_data()
{
    // Each damaged picture; whether the red rectangle is still drawn; the strings
    // still drawn.
    QTest::addColumn<QByteArray>("emf");
    QTest::addColumn<bool>("rectangle");
    QTest::addColumn<QStringList>("text");
    const QByteArray good = readData(QStringLiteral("shapes.emf"));
    const QStringList both{QStringLiteral("Emf title"), QStringLiteral("North")};
    const qsizetype rect = recordOf(good, kRectangle), text = recordOf(good, kExtTextOut);
    const qsizetype text2 = recordOf(good, kExtTextOut, text + 1);
    QVERIFY(rect > 0 && text > rect && text2 > text);

    QTest::newRow("whole") << good << true << both;
    QTest::newRow("cut inside the rectangle") << good.left(rect + 12) << false << QStringList();
    QTest::newRow("cut inside the first string") << good.left(text + 40) << true << QStringList();
    QTest::newRow("header only") << good.left(getU32(good, 4)) << false << QStringList();
    QTest::newRow("cut inside the header") << good.left(60) << false << QStringList();
    QByteArray b = good;
    putU32(b, rect + 4, 0);
    QTest::newRow("record of size 0") << b << false << QStringList();
    b = good;
    putU32(b, rect + 4, 0x7ffffff0);
    QTest::newRow("record beyond the end") << b << false << QStringList();
    b = good;
    putU32(b, rect + 4, 26);
    QTest::newRow("record size not whole words") << b << false << QStringList();
    b = good;
    for (int i = 0; i < 4; ++i)
        putU32(b, 24 + 4 * i, i < 2 ? 0x80000000u : 0x7fffffffu);
    putU32(b, 8, 0x80000000u);
    putU32(b, 16, 0x7fffffffu);
    QTest::newRow("huge bounds") << b << false << both; // drawn too small to see, still its strings
    b = good;
    putU32(b, 76, 1);
    putU32(b, 84, 0x7fffffff);
    QTest::newRow("device of one pixel over a huge size") << b << false << QStringList();
    b = good;
    putU32(b, text + 44, 0x40000000);
    QTest::newRow("string longer than its record") << b << true << QStringList{QStringLiteral("North")};
    b = good;
    putU32(b, text2 + 72, 0xfffffff0);
    QTest::newRow("advances beyond the record") << b << true << both;

    const QByteArray redBrush = record(kCreateBrush, {1, 0, 0x0000ff, 0});
    const QByteArray box = record(kRectangle, {20, 20, 480, 330});
    QTest::newRow("objects out of range") << withRecords(
        good,
        record(kCreateBrush, {0xffffffffu, 0, 0x00ff00, 0}) + record(kSelectObject, {0x7fffffffu})
            + record(kSelectObject, {0xffffffffu}) + record(kDeleteObject, {0xffffffffu})
            + record(kSelectObject, {0x80000100u}) + redBrush + record(kSelectObject, {1}) + box)
                                          << true << QStringList();
    QTest::newRow("brush deleted before use")
        << withRecords(good, redBrush + record(kDeleteObject, {1}) + record(kSelectObject, {1}) + box)
        << false << QStringList();
    QTest::newRow("extents of zero and of the largest")
        << withRecords(good,
                       record(17, {8}) + record(9, {0, 0}) + record(11, {0x7fffffff, 0x7fffffff}) + redBrush
                           + record(kSelectObject, {1}) + box + record(9, {1, 1}) + box)
        << true << QStringList(); // the first box one to one, the second too far out to draw
    QByteArray many;
    const QByteArray mode = record(18, {1});
    many.reserve(mode.size() * 1000000);
    for (int i = 0; i < 1000000; ++i)
        many += mode;
    QTest::newRow("a million records")
        << withRecords(good, many + redBrush + record(kSelectObject, {1}) + box) << false << QStringList();
    // Characters beyond what one picture draws (100,000 in all): the strings stop
    // there, the shapes after them are still drawn.
    QByteArray longText;
    const QString line(4000, QLatin1Char('x'));
    for (int i = 0; i < 30; ++i)
        longText += textRecord(10, 10 + 20 * i, line);
    QStringList drawn;
    for (int i = 0; i < 25; ++i) // 25 x 4,000 characters fit, and then none
        drawn << line;
    QTest::newRow("more characters than a picture draws")
        << withRecords(good, longText + redBrush + record(kSelectObject, {1}) + box) << true << drawn;
    QTest::newRow("picture too large to decode") << withRecords(
        good, record(81, {0,      0,          100, 100, 0, 0,          0,   0,   100000, 100000,
                          80,     40,         120, 4,   0, 0x00CC0020, 100, 100, 40,     100000,
                          100000, 0x00200001, 0,   0,   0, 0,          0,   0,   0,      0}))
                                                 << false << QStringList();
}

void TestEmfPicture::damagedPicturesPlayWhatTheyCan()
{
    QFETCH(QByteArray, emf);
    QFETCH(bool, rectangle);
    QFETCH(QStringList, text);
    const EmfPicture pic = playEmf(emf, QSize(400, 200));
    QVERIFY(pic.image.isNull() || pic.image.size() == QSize(400, 200));
    const int red = pic.image.isNull() ? 0 : pixelsLike(pic.image, QRect(20, 20, 150, 100), Qt::red);
    QCOMPARE(red > 10000, rectangle);
    QCOMPARE(pic.text, text);
}

QTEST_MAIN(TestEmfPicture)
#include "test_emf_picture.moc"
