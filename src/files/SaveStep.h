#pragma once

#include "host/HostServices.h"

#include <QByteArray>
#include <QString>

#include <functional>

class Feedback;
class QObject;

// Options of SaveBytesAs; the defaults are those of the generic "save a file".
struct SaveOptions {
    QString defaultName = QStringLiteral("保存文件");
    QString title = QStringLiteral("另存为");
    QList<FileFilter> filters;
};

enum class SaveOutcome { Saved, Cancelled, Failed };

// The text shown when writing a chosen file failed: "保存失败：" and the reason
// in the user's words.
QString saveFailedText(const ooxml::EngineError& error);

// Asks for a path with the save dialog, then writes the bytes there, replacing a
// file already present. Cancelling writes and shows nothing. A failed write is
// told to the user ("保存失败：" and the reason) rather than passed over, so
// nobody walks away believing a file was saved. Returns Saved only when the file
// was written. Runs on the UI thread; the write itself is quick for the sizes
// the pages produce (see runSaveStep for the asynchronous form).
SaveOutcome SaveBytesAs(HostServices& host, Feedback* feedback, const QByteArray& bytes,
                        const SaveOptions& options = {});

// Offers a sample archive embedded in the program (`resourcePath`, ":/files/...")
// through the save dialog under `defaultName`; nothing happens when it cannot be read.
void SaveSampleArchive(HostServices& host, Feedback* feedback, const QString& resourcePath,
                       const QString& defaultName);

// The pages' save step: the dialog with the page's own default name, title
// (empty: the system's) and filters, then the write on a worker thread so the
// window stays responsive. `done` runs on the UI thread with the outcome, unless
// `context` was destroyed meanwhile; a failed write has already been told to
// the user when it runs.
void runSaveStep(QObject* context, HostServices& host, Feedback* feedback, const QByteArray& bytes,
                 const SaveDialogOptions& options, std::function<void(SaveOutcome)> done);
