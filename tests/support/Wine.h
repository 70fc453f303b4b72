#pragma once

// Whether this Windows build runs under Wine rather than Windows. A test row that
// meets a limit of Wine's (not the program's, and not Windows') marks it with
// QEXPECT_FAIL or QSKIP when this is true, naming the limit.
bool runningUnderWine();

#include <QString>

// Debian's python3, the second reader some tests compare with, as this process
// starts it: /usr/bin/python3; under Wine the Unix file /usr/bin/python3.N itself,
// since a name without an extension is looked up as python3.exe.
QString debianPython3();

// A file's path as a Unix program started from here (Debian's python3) sees it:
// unchanged on Linux; under Wine, drive Z: is the Unix root and drive C: the
// prefix's drive_c.
QString pathForUnixProgram(const QString& path);

// Skips the rest of the test under Wine where it reads the engine's output back
// with Debian's python3: Wine starts a Unix program from a Windows process
// without the pipes and the process handle that QProcess reads and waits through.
#define SKIP_SECOND_READER_UNDER_WINE()                                                                      \
    do {                                                                                                     \
        if (runningUnderWine())                                                                              \
            QSKIP("Wine starts Unix programs (python3, the second reader) without pipes to read them by");   \
    } while (false)
