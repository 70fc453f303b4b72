#include "ReadPickedFile.h"

#include "host/HostServices.h"
#include "shell/ShellResources.h"

#include <QFile>
#include <QFileInfo>

std::optional<QByteArray> ReadPickedFile(HostServices& host, const QString& path, ooxml::EngineError* error)
{
    if (path.startsWith(QLatin1String(":/"))) {
        initShellResources(); // the samples live in the shell's resources
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ooxml::fail(error, ooxml::ErrorCode::ReadFailed, file.errorString(), pickedFileName(path));
            return std::nullopt;
        }
        return file.readAll();
    }
    ooxml::EngineError why;
    std::optional<QByteArray> bytes = host.readBinaryFile(path, &why);
    if (!bytes && error) {
        // The host's reason, naming the file as the user picked it; a missing
        // folder keeps naming the folder.
        *error = why;
        if (why.code != ooxml::ErrorCode::NoSuchFolder)
            error->subject = pickedFileName(path);
    }
    return bytes;
}

QString pickedFileName(const QString& path)
{
    return QFileInfo(path).fileName();
}
