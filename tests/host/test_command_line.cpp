#include "host/CommandLine.h"

#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void info_data();
    void info();
};

void TestCommandLine::info_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("starts"); // empty: no text, the window opens

    const QString version = QStringLiteral("Orvane " ORVANE_VERSION "\n");
    const QString help = QStringLiteral("用法：Orvane [选项]\n");
    QTest::newRow("no arguments") << QStringList() << QString();
    QTest::newRow("--version") << QStringList{u"--version"_qs} << version;
    QTest::newRow("-v") << QStringList{u"-v"_qs} << version;
    QTest::newRow("--help") << QStringList{u"--help"_qs} << help;
    QTest::newRow("-h") << QStringList{u"-h"_qs} << help;
    QTest::newRow("after a Qt option") << QStringList{u"-platform"_qs, u"offscreen"_qs, u"--help"_qs} << help;
    QTest::newRow("Qt options only") << QStringList{u"-platform"_qs, u"offscreen"_qs} << QString();
    QTest::newRow("near miss") << QStringList{u"--versions"_qs, u"help"_qs} << QString();
}

void TestCommandLine::info()
{
    QFETCH(QStringList, args);
    QFETCH(QString, starts);
    const std::optional<QString> text = commandLineInfo(args);
    QCOMPARE(text.has_value(), !starts.isEmpty());
    if (text)
        QVERIFY2(text->startsWith(starts), qPrintable(*text));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
