#include "ExcelContactPage.h"
#include "shell/ButtonLook.h"

#include "FileToolsHeader.h"
#include "FileToolsTable.h"
#include "files/SaveStep.h"
#include "shell/Feedback.h"
#include "widgets/FileDropZone.h"
#include "widgets/PageShortcuts.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

ExcelContactPage::ExcelContactPage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("ExcelContactPage"));
    auto* layout = new QVBoxLayout(this);

    m_dropZone = addWorkbookDropZone(layout, context.host, true, this);
    connect(m_dropZone, &FileDropZone::batchTaken, this, &ExcelContactPage::addBatch);

    auto* buttons = new QHBoxLayout;
    m_clear = new QPushButton(QStringLiteral("清空全部"), this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setMinimumHeight(40);
    m_generate = new QPushButton(QStringLiteral("点击生成"), this);
    bindButtonShortcut(this, QKeySequence::Save, m_generate);
    m_generate->setObjectName(QStringLiteral("primary"));
    markPrimary(m_generate);
    m_generate->setMinimumHeight(40);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_generate);
    layout->addLayout(buttons);
    connect(m_clear, &QPushButton::clicked, this, &ExcelContactPage::clearAll);
    connect(m_generate, &QPushButton::clicked, this, &ExcelContactPage::generate);

    m_table = new FileToolsTable({QStringLiteral("文件名"), QStringLiteral("表名"), QStringLiteral("编辑")},
                                 this);
    m_table->setObjectName(QStringLiteral("fileTable"));
    m_table->setFixedColumnWidth(2, 160);
    m_table->setElidedColumn(0);
    m_table->setColumnWidget(2, [this](int row) {
        const QString name = m_files.value(row).fileName;
        auto* remove = new QPushButton(QStringLiteral("删除"));
        remove->setObjectName(QStringLiteral("danger"));
        markDanger(remove);
        remove->setProperty("fileName", name);
        connect(remove, &QPushButton::clicked, this, [this, name] { removeFile(name); });
        return remove;
    });
    layout->addWidget(m_table, 1);

    updateBusy();
    rebuildTable();
}

QStringList ExcelContactPage::listedFiles() const
{
    QStringList names;
    for (const LoadedWorkbook& file : m_files)
        names.append(file.fileName);
    return names;
}

void ExcelContactPage::updateBusy()
{
    const bool isBusy = busy();
    m_dropZone->setEnabled(!isBusy);
    m_generate->setEnabled(!isBusy && !m_files.isEmpty());
    emit busyChanged(isBusy);
}

void ExcelContactPage::addBatch(const QStringList& paths)
{
    if (busy() || paths.isEmpty())
        return;
    m_loading = true;
    ++m_batch;
    m_slots = QList<std::optional<LoadOutcome>>(paths.size());
    m_nextSlot = 0;
    updateBusy();
    for (int slot = 0; slot < paths.size(); ++slot) {
        auto* watcher = new QFutureWatcher<LoadOutcome>(this);
        const quint64 batch = m_batch;
        connect(watcher, &QFutureWatcher<LoadOutcome>::finished, this, [this, watcher, batch, slot] {
            watcher->deleteLater();
            loadFinished(batch, slot, watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(loadPickedWorkbook, m_context.host, paths[slot]));
    }
}

void ExcelContactPage::loadFinished(quint64 batch, int slot, const LoadOutcome& outcome)
{
    if (batch != m_batch || !m_loading)
        return; // the list was cleared meanwhile
    m_slots[slot] = outcome;
    bool changed = false;
    while (m_nextSlot < m_slots.size() && m_slots[m_nextSlot]) {
        const LoadOutcome& next = *m_slots[m_nextSlot];
        ++m_nextSlot;
        if (!next.workbook) {
            if (m_context.feedback)
                m_context.feedback->toast(ToastKind::Error, unreadableFileText(next.fileName, next.error));
            continue;
        }
        if (listedFiles().contains(next.fileName)) {
            if (m_context.feedback)
                m_context.feedback->toast(ToastKind::Warning, QStringLiteral("文件名重复：") + next.fileName);
            continue;
        }
        m_files.append(*next.workbook);
        changed = true;
    }
    if (changed)
        rebuildTable();
    if (m_nextSlot == m_slots.size()) {
        m_slots.clear();
        m_loading = false;
        updateBusy();
    }
}

void ExcelContactPage::removeFile(const QString& fileName)
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files[i].fileName == fileName) {
            m_files.removeAt(i);
            break;
        }
    }
    rebuildTable();
    updateBusy();
}

void ExcelContactPage::clearAll()
{
    m_files.clear();
    // Files of a batch still loading belong to the list just emptied.
    if (m_loading) {
        ++m_batch;
        m_slots.clear();
        m_loading = false;
    }
    rebuildTable();
    updateBusy();
}

void ExcelContactPage::rebuildTable()
{
    QList<QPair<QString, QString>> rows;
    for (const LoadedWorkbook& file : std::as_const(m_files)) {
        QStringList bullets;
        for (const QString& sheet : file.sheetNames)
            bullets.append(QStringLiteral("• ") + sheet);
        rows.append({file.fileName, bullets.join(QLatin1Char('\n'))});
    }
    m_table->setRows(int(rows.size()), [rows](int row, int column) {
        if (column == 0)
            return rows.value(row).first;
        if (column == 1)
            return rows.value(row).second;
        return QString();
    });
}

void ExcelContactPage::generate()
{
    if (busy() || m_files.isEmpty())
        return;
    m_generating = true;
    updateBusy();
    // The merge reads the files listed at this moment; the list itself is never changed.
    QList<QByteArray> buffers;
    QStringList names;
    for (const LoadedWorkbook& file : std::as_const(m_files)) {
        buffers.append(file.buffer);
        names.append(file.fileName);
    }
    auto* watcher = new QFutureWatcher<BytesOutcome>(this);
    connect(watcher, &QFutureWatcher<BytesOutcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const BytesOutcome outcome = watcher->result();
        auto finish = [this](SaveOutcome) {
            m_generating = false;
            updateBusy();
            emit generateFinished();
        };
        if (!outcome.bytes) {
            if (m_context.feedback)
                m_context.feedback->toast(ToastKind::Error, generateFailedText(outcome.error));
            finish(SaveOutcome::Failed);
            return;
        }
        SaveDialogOptions options;
        options.defaultPath = QStringLiteral("表格合并.xlsx");
        options.filters = {FileFilter{QStringLiteral("xlsx"), {QStringLiteral("xlsx")}}};
        runSaveStep(this, *m_context.host, m_context.feedback, *outcome.bytes, options, finish);
    });
    watcher->setFuture(QtConcurrent::run(mergeToWorkbook, buffers, names));
}

QWidget* createExcelContactPage(const PageContext& context)
{
    return new ExcelContactPage(context);
}
