#include "ReadPickedFile.h"

#include "host/HostServices.h"
#include "shell/ShellResources.h"

#include <QFile>
#include <QFileInfo>

std::optional<QByteArray> ReadPickedFile(HostServices& host, const QString& path, QString* error)
{
    if (path.startsWith(QLatin1String(":/"))) {
        initShellResources(); // the samples live in the shell's resources
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return std::nullopt;
        }
        return file.readAll();
    }
    return host.readBinaryFile(path, error);
}

QString pickedFileName(const QString& path)
{
    return QFileInfo(path).fileName();
}
