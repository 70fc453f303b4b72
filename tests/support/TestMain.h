#pragma once

// QTEST_MAIN for a widget test whose work goes through the thread pool, ending
// the process as the program does (host/ProcessEnd.h): the pool's work waited
// for, the test object and the application destroyed, then on Windows the
// process ends without the DLLs' detach code, where MinGW's libstdc++ can hang
// for ever on winpthread's key lock after pool threads have run. The exit code
// is still the one QTest::qExec gives: the number of failed test functions.

#include "host/ProcessEnd.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#define ORVANE_POOL_TEST_MAIN(TestObject)                                                                    \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        int code = 0;                                                                                        \
        {                                                                                                    \
            QApplication app(argc, argv);                                                                    \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                                         \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            code = QTest::qExec(&tc, argc, argv);                                                            \
            QThreadPool::globalInstance()->waitForDone();                                                    \
        }                                                                                                    \
        return endProcess(code);                                                                             \
    }
