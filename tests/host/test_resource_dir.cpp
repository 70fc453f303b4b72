// Where the data lives: beside the executable when that folder takes files, in
// the user's data folder when it does not or when it is the installed folder.
#include "host/ResourceDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root writes into any folder whatever its mode: the checks then run with the
// file-system identity of an ordinary user (nobody), as a user's program would.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (geteuid() == 0) {
            setfsuid(65534);
            setfsgid(65534);
            m_switched = true;
        }
    }
    ~AsOrdinaryUser()
    {
        if (m_switched) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    Q_DISABLE_COPY_MOVE(AsOrdinaryUser)

private:
    bool m_switched = false;
};

bool makeFolder(const QString& path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace
#else
namespace {
// Elsewhere the checks that need a read-only folder are skipped.
struct AsOrdinaryUser {
    AsOrdinaryUser() {}
};
bool makeFolder(const QString& path, int)
{
    return QDir().mkpath(path);
}
} // namespace
#endif

class TestResourceDir : public QObject {
    Q_OBJECT

private slots:
    void init();
    void choice_data();
    void choice();
    void missingExecutableFolder();
    void noUsableFolder();
    void installerMark();

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestResourceDir::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // Open to everyone, so that the ordinary user reaches the folders inside.
    QVERIFY(makeFolder(m_root->path(), 0777));
    QVERIFY(makeFolder(m_root->filePath(QStringLiteral("portable")), 0777));
    QVERIFY(makeFolder(m_root->filePath(QStringLiteral("installed")), 0777));
#ifdef Q_OS_LINUX
    QVERIFY(makeFolder(m_root->filePath(QStringLiteral("readonly")), 0555));
#endif
}

void TestResourceDir::choice_data()
{
    QTest::addColumn<QString>("executableDir");
    QTest::addColumn<bool>("userData");

    QTest::newRow("portable copy in a writable folder") << u"portable"_qs << false;
    QTest::newRow("read-only folder") << u"readonly"_qs << true;
    QTest::newRow("installed folder, even when writable") << u"installed"_qs << true;
}

void TestResourceDir::choice()
{
    QFETCH(QString, executableDir);
    QFETCH(bool, userData);
#ifndef Q_OS_LINUX
    if (executableDir == u"readonly")
        QSKIP("the read-only folder is made with Linux calls");
#endif
    const QString exe = m_root->filePath(executableDir);
    const QString installed = m_root->filePath(QStringLiteral("installed"));
    const QString data = m_root->filePath(QStringLiteral("home/.local/share/Orvane"));

    ResourceDirChoice choice;
    {
        AsOrdinaryUser user;
        choice = chooseResourceDir(exe, installed, data);
    }
    QCOMPARE(choice.userDataFolder, userData);
    QCOMPARE(choice.dir, userData ? data : exe);
    // The user's data folder is made when it is chosen, and only then.
    QCOMPARE(QFileInfo(data).isDir(), userData);
    // The probe leaves nothing behind.
    QCOMPARE(QDir(exe).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The user's data folder gets the drop folder the scanner saves into; nothing else.
    if (userData)
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("file-watcher")});
}

void TestResourceDir::missingExecutableFolder()
{
    const ResourceDirChoice choice = chooseResourceDir(m_root->filePath(QStringLiteral("gone")), QString(),
                                                       m_root->filePath(QStringLiteral("data")));
    QCOMPARE(choice.dir, QString());
    QVERIFY(!QFileInfo::exists(m_root->filePath(QStringLiteral("data"))));
}

void TestResourceDir::noUsableFolder()
{
    // Read-only beside the executable and the user's data folder cannot be made.
#ifndef Q_OS_LINUX
    QSKIP("the read-only folder is made with Linux calls");
#endif
    ResourceDirChoice choice;
    {
        AsOrdinaryUser user;
        choice = chooseResourceDir(m_root->filePath(QStringLiteral("readonly")), QString(),
                                   m_root->filePath(QStringLiteral("readonly/data")));
    }
    QCOMPARE(choice.dir, QString());
    QCOMPARE(choice.userDataFolder, false);
}

// The installer's mark makes a folder the installed one, wherever it is; a
// portable copy has none.
void TestResourceDir::installerMark()
{
    const QString installed = m_root->filePath(QStringLiteral("installed"));
    const QString portable = m_root->filePath(QStringLiteral("portable"));
    QFile mark(QDir(installed).filePath(QStringLiteral("Orvane.installed")));
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();
    QCOMPARE(installedDirFor(installed), installed);
    QVERIFY(installedDirFor(portable) != portable);
    const QString data = m_root->filePath(QStringLiteral("data"));
    QCOMPARE(chooseResourceDir(installed, installedDirFor(installed), data).dir, data);
    QCOMPARE(chooseResourceDir(portable, installedDirFor(portable), data).dir, portable);
    // A folder of that name is no mark.
    QVERIFY(mark.remove());
    QVERIFY(QDir(installed).mkdir(QStringLiteral("Orvane.installed")));
    QVERIFY(installedDirFor(installed) != installed);
}

QTEST_GUILESS_MAIN(TestResourceDir)
#include "test_resource_dir.moc"
