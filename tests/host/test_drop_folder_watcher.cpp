#include "host/DropFolderWatcher.h"

#include "support/FakeHost.h"
#include "support/Wine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes = QByteArrayLiteral("x"))
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything the watcher sent to the UI, as it arrived there.
struct Recorder {
    QStringList payloads;
    HostServices::Unlisten unlisten;

    explicit Recorder(HostServices* host)
    {
        unlisten = host->listenEvent(kFileChangeEvent,
                                     [this](const QString&, const QString& p) { payloads.append(p); });
    }
    ~Recorder() { unlisten(); }

    bool saw(const QString& kind, const QString& path) const
    {
        return payloads.contains(
            DropFolderWatcher::payload(kind == u"created"            ? DropFolderWatcher::Change::Created
                                           : kind == u"removed"      ? DropFolderWatcher::Change::Removed
                                           : kind == u"modified"     ? DropFolderWatcher::Change::Modified
                                           : kind == u"renamed-from" ? DropFolderWatcher::Change::RenamedFrom
                                                                     : DropFolderWatcher::Change::RenamedTo,
                                       path));
    }
};

} // namespace

class TestDropFolderWatcher : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_host = std::make_unique<FakeHost>();
        m_drop = m_host->path(QStringLiteral("file-watcher"));
        QVERIFY(QDir().mkpath(m_drop));
    }
    void cleanup()
    {
        m_watcher.reset();
        m_host.reset();
    }

    void payloadIsOneLine()
    {
        const QString p = DropFolderWatcher::payload(DropFolderWatcher::Change::Created,
                                                     QStringLiteral("/a/b\nc.jpg"));
        QVERIFY(!p.contains(QLatin1Char('\n')));
        QVERIFY(p.startsWith(QStringLiteral("created ")));
    }

    void fileChanges()
    {
        m_watcher = DropFolderWatcher::start(m_drop, m_host.get());
        QVERIFY(m_watcher);
        Recorder rec(m_host.get());
        const QString a = m_drop + QStringLiteral("/IMG_3.JPG");
        const QString b = m_drop + QStringLiteral("/合同.JPG");

        QVERIFY(writeFile(a, QByteArray(4096, 'j')));
        QTRY_VERIFY(rec.saw(u"created"_qs, a));
        QTRY_VERIFY(rec.saw(u"modified"_qs, a));

        rec.payloads.clear();
        QVERIFY(QFile::rename(a, b));
        QTRY_VERIFY(rec.saw(u"renamed-to"_qs, b));
        QVERIFY(rec.saw(u"renamed-from"_qs, a));
        // In the order they happened.
        QVERIFY(rec.payloads.indexOf(DropFolderWatcher::payload(DropFolderWatcher::Change::RenamedFrom, a))
                < rec.payloads.indexOf(DropFolderWatcher::payload(DropFolderWatcher::Change::RenamedTo, b)));

        rec.payloads.clear();
        QVERIFY(QFile::remove(b));
        QTRY_VERIFY(rec.saw(u"removed"_qs, b));
    }

    void folderChanges_data()
    {
        QTest::addColumn<bool>("existedAtStart");
        QTest::newRow("sub-folder made before start") << true;
        QTest::newRow("sub-folder made after start") << false;
    }
    void folderChanges()
    {
        QFETCH(bool, existedAtStart);
        const QString sub = m_drop + QStringLiteral("/扫描");
        if (existedAtStart)
            QVERIFY(QDir().mkdir(sub));
        m_watcher = DropFolderWatcher::start(m_drop, m_host.get());
        QVERIFY(m_watcher);
        Recorder rec(m_host.get());
        if (!existedAtStart) {
            QVERIFY(QDir().mkdir(sub));
            QTRY_VERIFY(rec.saw(u"created"_qs, sub));
            // Let the watcher start watching the new folder before writing into it.
            QTest::qWait(50);
        }

        const QString inner = sub + QStringLiteral("/1.jpg");
        QVERIFY(writeFile(inner));
        // ReadDirectoryChangesW with bWatchSubtree reports changes anywhere in
        // the sub-tree; Wine watches only the folders made after the call.
        if (existedAtStart && runningUnderWine())
            QEXPECT_FAIL("", "Wine reports nothing from a sub-folder that existed before the watch", Abort);
        QTRY_VERIFY(rec.saw(u"created"_qs, inner));
        const QString renamed = sub + QStringLiteral("/2.jpg");
        QVERIFY(QFile::rename(inner, renamed));
        QTRY_VERIFY(rec.saw(u"renamed-to"_qs, renamed));
        QVERIFY(QFile::remove(renamed));
        QTRY_VERIFY(rec.saw(u"removed"_qs, renamed));

        // The folder itself, renamed and then removed; the new name is still watched.
        const QString moved = m_drop + QStringLiteral("/已扫描");
        QVERIFY(QDir().rename(sub, moved));
        QTRY_VERIFY(rec.saw(u"renamed-from"_qs, sub));
        QTRY_VERIFY(rec.saw(u"renamed-to"_qs, moved));
        QTest::qWait(50);
        const QString again = moved + QStringLiteral("/3.png");
        QVERIFY(writeFile(again));
        // Windows names an entry by its path at the time of the change; Wine
        // keeps the folder's old name for what happens inside it afterwards.
        if (runningUnderWine())
            QEXPECT_FAIL("", "Wine reports files in a renamed sub-folder under its old name", Abort);
        QTRY_VERIFY(rec.saw(u"created"_qs, again));
        QVERIFY(QFile::remove(again));
        QTRY_VERIFY(rec.saw(u"removed"_qs, again));
        QVERIFY(QDir().rmdir(moved));
        QTRY_VERIFY(rec.saw(u"removed"_qs, moved));
    }

    void nestedFoldersMadeAtOnce()
    {
        m_watcher = DropFolderWatcher::start(m_drop, m_host.get());
        QVERIFY(m_watcher);
        Recorder rec(m_host.get());
        // Made in one go, faster than the watcher can follow: what was already
        // inside when the watch was added is reported too, and it is watched.
        const QString deep = m_drop + QStringLiteral("/a/b/c");
        QVERIFY(QDir().mkpath(deep));
        QTRY_VERIFY(rec.saw(u"created"_qs, deep));
        QTest::qWait(50);
        const QString file = deep + QStringLiteral("/x.jpg");
        QVERIFY(writeFile(file));
        QTRY_VERIFY(rec.saw(u"created"_qs, file));
    }

    void folderMovedInAndOut()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString away = outside.path() + QStringLiteral("/批次");
        QVERIFY(QDir().mkpath(away + QStringLiteral("/内层")));
        m_watcher = DropFolderWatcher::start(m_drop, m_host.get());
        QVERIFY(m_watcher);
        Recorder rec(m_host.get());

        // The system names the move by what the watched tree sees: inotify as
        // a rename with one name outside; ReadDirectoryChangesW as a folder
        // added to, or removed from, the directory (FILE_ACTION_ADDED and
        // FILE_ACTION_REMOVED), its rename actions being for names inside.
#ifdef Q_OS_WIN
        const QString movedIn = u"created"_qs;
        const QString movedOut = u"removed"_qs;
#else
        const QString movedIn = u"renamed-to"_qs;
        const QString movedOut = u"renamed-from"_qs;
#endif
        const QString in = m_drop + QStringLiteral("/批次");
        QVERIFY(QDir().rename(away, in));
        QTRY_VERIFY(rec.saw(movedIn, in));
        QTest::qWait(50);
        const QString file = in + QStringLiteral("/内层/1.jpg");
        QVERIFY(writeFile(file));
        // On Windows a folder moved in is part of the watched sub-tree like any
        // other; Wine does not watch the folders inside it.
        if (runningUnderWine())
            QEXPECT_FAIL("", "Wine reports nothing from inside a folder moved into the watched tree", Abort);
        QTRY_VERIFY(rec.saw(u"created"_qs, file));

        // Moved out again: what happens there afterwards is no business of ours.
        QVERIFY(QDir().rename(in, away));
        QTRY_VERIFY(rec.saw(movedOut, in));
        QTest::qWait(50);
        rec.payloads.clear();
        QVERIFY(writeFile(away + QStringLiteral("/内层/2.jpg")));
        QVERIFY(writeFile(away + QStringLiteral("/3.jpg")));
        QTest::qWait(300);
        QCOMPARE(rec.payloads, QStringList());
    }

    void changesOutsideGiveNoEvent()
    {
        QVERIFY(QDir().mkpath(m_host->path(QStringLiteral("electronic-records/张三"))));
        m_watcher = DropFolderWatcher::start(m_drop, m_host.get());
        QVERIFY(m_watcher);
        Recorder rec(m_host.get());
        QVERIFY(writeFile(m_host->path(QStringLiteral("resource.map.json"))));
        QVERIFY(writeFile(m_host->path(QStringLiteral("electronic-records/张三/1.jpg"))));
        QVERIFY(QDir().mkdir(m_host->path(QStringLiteral("file-watcher-2"))));
        QVERIFY(writeFile(m_host->path(QStringLiteral("file-watcher-2/1.jpg"))));
        QTest::qWait(300);
        QCOMPARE(rec.payloads, QStringList());
        // The watcher is alive all the same.
        QVERIFY(writeFile(m_drop + QStringLiteral("/1.jpg")));
        QTRY_VERIFY(!rec.payloads.isEmpty());
    }

    void missingFolder_data()
    {
        QTest::addColumn<bool>("fileInstead");
        QTest::newRow("missing") << false;
        QTest::newRow("a file of that name") << true;
    }
    void missingFolder()
    {
        QFETCH(bool, fileInstead);
        const QString missing = m_host->path(QStringLiteral("no-such-drop"));
        if (fileInstead)
            QVERIFY(writeFile(missing));
        m_watcher = DropFolderWatcher::start(missing, m_host.get());
        QVERIFY(!m_watcher);
        Recorder rec(m_host.get());
        if (!fileInstead) {
            // Created later: still not watched for this run.
            QVERIFY(QDir().mkdir(missing));
            QVERIFY(writeFile(missing + QStringLiteral("/1.jpg")));
        }
        QTest::qWait(300);
        QCOMPARE(rec.payloads, QStringList());
    }

    void stopsCleanlyWhenDestroyed()
    {
        m_watcher = DropFolderWatcher::start(m_drop, m_host.get());
        QVERIFY(m_watcher);
        Recorder rec(m_host.get());
        m_watcher.reset();
        QVERIFY(writeFile(m_drop + QStringLiteral("/1.jpg")));
        QTest::qWait(200);
        QCOMPARE(rec.payloads, QStringList());
    }

private:
    std::unique_ptr<FakeHost> m_host;
    QString m_drop;
    std::unique_ptr<DropFolderWatcher> m_watcher;
};

QTEST_GUILESS_MAIN(TestDropFolderWatcher)
#include "test_drop_folder_watcher.moc"
