#include "host/FileErrorCause.h"

#include <QDir>

#include <windows.h>

int lastFileErrorNumber()
{
    return int(GetLastError());
}

ooxml::ErrorCode fileErrorCodeOf(int number)
{
    using ooxml::ErrorCode;
    switch (DWORD(number)) {
    case ERROR_FILE_NOT_FOUND:
        return ErrorCode::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ErrorCode::NoSuchFolder;
    case ERROR_ACCESS_DENIED:
        return ErrorCode::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return ErrorCode::FileInUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ErrorCode::DiskFull;
    case ERROR_WRITE_PROTECT:
        return ErrorCode::ReadOnlyMedium;
    default:
        return ErrorCode::None;
    }
}

QString fileErrorNumberText(int number)
{
    // In English where the system has the text in English, else in its own language.
    for (const DWORD language : {DWORD(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD(0)}) {
        wchar_t* buffer = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, DWORD(number), language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
        const QString text = length > 0 ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
        if (buffer)
            LocalFree(buffer);
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("system error %1").arg(number);
}

bool fileHeldByAnotherProgram(const QString& path)
{
    // Replacing or removing a file needs it opened for deletion; a program that
    // holds it without sharing deletion (a spreadsheet program with the workbook
    // open) makes that a sharing violation, while a read-only file or folder
    // rights give "access denied" instead.
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        return why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION;
    }
    CloseHandle(handle);
    return false;
}
