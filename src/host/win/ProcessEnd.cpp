#include "host/ProcessEnd.h"

#include <cstdio>

#include <windows.h>

int endProcess(int exitCode)
{
    // A MinGW-w64 program can hang for ever in its exit, after main has returned:
    // ExitProcess runs the DLLs' detach code, where libstdc++'s own static
    // destructor deletes a winpthread thread-local key, and winpthread's key lock
    // can be left held once pool threads have come and gone, so the last step
    // waits on it with nothing left to release it (seen under Wine in about one
    // run in three after the document preview's pool work; the same hang on
    // Windows is reported in randombit/botan#2582). Nothing of the program's own
    // is left to run at this point, so the process ends here without the DLLs'
    // detach code, once the C runtime's buffered output is out.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    return exitCode; // not reached
}
