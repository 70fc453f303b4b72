#include "Wine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef _WIN32
#include <windows.h>
#endif

bool runningUnderWine()
{
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

QString debianPython3()
{
#ifdef _WIN32
    static const QRegularExpression versioned(QStringLiteral("^python3\\.[0-9]+$"));
    const QDir bin(QStringLiteral("Z:/usr/bin"));
    QStringList names = bin.entryList({QStringLiteral("python3.*")}, QDir::Files);
    names.removeIf([](const QString& n) { return !versioned.match(n).hasMatch(); });
    if (!names.isEmpty())
        return bin.filePath(names.last());
#endif
    return QStringLiteral("/usr/bin/python3");
}

QString pathForUnixProgram(const QString& path)
{
#ifdef _WIN32
    const QString full = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (full.startsWith(QLatin1String("Z:/"), Qt::CaseInsensitive))
        return full.mid(2);
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (full.startsWith(QLatin1String("C:/"), Qt::CaseInsensitive) && !prefix.isEmpty())
        return prefix + QStringLiteral("/drive_c/") + full.mid(3);
    return full;
#else
    return path;
#endif
}
