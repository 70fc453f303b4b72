#include "FakeHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTest>
#include <QSemaphore>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

#include <thread>

class TestHostServices : public QObject {
    Q_OBJECT

private slots:
    void pathPolicy_data();
    void pathPolicy();
    void writeReplacesAndAppends();
    void writeRefusesParentComponent();
    void failedWriteKeepsOldFile();
    void renameMovesAndReplaces();
    void readDirRecursive();
    void eventsArriveInOrderOnUiThread();
    void pageGoesAtOnceHostWaitsForWork();
};

void TestHostServices::pathPolicy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // relative to the resource folder, "!" = refused, "=" = as given

    QTest::newRow("relative") << QStringLiteral("electronic-records/config.json")
                              << QStringLiteral("electronic-records/config.json");
    QTest::newRow("dot segment") << QStringLiteral("./a/./b") << QStringLiteral("a/b");
    QTest::newRow("parent refused") << QStringLiteral("a/../../etc/passwd") << QStringLiteral("!");
    QTest::newRow("parent alone refused") << QStringLiteral("..") << QStringLiteral("!");
    QTest::newRow("backslash parent refused") << QStringLiteral("a\\..\\b") << QStringLiteral("!");
    QTest::newRow("absolute parent refused") << QStringLiteral("/tmp/../etc") << QStringLiteral("!");
    QTest::newRow("dots inside a name are fine")
        << QStringLiteral("a..b/c...") << QStringLiteral("a..b/c...");
    QTest::newRow("empty refused") << QString() << QStringLiteral("!");
    QTest::newRow("absolute taken as is") << QStringLiteral("/tmp/x.xlsx") << QStringLiteral("=");
}

void TestHostServices::pathPolicy()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    FakeHost host;
    ooxml::EngineError error;
    const auto resolved = host.resolvePath(path, &error);
    if (expected == QStringLiteral("!")) {
        QVERIFY(!resolved);
        QCOMPARE(error.code, ooxml::ErrorCode::PathRefused);
        // Every file service refuses it too.
        QVERIFY(!host.writeFile(path, "x"));
        QVERIFY(!host.readBinaryFile(path));
        return;
    }
    QVERIFY(resolved);
    if (expected == QStringLiteral("="))
        QCOMPARE(*resolved, path);
    else
        QCOMPARE(*resolved, host.resourceDir() + QLatin1Char('/') + expected);
}

void TestHostServices::writeReplacesAndAppends()
{
    FakeHost host;
    QVERIFY(host.writeFile(QStringLiteral("f.txt"), "first version, long"));
    QVERIFY(host.writeFile(QStringLiteral("f.txt"), "second"));
    QCOMPARE(host.readBinaryFile(QStringLiteral("f.txt")).value(), QByteArray("second"));
    QVERIFY(host.writeFile(QStringLiteral("f.txt"), "+more", true));
    QCOMPARE(host.readTextFile(QStringLiteral("f.txt")).value(), QStringLiteral("second+more"));
    QVERIFY(host.writeTextFile(QStringLiteral("g.txt"), QStringLiteral("中文")));
    QCOMPARE(host.readBinaryFile(host.path(QStringLiteral("g.txt"))).value(),
             QStringLiteral("中文").toUtf8());
    // No temporary files are left beside the target.
    QCOMPARE(QDir(host.resourceDir()).entryList(QDir::Files),
             (QStringList{QStringLiteral("f.txt"), QStringLiteral("g.txt")}));
}

void TestHostServices::writeRefusesParentComponent()
{
    FakeHost host;
    QVERIFY(host.createDir(QStringLiteral("sub"), false));
    ooxml::EngineError error;
    QVERIFY(!host.writeFile(QStringLiteral("sub/../escape.txt"), "x", false, &error));
    QCOMPARE(error.code, ooxml::ErrorCode::PathRefused);
    QVERIFY(error.detail.contains(QStringLiteral("..")));
    QVERIFY(!QFileInfo::exists(host.path(QStringLiteral("escape.txt"))));
}

void TestHostServices::failedWriteKeepsOldFile()
{
    FakeHost host;
    QVERIFY(host.writeFile(QStringLiteral("keep.txt"), "old"));
    // Writing into a folder that does not exist fails and reports why.
    ooxml::EngineError error;
    QVERIFY(!host.writeFile(QStringLiteral("missing/keep.txt"), "new", false, &error));
    QCOMPARE(error.code, ooxml::ErrorCode::NoSuchFolder);
    QCOMPARE(host.readBinaryFile(QStringLiteral("keep.txt")).value(), QByteArray("old"));
}

void TestHostServices::renameMovesAndReplaces()
{
    FakeHost host;
    QVERIFY(host.writeFile(QStringLiteral("a.jpg"), "A"));
    QVERIFY(host.writeFile(QStringLiteral("b.jpg"), "B"));
    QVERIFY(host.createDir(QStringLiteral("x/y"), true));
    QVERIFY(host.renameFile(QStringLiteral("a.jpg"), QStringLiteral("x/y/c.jpg")));
    QVERIFY(!QFileInfo::exists(host.path(QStringLiteral("a.jpg"))));
    QVERIFY(host.renameFile(QStringLiteral("b.jpg"), QStringLiteral("x/y/c.jpg")));
    QCOMPARE(host.readBinaryFile(QStringLiteral("x/y/c.jpg")).value(), QByteArray("B"));
    QCOMPARE(QDir(host.path(QStringLiteral("x/y"))).entryList(QDir::Files),
             QStringList{QStringLiteral("c.jpg")});
    ooxml::EngineError error;
    QVERIFY(!host.renameFile(QStringLiteral("gone.jpg"), QStringLiteral("x/d.jpg"), &error));
    QCOMPARE(error.code, ooxml::ErrorCode::NotFound);
    QCOMPARE(error.subject, QDir::toNativeSeparators(host.path(QStringLiteral("gone.jpg"))));
    QVERIFY(host.removeFile(QStringLiteral("x/y/c.jpg")));
    QVERIFY(!host.pathExists(QStringLiteral("x/y/c.jpg")).value());
}

void TestHostServices::readDirRecursive()
{
    FakeHost host;
    QVERIFY(host.createDir(QStringLiteral("lib/张三/默认"), true));
    QVERIFY(host.writeFile(QStringLiteral("lib/张三/默认/合同.JPG"), "x"));
    QVERIFY(host.writeFile(QStringLiteral("lib/top.txt"), "x"));
    const auto entries = host.readDir(QStringLiteral("lib"), true);
    QVERIFY(entries);
    QCOMPARE(entries->size(), 2);
    const DirEntry* owner = nullptr;
    for (const DirEntry& e : *entries)
        if (e.isDir)
            owner = &e;
    QVERIFY(owner);
    QCOMPARE(owner->name, QStringLiteral("张三"));
    QCOMPARE(owner->children.size(), 1);
    QCOMPARE(owner->children.first().children.first().name, QStringLiteral("合同.JPG"));
    QCOMPARE(owner->children.first().children.first().path,
             QDir::toNativeSeparators(host.path(QStringLiteral("lib/张三/默认/合同.JPG"))));
    const auto flat = host.readDir(QStringLiteral("lib"), false);
    for (const DirEntry& e : *flat)
        QVERIFY(e.children.isEmpty());
    QVERIFY(!host.readDir(QStringLiteral("nowhere"), false));
}

void TestHostServices::eventsArriveInOrderOnUiThread()
{
    FakeHost host;
    QStringList got;
    auto unlisten = host.listenEvent(kFileChangeEvent, [&](const QString& name, const QString& payload) {
        QCOMPARE(name, kFileChangeEvent);
        QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
        got.append(payload);
    });
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            host.sendEvent(kFileChangeEvent, QString::number(i));
    });
    worker.join();
    host.sendEvent(kWindowResizedEvent, QString());
    QTRY_COMPARE(got.size(), 50);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(got[i], QString::number(i));
    unlisten();
    host.sendEvent(kFileChangeEvent, QStringLiteral("after"));
    QTest::qWait(20);
    QCOMPARE(got.size(), 50);
}

void TestHostServices::pageGoesAtOnceHostWaitsForWork()
{
    // A page closed while its worker still reads through the host goes at once:
    // a tab switch never waits for work. The host, which goes after the pages,
    // waits for that worker, so no worker reads through a host that is gone.
    auto host = std::make_unique<FakeHost>();
    QVERIFY(host->writeTextFile(QStringLiteral("a.txt"), QStringLiteral("abc")));
    QSemaphore started, pageGone;
    std::atomic<bool> done{false};
    auto owner = std::make_unique<QObject>();
    auto* watcher = new QFutureWatcher<QByteArray>(owner.get());
    watcher->setFuture(QtConcurrent::run([&, h = host.get()] {
        started.release();
        pageGone.acquire(); // a page that waited here would never go
        QThread::msleep(100);
        const auto bytes = h->readBinaryFile(QStringLiteral("a.txt"));
        done = bytes == QByteArray("abc");
        return bytes.value_or(QByteArray());
    }));
    started.acquire();
    owner.reset();
    QVERIFY(!done);
    pageGone.release();
    host.reset();
    QVERIFY(done);
}

QTEST_GUILESS_MAIN(TestHostServices)
#include "test_host_services.moc"
