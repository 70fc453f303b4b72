#include "FileToolsJobs.h"

#include "files/EngineErrorText.h"
#include "files/ReadPickedFile.h"
#include "files/WorkbookJobs.h"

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

BytesOutcome mergeToWorkbook(const QList<QByteArray>& buffers, const QStringList& fileNames)
{
    BytesOutcome outcome;
    outcome.bytes = mergeWorkbooks(buffers, &outcome.error, fileNames);
    return outcome;
}

QString unreadableFileText(const QString& fileName, const ooxml::EngineError& error)
{
    // The file is named here already; the reason need not repeat it.
    ooxml::EngineError reason = error;
    reason.file.clear();
    if (reason.subject == fileName)
        reason.subject.clear();
    return QStringLiteral("无法读取表格文件：") + fileName + QStringLiteral("，") + workbookErrorText(reason);
}

QString generateFailedText(const ooxml::EngineError& error)
{
    return QStringLiteral("生成失败：") + engineErrorText(error);
}
