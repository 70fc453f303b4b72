#include "SaveStep.h"

#include "files/EngineErrorText.h"
#include "files/ReadPickedFile.h"

#include "shell/Feedback.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct WriteResult {
    bool ok = false;
    ooxml::EngineError error;
};

WriteResult writeBytes(HostServices* host, const QString& path, const QByteArray& bytes)
{
    WriteResult result;
    result.ok = host->writeFile(path, bytes, false, &result.error);
    return result;
}

void tellFailure(Feedback* feedback, const ooxml::EngineError& error)
{
    if (feedback)
        feedback->toast(ToastKind::Error, saveFailedText(error));
}

} // namespace

QString saveFailedText(const ooxml::EngineError& error)
{
    return QStringLiteral("保存失败：") + engineErrorText(error);
}

SaveOutcome SaveBytesAs(HostServices& host, Feedback* feedback, const QByteArray& bytes,
                        const SaveOptions& options)
{
    SaveDialogOptions dialog;
    dialog.defaultPath = options.defaultName;
    dialog.title = options.title;
    dialog.filters = options.filters;
    const std::optional<QString> path = host.saveDialog(dialog);
    if (!path)
        return SaveOutcome::Cancelled;
    const WriteResult result = writeBytes(&host, *path, bytes);
    if (!result.ok) {
        tellFailure(feedback, result.error);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

void runSaveStep(QObject* context, HostServices& host, Feedback* feedback, const QByteArray& bytes,
                 const SaveDialogOptions& options, std::function<void(SaveOutcome)> done)
{
    const std::optional<QString> path = host.saveDialog(options);
    if (!path) {
        if (done)
            done(SaveOutcome::Cancelled);
        return;
    }
    auto* watcher = new QFutureWatcher<WriteResult>(context);
    QObject::connect(watcher, &QFutureWatcher<WriteResult>::finished, context,
                     [watcher, feedback, done = std::move(done)] {
                         const WriteResult result = watcher->result();
                         watcher->deleteLater();
                         if (!result.ok)
                             tellFailure(feedback, result.error);
                         if (done)
                             done(result.ok ? SaveOutcome::Saved : SaveOutcome::Failed);
                     });
    watcher->setFuture(QtConcurrent::run(writeBytes, &host, *path, bytes));
}

void SaveSampleArchive(HostServices& host, Feedback* feedback, const QString& resourcePath,
                       const QString& defaultName)
{
    const std::optional<QByteArray> bytes = ReadPickedFile(host, resourcePath);
    if (!bytes)
        return;
    SaveOptions options;
    options.defaultName = defaultName;
    options.title = QStringLiteral("保存示例文件");
    options.filters = {FileFilter{QStringLiteral("zip"), {QStringLiteral("zip")}}};
    SaveBytesAs(host, feedback, *bytes, options);
}
