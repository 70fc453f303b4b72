#include "host/FileErrorCause.h"

#include <cerrno>
#include <cstring>

int lastFileErrorNumber()
{
    return errno;
}

ooxml::ErrorCode fileErrorCodeOf(int number)
{
    using ooxml::ErrorCode;
    switch (number) {
    case ENOENT:
        return ErrorCode::NotFound;
    case ENOTDIR:
        return ErrorCode::NoSuchFolder;
    case EACCES:
    case EPERM:
        return ErrorCode::AccessDenied;
    case ENOSPC:
    case EDQUOT:
        return ErrorCode::DiskFull;
    case ETXTBSY:
    case EBUSY:
        return ErrorCode::FileInUse;
    case EROFS:
        return ErrorCode::ReadOnlyMedium;
    default:
        return ErrorCode::None;
    }
}

QString fileErrorNumberText(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

bool fileHeldByAnotherProgram(const QString&)
{
    // Open files can always be replaced and removed here; ETXTBSY (a running
    // program) already says "in use" through its number.
    return false;
}
