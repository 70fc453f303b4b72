#include "FakeHost.h"
#include "shell/Stores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestAppStore : public QObject {
    Q_OBJECT

private slots:
    void firstRunCreatesFolderAndDefault();
    void reload_data();
    void reload();
};

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

void TestAppStore::firstRunCreatesFolderAndDefault()
{
    FakeHost host;
    AppStore store(&host);
    QVERIFY(store.makesureElectronicRecordsFolderExist());
    QVERIFY(QFileInfo(host.path(QStringLiteral("electronic-records"))).isDir());
    store.reloadScanImageTypies();
    QCOMPARE(readAll(host.path(AppStore::configPath())), QByteArray("{\"types\":[\"默认\"]}"));
    QCOMPARE(store.scanImageTypies(), QStringList{QStringLiteral("默认")});
    QVERIFY(!QFileInfo::exists(host.path(AppStore::configPath() + QStringLiteral(".bak"))));
    // Running it again changes nothing.
    QVERIFY(store.makesureElectronicRecordsFolderExist());
}

void TestAppStore::reload_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::addColumn<QByteArray>("backup"); // empty: none

    const QByteArray def("{\"types\":[\"默认\"]}");
    QTest::newRow("list taken") << QByteArray("{\"types\":[\"合同\",\"证件\"],\"x\":1}")
                                << QStringList{QStringLiteral("合同"), QStringLiteral("证件")}
                                << QByteArray("{\"types\":[\"合同\",\"证件\"],\"x\":1}") << QByteArray();
    QTest::newRow("empty list keeps types and file")
        << QByteArray("{\"types\":[]}") << QStringList{QStringLiteral("默认")} << QByteArray("{\"types\":[]}")
        << QByteArray();
    QTest::newRow("not JSON replaced, old text kept")
        << QByteArray("{types: [合同") << QStringList{QStringLiteral("默认")} << def
        << QByteArray("{types: [合同");
    QTest::newRow("no types list replaced, old text kept")
        << QByteArray("{\"typs\":[\"合同\"]}") << QStringList{QStringLiteral("默认")} << def
        << QByteArray("{\"typs\":[\"合同\"]}");
    QTest::newRow("entries that are no text read as their JSON text")
        << QByteArray("{\"types\":[\"合同\",null,5,true]}")
        << QStringList{QStringLiteral("合同"), QStringLiteral("null"), QStringLiteral("5"),
                       QStringLiteral("true")}
        << QByteArray("{\"types\":[\"合同\",null,5,true]}") << QByteArray();
    QTest::newRow("types not a list")
        << QByteArray("{\"types\":\"合同\"}") << QStringList{QStringLiteral("默认")} << def
        << QByteArray("{\"types\":\"合同\"}");
}

void TestAppStore::reload()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, types);
    QFETCH(QByteArray, fileAfter);
    QFETCH(QByteArray, backup);

    FakeHost host;
    write(host.path(AppStore::configPath()), content);
    AppStore store(&host);
    store.reloadScanImageTypies();
    QCOMPARE(store.scanImageTypies(), types);
    QCOMPARE(readAll(host.path(AppStore::configPath())), fileAfter);
    const QString bak = host.path(AppStore::configPath() + QStringLiteral(".bak"));
    QCOMPARE(QFileInfo::exists(bak), !backup.isEmpty());
    if (!backup.isEmpty())
        QCOMPARE(readAll(bak), backup);
}

QTEST_GUILESS_MAIN(TestAppStore)
#include "test_app_store.moc"
