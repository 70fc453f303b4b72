#include "FileToolsJobs.h"

#include "common/ReadPickedFile.h"
#include "common/WorkbookJobs.h"

LoadOutcome loadPickedWorkbook(HostServices* host, const QString& path)
{
    LoadOutcome outcome;
    outcome.fileName = pickedFileName(path);
    const std::optional<QByteArray> bytes = ReadPickedFile(*host, path, &outcome.error);
    if (!bytes)
        return outcome;
    outcome.workbook = LoadWorkbookFile(outcome.fileName, *bytes, &outcome.error);
    return outcome;
}

BytesOutcome splitToArchive(const QByteArray& buffer)
{
    BytesOutcome outcome;
    outcome.bytes = splitWorkbookArchive(buffer, &outcome.error);
    return outcome;
}

BytesOutcome mergeToWorkbook(const QList<QByteArray>& buffers)
{
    BytesOutcome outcome;
    outcome.bytes = mergeWorkbooks(buffers, &outcome.error);
    return outcome;
}

QString unreadableFileText(const QString& fileName)
{
    return QStringLiteral("无法读取表格文件：") + fileName;
}

QString generateFailedText(const QString& reason)
{
    return QStringLiteral("生成失败：") + reason;
}
