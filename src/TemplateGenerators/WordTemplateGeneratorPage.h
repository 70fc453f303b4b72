#pragma once

#include "DataWorkbook.h"
#include "DocumentGeneration.h"
#include "shell/PageContext.h"

#include <QByteArray>
#include <QWidget>

class DocumentView;
class FileDropZone;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// "文档模板生成": a data workbook and a Word template in, filled documents out:
// one document with every row, or one document per row packed in a ZIP. The
// preview shows the all-rows document as pages.
class WordTemplateGeneratorPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WordTemplateGeneratorPage)

public:
    explicit WordTemplateGeneratorPage(const PageContext& context, QWidget* parent = nullptr);
    ~WordTemplateGeneratorPage() override;

    bool busy() const { return m_busy; }
    // A refresh is running: the all-rows document is being filled or laid out.
    bool previewBusy() const;
    const QList<ooxml::DocumentRecord>& rows() const { return m_rows; }
    bool hasTemplate() const { return !m_template.isEmpty(); }
    QString nameColumn() const { return m_nameColumn; }
    // The all-rows document whose pages the preview shows; empty until one was.
    QByteArray previewDocument() const { return m_previewDocument; }

    void pickData(const QString& path);
    void pickTemplate(const QString& path);
    void generate();
    void saveSample();

signals:
    void busyChanged(bool busy);
    // A run of "点击下载" ended (saved, cancelled, refused or failed).
    void generateFinished();
    // A preview refresh ended, whether its result was taken or not.
    void previewRefreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LoadOutcome;
    void setBusy(bool busy);
    // Reads a picked file on a worker, as the data table or as the template's
    // bytes, and hands the outcome to `loaded` on the page's thread.
    void loadPicked(const QString& path, bool asData,
                    void (WordTemplateGeneratorPage::*loaded)(const LoadOutcome&));
    void dataLoaded(const LoadOutcome& outcome);
    void templateLoaded(const LoadOutcome& outcome);
    void refreshPreview();
    void updatePreviewBusy();
    void generated(const GenerationResult& result, bool perRow);
    void updateMarks();

    PageContext m_context;
    QList<ooxml::DocumentRecord> m_rows;
    QByteArray m_template;
    QString m_nameColumn = QStringLiteral("序号");
    QByteArray m_previewDocument;
    QByteArray m_previewPending; // handed to the view, not shown yet
    bool m_busy = false;
    int m_previewRuns = 0;
    quint64 m_previewSerial = 0;

    QPushButton* m_sample = nullptr;
    FileDropZone* m_dataZone = nullptr;
    FileDropZone* m_templateZone = nullptr;
    QLabel* m_dataMark = nullptr;
    QLabel* m_templateMark = nullptr;
    QPushButton* m_generate = nullptr;
    QCheckBox* m_previewSwitch = nullptr;
    QCheckBox* m_perRowSwitch = nullptr;
    QLineEdit* m_nameBox = nullptr;
    QWidget* m_previewArea = nullptr;
    QVBoxLayout* m_previewLayout = nullptr;
    QLabel* m_previewEmpty = nullptr;
    DocumentView* m_view = nullptr;
    QProgressBar* m_previewBusy = nullptr;
};

QWidget* createWordTemplateGeneratorPage(const PageContext& context);
