// The command line that orvane-bench builds when it hands a command on under
// Windows: every argument must come back as it was, however Windows splits it.
#include "keywords/WindowsCommandLine.h"

#include <QTest>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

using Args = std::vector<std::string>;

// How the C runtime splits a command line after the program name: white space
// separates arguments outside quotes; 2n backslashes before a quote give n and
// the quote opens or closes, 2n+1 give n and a literal quote; other backslashes
// are literal.
Args splitAsWindows(const std::string& line)
{
    Args out;
    size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (;;) {
        while (i < line.size() && blank(line[i]))
            ++i;
        if (i == line.size())
            return out;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(line[i]))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2)
                    arg.push_back('"');
                else
                    quoted = !quoted;
                ++i;
            } else {
                arg.append(backslashes, '\\');
                if (i < line.size() && (quoted || !blank(line[i])))
                    arg.push_back(line[i++]);
            }
        }
        out.push_back(arg);
    }
}

QStringList toList(const Args& args)
{
    QStringList out;
    for (const std::string& a : args)
        out.append(QString::fromStdString(a));
    return out;
}

} // namespace

class TestWindowsCommandLine : public QObject {
    Q_OBJECT

private slots:
    void quoting_data();
    void quoting();
    void comesBackWhole_data();
    void comesBackWhole();
};

void TestWindowsCommandLine::quoting_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << u"keywords"_qs << u"keywords"_qs;
    QTest::newRow("space") << u"C:\\Program Files\\Orvane\\bin\\orvane-bench-engines.exe"_qs
                           << u"\"C:\\Program Files\\Orvane\\bin\\orvane-bench-engines.exe\""_qs;
    QTest::newRow("empty") << QString() << u"\"\""_qs;
    QTest::newRow("tab") << u"a\tb"_qs << u"\"a\tb\""_qs;
    QTest::newRow("quote") << u"say \"hi\""_qs << u"\"say \\\"hi\\\"\""_qs;
    QTest::newRow("lone quote") << u"\""_qs << u"\"\\\"\""_qs;
    QTest::newRow("backslashes alone stay") << u"C:\\data\\名单.txt"_qs << u"C:\\data\\名单.txt"_qs;
    QTest::newRow("trailing backslash, plain") << u"C:\\data\\"_qs << u"C:\\data\\"_qs;
    QTest::newRow("trailing backslash, quoted") << u"C:\\my data\\"_qs << u"\"C:\\my data\\\\\""_qs;
    QTest::newRow("two trailing backslashes") << u"a b\\\\"_qs << u"\"a b\\\\\\\\\""_qs;
    QTest::newRow("backslash before quote") << u"a\\\"b"_qs << u"\"a\\\\\\\"b\""_qs;
    QTest::newRow("UNC path") << u"\\\\server\\share"_qs << u"\\\\server\\share"_qs;
}

void TestWindowsCommandLine::quoting()
{
    QFETCH(QString, arg);
    QFETCH(QString, quoted);
    std::string line;
    cmdline::appendWindowsArgument(line, arg.toStdString());
    QCOMPARE(QString::fromStdString(line), quoted);
    // The same in UTF-16, as the driver uses it.
    std::u16string wide;
    cmdline::appendWindowsArgument(wide, arg.toStdU16String());
    QCOMPARE(QString::fromStdU16String(wide), quoted);
}

void TestWindowsCommandLine::comesBackWhole_data()
{
    QTest::addColumn<QStringList>("args");
    const QString program = u"C:\\Program Files\\Orvane\\bin\\orvane-bench-engines.exe"_qs;
    QTest::newRow("one file") << QStringList{program, u"keywords"_qs, u"C:\\数据\\名单.txt"_qs};
    QTest::newRow("spaces") << QStringList{program, u"keywords"_qs, u"C:\\my files\\名 单.txt"_qs};
    QTest::newRow("empty arguments") << QStringList{program, QString(), u"x"_qs, QString()};
    QTest::newRow("quotes") << QStringList{program, u"\""_qs, u"a\"b"_qs, u"\"\""_qs, u"end\""_qs};
    QTest::newRow("trailing backslashes")
        << QStringList{program, u"C:\\dir with space\\"_qs, u"D:\\\\"_qs, u"\\"_qs, u"a b\\\\\\"_qs};
    QTest::newRow("backslashes and quotes")
        << QStringList{program, u"\\\""_qs, u"\\\\\""_qs, u"a\\\\\\\"b c"_qs, u" "_qs};
    QTest::newRow("tabs and newlines") << QStringList{program, u"a\tb"_qs, u"line\nnext"_qs, u"\v"_qs};
}

void TestWindowsCommandLine::comesBackWhole()
{
    QFETCH(QStringList, args);
    Args utf8;
    for (const QString& a : args)
        utf8.push_back(a.toStdString());
    const std::string line = cmdline::windowsCommandLine(utf8);
    const Args split = splitAsWindows(line);
    QCOMPARE(toList(split), args);
#ifdef _WIN32
    // And as Windows itself splits it.
    std::vector<std::wstring> wide;
    for (const QString& a : args)
        wide.push_back(a.toStdWString());
    std::wstring wideLine = cmdline::windowsCommandLine(wide);
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(wideLine.c_str(), &count);
    QVERIFY(parsed);
    QStringList back;
    for (int i = 0; i < count; ++i)
        back.append(QString::fromWCharArray(parsed[i]));
    LocalFree(parsed);
    QCOMPARE(back, args);
#endif
}

QTEST_APPLESS_MAIN(TestWindowsCommandLine)
#include "test_windows_command_line.moc"
