#include "TableExport.h"

#include "SaveStep.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

ExportValue exportValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        if (value.isNull())
            return std::optional<double>();
        return std::optional<double>(value.toDouble());
    case QMetaType::UnknownType:
        return std::optional<double>(); // no value: no cell
    default:
        return value.toString();
    }
}

struct BuildResult {
    std::optional<QByteArray> bytes;
    ExportFailure failure = ExportFailure::None;
};

} // namespace

QList<ExportRow> exportRows(const QList<PastedRow>& rows, const ExportConversion& convert)
{
    QList<ExportRow> out;
    out.reserve(rows.size());
    qsizetype width = 0; // rows of a table mostly have as many fields as the one before
    const auto append = [&out, &width](const PastedRow& row) {
        ExportRow exported;
        exported.reserve(width);
        row.forEachField([&exported](const PastedField& field) {
            if (field.name == KeywordField)
                return;
            if (field.value)
                exported.append({field.name, exportValue(*field.value)});
            else
                exported.append({field.name, ExportValue(std::in_place_index<0>, field.text.toString())});
        });
        width = exported.size();
        out.append(std::move(exported));
    };
    for (const PastedRow& source : rows) {
        if (convert) {
            PastedRow row = source;
            row.remove(KeywordField);
            convert(row);
            append(row);
        } else {
            append(source);
        }
    }
    return out;
}

std::optional<QByteArray> buildExportWorkbook(const QList<PastedRow>& rows, const ExportConversion& convert,
                                              ExportFailure* failure)
{
    return buildTableWorkbook(exportRows(rows, convert), failure);
}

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
