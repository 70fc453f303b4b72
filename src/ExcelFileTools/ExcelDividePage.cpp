#include "ExcelDividePage.h"
#include "shell/ButtonLook.h"

#include "FileToolsHeader.h"
#include "FileToolsTable.h"
#include "files/SaveStep.h"
#include "shell/Feedback.h"
#include "widgets/FileDropZone.h"
#include "widgets/PageShortcuts.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

ExcelDividePage::ExcelDividePage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("ExcelDividePage"));
    auto* layout = new QVBoxLayout(this);

    m_dropZone = addWorkbookDropZone(layout, context.host, false, this);
    m_dropZone->setFileHandler([this](const QString& file, const QStringList&) { pickFile(file); });

    m_generate = new QPushButton(QStringLiteral("点击生成"), this);
    bindButtonShortcut(this, QKeySequence::Save, m_generate);
    m_generate->setObjectName(QStringLiteral("primary"));
    markPrimary(m_generate);
    m_generate->setMinimumHeight(40);
    connect(m_generate, &QPushButton::clicked, this, &ExcelDividePage::generate);
    layout->addWidget(m_generate);

    m_table = new FileToolsTable({QStringLiteral("序号"), QStringLiteral("表名")}, this);
    m_table->setObjectName(QStringLiteral("sheetTable"));
    layout->addWidget(m_table, 1);

    setBusy(false);
    rebuildTable();
}

QStringList ExcelDividePage::heldSheets() const
{
    return m_held ? m_held->sheetNames : QStringList();
}

QString ExcelDividePage::heldFileName() const
{
    return m_held ? m_held->fileName : QString();
}

void ExcelDividePage::setBusy(bool busy)
{
    m_busy = busy;
    m_dropZone->setEnabled(!busy);
    m_generate->setEnabled(!busy && m_held.has_value());
    emit busyChanged(busy);
}

void ExcelDividePage::pickFile(const QString& path)
{
    if (m_busy)
        return;
    setBusy(true);
    // The watcher belongs to the page: if the page goes first, the read ends on
    // its own and its result is dropped.
    auto* watcher = new QFutureWatcher<LoadOutcome>(this);
    connect(watcher, &QFutureWatcher<LoadOutcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        loaded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(loadPickedWorkbook, m_context.host, path));
}

void ExcelDividePage::loaded(const LoadOutcome& outcome)
{
    if (outcome.workbook) {
        m_held = outcome.workbook;
        rebuildTable();
    } else if (m_context.feedback) {
        // Keep what was held; say which file could not be used.
        m_context.feedback->toast(ToastKind::Error, unreadableFileText(outcome.fileName, outcome.error));
    }
    setBusy(false);
}

void ExcelDividePage::rebuildTable()
{
    const QStringList names = heldSheets();
    m_table->setRows(int(names.size()), [names](int row, int column) {
        return column == 0 ? QString::number(row + 1) : names.value(row);
    });
}

void ExcelDividePage::generate()
{
    if (m_busy || !m_held)
        return;
    setBusy(true);
    auto* watcher = new QFutureWatcher<BytesOutcome>(this);
    connect(watcher, &QFutureWatcher<BytesOutcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const BytesOutcome outcome = watcher->result();
        setBusy(false);
        if (!outcome.bytes) {
            if (m_context.feedback)
                m_context.feedback->toast(ToastKind::Error, generateFailedText(outcome.error));
            emit generateFinished();
            return;
        }
        SaveDialogOptions options;
        options.defaultPath = QStringLiteral("表格拆分.zip");
        options.filters = {FileFilter{QStringLiteral("zip"), {QStringLiteral("zip")}}};
        runSaveStep(this, *m_context.host, m_context.feedback, *outcome.bytes, options,
                    [this](SaveOutcome) { emit generateFinished(); });
    });
    // Every run starts again from the file exactly as it was picked.
    watcher->setFuture(QtConcurrent::run(splitToArchive, m_held->buffer));
}

QWidget* createExcelDividePage(const PageContext& context)
{
    return new ExcelDividePage(context);
}
