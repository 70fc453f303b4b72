// Why a file service failed reaches the user in Chinese: the host gives a code
// and the path concerned, the page words it through EngineErrorText, and the
// system's own (English) text stays in the detail for logs.

#include "FakeHost.h"
#include "files/EngineErrorText.h"
#include "files/SaveStep.h"
#include "host/FileErrorCause.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using ooxml::EngineError;
using ooxml::ErrorCode;

class TestHostFileErrors : public QObject {
    Q_OBJECT

private slots:
    void failureReasons_data();
    void failureReasons();
    void saveIntoMissingFolderIsToldInChinese();
#ifdef Q_OS_WIN
    void saveOverFileHeldOpenIsToldInChinese();
#endif
#ifndef Q_OS_WIN
    void systemNumbers_data();
    void systemNumbers();
#endif
};

void TestHostFileErrors::failureReasons_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("path"); // relative to the resource folder, or absolute
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("subject"); // the path the reason names, as `path`
    QTest::addColumn<QString>("reason"); // %1: the subject as the user sees it

    const QString noFolder = u"文件夹“%1”不存在"_qs;
    const QString noFile = u"文件“%1”不存在"_qs;
    auto row = [](const char* name, const char* call, const QString& path, ErrorCode code,
                  const QString& subject, const QString& reason) {
        QTest::newRow(name) << QString::fromLatin1(call) << path << int(code) << subject << reason;
    };
    // plain.txt is a file in the resource folder; "sub" a folder.
    row("write into a missing folder", "write", u"missing/表格.xlsx"_qs, ErrorCode::NoSuchFolder,
        u"missing"_qs, noFolder);
    row("write two levels down", "write", u"a/b/表格.xlsx"_qs, ErrorCode::NoSuchFolder, u"a/b"_qs, noFolder);
    row("write below a file", "write", u"plain.txt/表格.xlsx"_qs, ErrorCode::NoSuchFolder, u"plain.txt"_qs,
        noFolder);
    row("append into a missing folder", "append", u"missing/log.txt"_qs, ErrorCode::NoSuchFolder,
        u"missing"_qs, noFolder);
    row("read a missing file", "read", u"gone.xlsx"_qs, ErrorCode::NotFound, u"gone.xlsx"_qs, noFile);
    row("read in a missing folder", "read", u"missing/gone.xlsx"_qs, ErrorCode::NoSuchFolder, u"missing"_qs,
        noFolder);
    row("remove a missing file", "remove", u"sub/gone.jpg"_qs, ErrorCode::NotFound, u"sub/gone.jpg"_qs,
        noFile);
    row("move a missing file", "move", u"gone.jpg"_qs, ErrorCode::NotFound, u"gone.jpg"_qs, noFile);
    row("move into a missing folder", "move-into", u"missing/p.txt"_qs, ErrorCode::NoSuchFolder,
        u"missing"_qs, noFolder);
    row("list a missing folder", "list", u"nowhere"_qs, ErrorCode::NoSuchFolder, u"nowhere"_qs, noFolder);
    row("list a file", "list", u"plain.txt"_qs, ErrorCode::NoSuchFolder, u"plain.txt"_qs, noFolder);
    row("make a folder below a file", "mkdir", u"plain.txt/子/孙"_qs, ErrorCode::NoSuchFolder,
        u"plain.txt"_qs, noFolder);
    row("refused path", "write", u"sub/../../x.txt"_qs, ErrorCode::PathRefused, u"sub/../../x.txt"_qs,
        u"不允许使用路径或名称“%1”"_qs);
#ifndef Q_OS_WIN
    // A device that is always full: appending to it fails as a full disk does.
    if (QFile::exists(u"/dev/full"_qs))
        row("append to a full disk", "append", u"/dev/full"_qs, ErrorCode::DiskFull, u"/dev/full"_qs,
            u"磁盘空间不足，无法写入“%1”"_qs);
#endif
}

void TestHostFileErrors::failureReasons()
{
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(int, code);
    QFETCH(QString, subject);
    QFETCH(QString, reason);

    FakeHost host;
    QVERIFY(host.putFile(u"plain.txt"_qs, "x"));
    QVERIFY(host.createDir(u"sub"_qs, false));
    EngineError error;
    bool ok = true;
    if (call == u"write")
        ok = host.writeFile(path, "bytes", false, &error);
    else if (call == u"append")
        ok = host.writeFile(path, "bytes", true, &error);
    else if (call == u"read")
        ok = host.readBinaryFile(path, &error).has_value();
    else if (call == u"remove")
        ok = host.removeFile(path, &error);
    else if (call == u"move")
        ok = host.renameFile(path, u"moved.jpg"_qs, &error);
    else if (call == u"move-into")
        ok = host.renameFile(u"plain.txt"_qs, path, &error);
    else if (call == u"list")
        ok = host.readDir(path, false, &error).has_value();
    else if (call == u"mkdir")
        ok = host.createDir(path, true, &error);
    QVERIFY(!ok);

    QCOMPARE(ooxml::errorCodeName(error.code), ooxml::errorCodeName(ErrorCode(code)));
    const QString shown = error.code == ErrorCode::PathRefused || QDir::isAbsolutePath(subject)
        ? subject
        : QDir::toNativeSeparators(host.path(subject));
    QCOMPARE(error.subject, shown);
    // The user reads Chinese only, with the path as they know it; the system's
    // words stay in the detail.
    QCOMPARE(engineErrorText(error), reason.arg(shown));
    QVERIFY(!error.detail.isEmpty());
    QVERIFY2(!engineErrorText(error).contains(error.detail), qPrintable(error.detail));
}

// The save step as a page runs it: the dialog answers with a path in a folder
// that is gone, and the toast says so in Chinese, without the system's English
// ("No such file or directory").
void TestHostFileErrors::saveIntoMissingFolderIsToldInChinese()
{
    FakeHost host;
    RecordingFeedback feedback;
    const QString folder = host.path(u"已删除的文件夹"_qs);
    host.saveAnswers = {folder + u"/结果.xlsx"_qs};
    QCOMPARE(SaveBytesAs(host, &feedback, "bytes"), SaveOutcome::Failed);
    QCOMPARE(feedback.toastTexts(),
             QStringList{u"保存失败：文件夹“"_qs + QDir::toNativeSeparators(folder) + u"”不存在"_qs});
    QCOMPARE(feedback.toasts.first().kind, ToastKind::Error);
    QVERIFY(!QFileInfo::exists(folder));
}

#ifdef Q_OS_WIN
// A workbook open in a spreadsheet program is held without sharing: saving over
// it fails, and the toast says why in Chinese; the file is left as it was.
void TestHostFileErrors::saveOverFileHeldOpenIsToldInChinese()
{
    FakeHost host;
    RecordingFeedback feedback;
    QVERIFY(host.putFile(u"名单.xlsx"_qs, "old"));
    const QString path = host.path(u"名单.xlsx"_qs);
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE held = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    QVERIFY(fileHeldByAnotherProgram(path));
    host.saveAnswers = {path};
    const SaveOutcome outcome = SaveBytesAs(host, &feedback, "new");
    CloseHandle(held);
    QCOMPARE(outcome, SaveOutcome::Failed);
    QCOMPARE(feedback.toastTexts(),
             QStringList{u"保存失败：文件“"_qs + QDir::toNativeSeparators(path)
                         + u"”正被其他程序使用，请先在其他程序中关闭该文件后再试"_qs});
    QVERIFY(!fileHeldByAnotherProgram(path));
    QCOMPARE(host.readBinaryFile(u"名单.xlsx"_qs), std::optional<QByteArray>("old"));
}
#endif

#ifndef Q_OS_WIN
// The numbers the system gives for the usual causes, and the code each becomes.
// Those a root user never meets (a folder without write permission, a disk
// mounted read-only) are only reached this way here.
void TestHostFileErrors::systemNumbers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("code");
    QTest::newRow("EACCES") << EACCES << int(ErrorCode::AccessDenied);
    QTest::newRow("EPERM") << EPERM << int(ErrorCode::AccessDenied);
    QTest::newRow("ENOSPC") << ENOSPC << int(ErrorCode::DiskFull);
    QTest::newRow("EDQUOT") << EDQUOT << int(ErrorCode::DiskFull);
    QTest::newRow("EROFS") << EROFS << int(ErrorCode::ReadOnlyMedium);
    QTest::newRow("ETXTBSY") << ETXTBSY << int(ErrorCode::FileInUse);
    QTest::newRow("EBUSY") << EBUSY << int(ErrorCode::FileInUse);
    QTest::newRow("ENOENT") << ENOENT << int(ErrorCode::NotFound);
    QTest::newRow("ENOTDIR") << ENOTDIR << int(ErrorCode::NoSuchFolder);
    QTest::newRow("EIO") << EIO << int(ErrorCode::None);
}

void TestHostFileErrors::systemNumbers()
{
    QFETCH(int, number);
    QFETCH(int, code);
    QCOMPARE(ooxml::errorCodeName(fileErrorCodeOf(number)), ooxml::errorCodeName(ErrorCode(code)));
    QVERIFY(!fileErrorNumberText(number).isEmpty());
    QVERIFY(!fileHeldByAnotherProgram(QCoreApplication::applicationFilePath()));
}
#endif

QTEST_MAIN(TestHostFileErrors)
#include "test_host_file_errors.moc"
