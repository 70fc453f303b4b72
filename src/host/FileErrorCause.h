#pragma once

// Why a file call failed, in the system's own terms, turned into one of the
// host's error codes. Implemented per platform (src/host/unix, src/host/win);
// HostServices reads the number at once after a failing call, before anything
// else can overwrite it.

#include "package/EngineError.h"

#include <QString>

// The calling thread's number for its last failed system call: errno, or on
// Windows GetLastError().
int lastFileErrorNumber();

// The code a number stands for: NotFound, NoSuchFolder, AccessDenied, DiskFull,
// FileInUse or ReadOnlyMedium; None when it says nothing a user can act on.
ooxml::ErrorCode fileErrorCodeOf(int number);

// The system's text for the number (in the system's language), for logs only.
QString fileErrorNumberText(int number);

// Whether another program holds the existing file at `path` open so that it
// cannot be replaced or removed. Windows locks such files (a workbook open in a
// spreadsheet program); elsewhere files are never locked this way and the answer
// is false.
bool fileHeldByAnotherProgram(const QString& path);
