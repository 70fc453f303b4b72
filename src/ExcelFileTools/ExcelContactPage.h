#pragma once

#include "FileToolsJobs.h"
#include "shell/PageContext.h"

#include <QList>
#include <QWidget>

#include <optional>

class FileDropZone;
class FileToolsTable;
class QPushButton;

// "表格合并": a list of workbooks in, one workbook out holding the first one
// unchanged followed by the sheets of the others whose names it lacks.
class ExcelContactPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExcelContactPage)

public:
    explicit ExcelContactPage(const PageContext& context, QWidget* parent = nullptr);

    bool busy() const { return m_loading || m_generating; }
    QStringList listedFiles() const;

    // One batch of the drop zone. Results are taken in batch order however long
    // each file takes to load.
    void addBatch(const QStringList& paths);
    void removeFile(const QString& fileName);
    void clearAll();
    void generate();

signals:
    void busyChanged(bool busy);
    void generateFinished();

private:
    void updateBusy();
    void loadFinished(quint64 batch, int slot, const LoadOutcome& outcome);
    void rebuildTable();

    PageContext m_context;
    QList<LoadedWorkbook> m_files;
    bool m_loading = false;
    bool m_generating = false;

    // The batch being loaded: one slot per file, taken in order as they fill.
    quint64 m_batch = 0;
    QList<std::optional<LoadOutcome>> m_slots;
    int m_nextSlot = 0;

    FileDropZone* m_dropZone = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_generate = nullptr;
    FileToolsTable* m_table = nullptr;
};

QWidget* createExcelContactPage(const PageContext& context);
