#include "files/ExportTable.h"

#include "files/SaveStep.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct BuildResult {
    std::optional<QByteArray> bytes;
    ExportFailure failure = ExportFailure::None;
};

} // namespace

void ExportTable(QObject* context, HostServices& host, Feedback* feedback, const QList<PastedRow>& rows,
                 const QString& defaultName, ExportConversion convert,
                 std::function<void(ExportOutcome)> done)
{
    auto* watcher = new QFutureWatcher<BuildResult>(context);
    HostServices* hostPtr = &host;
    QObject::connect(watcher, &QFutureWatcher<BuildResult>::finished, context,
                     [watcher, context, hostPtr, feedback, defaultName, done = std::move(done)] {
                         const BuildResult result = watcher->result();
                         watcher->deleteLater();
                         if (!result.bytes) {
                             if (done)
                                 done(ExportOutcome::Refused);
                             return;
                         }
                         SaveDialogOptions options;
                         options.defaultPath = defaultName;
                         options.title = QStringLiteral("导出文件");
                         options.filters = {{QStringLiteral("xlsx"), {QStringLiteral("xlsx")}}};
                         runSaveStep(context, *hostPtr, feedback, *result.bytes, options,
                                     [done](SaveOutcome outcome) {
                                         if (!done)
                                             return;
                                         switch (outcome) {
                                         case SaveOutcome::Saved:
                                             done(ExportOutcome::Saved);
                                             break;
                                         case SaveOutcome::Cancelled:
                                             done(ExportOutcome::Cancelled);
                                             break;
                                         case SaveOutcome::Failed:
                                             done(ExportOutcome::WriteFailed);
                                             break;
                                         }
                                     });
                     });
    // The rows are copied into the task; later edits on the page do not reach it.
    watcher->setFuture(QtConcurrent::run([rows, convert = std::move(convert)] {
        BuildResult result;
        result.bytes = buildExportWorkbook(rows, convert, &result.failure);
        return result;
    }));
}
