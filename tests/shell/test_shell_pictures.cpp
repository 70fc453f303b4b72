// The program's pictures are PNG files (1x and @2x) that Qt reads without any
// image plugin: the program does not depend on Qt Svg on any platform.
#include "shell/Icons.h"
#include "shell/ShellResources.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTest>

class TestShellPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initShellResources(); }
    void styleSheetPicturesArePngWithDoubleSize();
    void noDrawingNeedsAPlugin();
    void picture_data();
    void picture();
    void unknownPicture();
};

// Every picture the style sheet names loads, as PNG, with an @2x file of twice
// its size beside it.
void TestShellPictures::styleSheetPicturesArePngWithDoubleSize()
{
    QFile sheet(u":/theme/orvane.qss"_qs);
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sheet.readAll());
    static const QRegularExpression url(u"url\\(([^)]+)\\)"_qs);
    QStringList names;
    for (auto it = url.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    QVERIFY(names.size() >= 6);
    for (const QString& name : names) {
        QVERIFY2(name.endsWith(u".png"), qPrintable(name));
        QImageReader reader(name);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(name + u": "_qs + reader.errorString()));
        QString dense = name;
        dense.insert(dense.size() - 4, u"@2x"_qs);
        const QImage big(dense);
        QVERIFY2(!big.isNull(), qPrintable(dense));
        QCOMPARE(big.size(), image.size() * 2);
    }
}

void TestShellPictures::noDrawingNeedsAPlugin()
{
    QStringList drawings;
    for (QDirIterator it(u":/images"_qs, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (!path.endsWith(u".png"))
            drawings.append(path);
    }
    QCOMPARE(drawings, QStringList());
}

void TestShellPictures::picture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("size"); // device-independent, as laid out
    QTest::newRow("welcome logo") << u"logo"_qs << QSize(128, 128) << 1.0 << QSize(128, 128);
    QTest::newRow("welcome logo, 2x screen") << u"logo"_qs << QSize(128, 128) << 2.0 << QSize(128, 128);
    QTest::newRow("menu logo") << u"logo"_qs << QSize(32, 32) << 1.0 << QSize(32, 32);
    QTest::newRow("menu logo, 1.5x screen") << u"logo"_qs << QSize(32, 32) << 1.5 << QSize(32, 32);
    QTest::newRow("welcome picture, narrow window")
        << u"welcome"_qs << QSize(240, 130) << 1.0 << QSize(240, 130);
    QTest::newRow("welcome picture, 2x screen") << u"welcome"_qs << QSize(480, 260) << 2.0 << QSize(480, 260);
    QTest::newRow("proportions kept") << u"welcome"_qs << QSize(480, 480) << 1.0 << QSize(480, 260);
    QTest::newRow("never enlarged past its file")
        << u"welcome"_qs << QSize(960, 520) << 1.0 << QSize(480, 260);
}

void TestShellPictures::picture()
{
    QFETCH(QString, name);
    QFETCH(QSize, asked);
    QFETCH(qreal, ratio);
    QFETCH(QSize, size);
    const QPixmap pixmap = shellPicture(name, asked, ratio);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), size);
    // Drawn from the @2x file on a dense screen: as many pixels as the screen has.
    QCOMPARE(pixmap.size(), (QSizeF(size) * ratio).toSize());
    // Something is drawn: the middle of the logo is not transparent.
    if (name == u"logo")
        QVERIFY(qAlpha(pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2)) > 0);
}

void TestShellPictures::unknownPicture()
{
    QVERIFY(shellPicture(u"no-such-picture", QSize(16, 16), 1.0).isNull());
}

QTEST_MAIN(TestShellPictures)
#include "test_shell_pictures.moc"
