#pragma once

#include "ExcelTemplateGeneration.h"
#include "WorkbookGridDialog.h"
#include "shell/PageContext.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <optional>

class BusyOverlay;
class FileDropZone;
class PagedTable;
class PasteDialog;
class QCheckBox;
class QLabel;
class QPushButton;

// "表格模板生成": a pasted table and a template workbook in, a workbook with a
// filled copy of the template sheet per row out, previewed and saved on request.
class ExcelTemplateGeneratorPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExcelTemplateGeneratorPage)

public:
    explicit ExcelTemplateGeneratorPage(const PageContext& context, QWidget* parent = nullptr);
    ~ExcelTemplateGeneratorPage() override;

    bool busy() const { return m_running > 0; }
    const PastedTable& data() const { return m_data; }
    bool holdsTemplate() const { return m_template.has_value(); }
    const std::optional<QByteArray>& output() const { return m_output; }
    int changedCount() const { return m_changed; }
    GenerateOptions options() const;

    // The files of one pick or drop, in batch order.
    void takeFiles(const QStringList& batch);
    void download();
    void downloadSample();
    void togglePreview();
    WorkbookGridDialog* preview() const { return m_preview; }

signals:
    void busyChanged(bool busy);
    // A generation ended (its result kept, dropped for a newer one, or failed).
    void generationFinished();
    void saveFinished();

private:
    struct Job;
    void pasted(const QString& text);
    void start(const QStringList& files, const std::optional<QByteArray>& templateBytes);
    void finished(quint64 generation, const Job& job);
    void setRunning(int delta);
    void refreshOutput();
    void refreshTable();

    PageContext m_context;
    PastedTable m_data;
    std::optional<QByteArray> m_template;
    std::optional<QByteArray> m_output;
    int m_changed = 0;
    int m_running = 0;
    quint64 m_generation = 0;
    quint64 m_fileJob = 0; // the last run that took template files
    bool m_fileJobRunning = false;
    bool m_regenerateAfterFiles = false; // a paste came while files were being taken

    PasteDialog* m_pasteDialog = nullptr;
    FileDropZone* m_dropZone = nullptr;
    BusyOverlay* m_cover = nullptr;
    QLabel* m_doneMark = nullptr;
    QLabel* m_countLine = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QCheckBox* m_sameCellSize = nullptr;
    QCheckBox* m_samePrintArea = nullptr;
    QCheckBox* m_hideUnchanged = nullptr;
    QCheckBox* m_showData = nullptr;
    PagedTable* m_table = nullptr;
    QPointer<WorkbookGridDialog> m_preview;
};

QWidget* createExcelTemplateGeneratorPage(const PageContext& context);
