#pragma once

#include "FileToolsJobs.h"
#include "shell/PageContext.h"

#include <QWidget>

#include <optional>

class FileDropZone;
class FileToolsTable;
class QPushButton;

// "表格拆分": one picked workbook in, one workbook per sheet out, packed in
// "表格拆分.zip" and saved where the user chooses.
class ExcelDividePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExcelDividePage)

public:
    explicit ExcelDividePage(const PageContext& context, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    // The sheet names of the held workbook in tab order; empty when none is held.
    QStringList heldSheets() const;
    QString heldFileName() const;

    void pickFile(const QString& path);
    void generate();

signals:
    void busyChanged(bool busy);
    // A run of "点击生成" ended (saved, cancelled, or failed).
    void generateFinished();

private:
    void setBusy(bool busy);
    void loaded(const LoadOutcome& outcome);
    void rebuildTable();

    PageContext m_context;
    std::optional<LoadedWorkbook> m_held;
    bool m_busy = false;

    FileDropZone* m_dropZone = nullptr;
    QPushButton* m_generate = nullptr;
    FileToolsTable* m_table = nullptr;
};

QWidget* createExcelDividePage(const PageContext& context);
