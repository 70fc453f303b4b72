#include "ExcelTemplateGeneratorPage.h"

#include "GridView.h"
#include "WorkbookGridDialog.h"
#include "files/EngineErrorText.h"
#include "files/ReadPickedFile.h"
#include "files/SaveStep.h"
#include "shell/ButtonLook.h"
#include "shell/Feedback.h"
#include "widgets/BusyOverlay.h"
#include "widgets/DoneMark.h"
#include "widgets/FileDropZone.h"
#include "widgets/FlowLayout.h"
#include "widgets/PagedTable.h"
#include "widgets/PasteDialog.h"
#include "widgets/TablePager.h"
#include "widgets/PageShortcuts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kSamplePath = QStringLiteral(":/files/表格模板生成_示例文件.zip");

QCheckBox* largeCheckBox(const QString& text, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setChecked(checked);
    QFont f = box->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    box->setFont(f);
    return box;
}

} // namespace

// What one run on a worker thread did: per template file (or once for a
// regeneration), the bytes read and the generation's result.
struct ExcelTemplateGeneratorPage::Job {
    struct Step {
        QString fileName;
        std::optional<QByteArray> templateBytes; // nothing when the file could not be read
        ooxml::EngineError readError;
        GenerateResult result;
    };
    QList<Step> steps;
};

ExcelTemplateGeneratorPage::ExcelTemplateGeneratorPage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("ExcelTemplateGeneratorPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    auto* top = new QWidget(this);
    auto* flow = new FlowLayout(top);
    auto* sample = new QPushButton(QStringLiteral("下载示例文件"), top);
    sample->setObjectName(QStringLiteral("sampleButton"));
    auto* paste = new QPushButton(QStringLiteral("放入表格数据"), top);
    bindButtonShortcut(this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), paste);
    bindButtonShortcut(this, QKeySequence::Paste, paste, false);
    paste->setObjectName(QStringLiteral("primary"));
    markPrimary(paste);
    flow->addWidget(sample);
    flow->addWidget(paste);
    layout->addWidget(top);

    FileDropZone::Options zone;
    zone.extension = QStringLiteral(".xlsx");
    zone.multiple = true;
    zone.caption = QStringLiteral("点击或拖拽文件");
    zone.icon = FileDropZone::Icon::Spreadsheet;
    m_dropZone = new FileDropZone(context.host, zone, this);
    m_doneMark = new QLabel(m_dropZone);
    m_doneMark->setObjectName(QStringLiteral("doneMark"));
    m_doneMark->setAlignment(Qt::AlignHCenter);
    m_doneMark->setPixmap(doneMark(28, palette().color(QPalette::Highlight), devicePixelRatioF()));
    m_doneMark->setAccessibleName(QStringLiteral("已生成"));
    if (auto* zoneLayout = qobject_cast<QBoxLayout*>(m_dropZone->layout()))
        zoneLayout->addWidget(m_doneMark, 0, Qt::AlignHCenter);
    m_doneMark->hide();
    m_cover = new BusyOverlay(m_dropZone, BusyOverlay::Look::Cover, QStringLiteral("加载中"));
    layout->addWidget(m_dropZone);

    m_countLine = new QLabel(this);
    m_countLine->setObjectName(QStringLiteral("countLine"));
    m_countLine->setAlignment(Qt::AlignCenter);
    m_countLine->setTextFormat(Qt::RichText);
    layout->addWidget(m_countLine);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_previewButton = new QPushButton(QStringLiteral("预览"), this);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    m_downloadButton = new QPushButton(QStringLiteral("下载"), this);
    bindButtonShortcut(this, QKeySequence::Save, m_downloadButton);
    m_downloadButton->setObjectName(QStringLiteral("primary"));
    markPrimary(m_downloadButton);
    for (QPushButton* b : {m_previewButton, m_downloadButton}) {
        b->setMinimumSize(120, 40);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* switches = new QHBoxLayout;
    switches->addStretch(1);
    m_sameCellSize = largeCheckBox(QStringLiteral("统一长宽"), true, this);
    m_samePrintArea = largeCheckBox(QStringLiteral("统一打印范围"), true, this);
    m_hideUnchanged = largeCheckBox(QStringLiteral("隐藏未改动表"), true, this);
    m_showData = largeCheckBox(QStringLiteral("查看数据表"), false, this);
    for (QCheckBox* b : {m_sameCellSize, m_samePrintArea, m_hideUnchanged, m_showData})
        switches->addWidget(b);
    switches->addStretch(1);
    layout->addLayout(switches);

    m_table = new PagedTable(this);
    m_table->setObjectName(QStringLiteral("dataTable"));
    m_table->pager()->setPageSizes({5, 10, 20, 50, 100}, 5);
    m_table->pager()->setSizeChooserThreshold(-1);
    m_table->setTable(&m_data);
    m_table->hide();
    layout->addWidget(m_table, 1);
    layout->addStretch(0);

    m_pasteDialog = new PasteDialog(context.host, this);

    connect(sample, &QPushButton::clicked, this, &ExcelTemplateGeneratorPage::downloadSample);
    connect(paste, &QPushButton::clicked, m_pasteDialog, &QDialog::open);
    connect(m_pasteDialog, &QDialog::accepted, this, [this] { pasted(m_pasteDialog->text()); });
    connect(m_dropZone, &FileDropZone::batchTaken, this, &ExcelTemplateGeneratorPage::takeFiles);
    connect(m_previewButton, &QPushButton::clicked, this, &ExcelTemplateGeneratorPage::togglePreview);
    connect(m_downloadButton, &QPushButton::clicked, this, &ExcelTemplateGeneratorPage::download);
    connect(m_showData, &QCheckBox::toggled, m_table, &QWidget::setVisible);

    refreshTable();
    refreshOutput();
}

ExcelTemplateGeneratorPage::~ExcelTemplateGeneratorPage()
{
    // The preview lies over the window, not inside the page.
    delete m_preview.data();
}

GenerateOptions ExcelTemplateGeneratorPage::options() const
{
    GenerateOptions o;
    o.sameCellSize = m_sameCellSize->isChecked();
    o.samePrintArea = m_samePrintArea->isChecked();
    o.hideUnchanged = m_hideUnchanged->isChecked();
    return o;
}

void ExcelTemplateGeneratorPage::pasted(const QString& text)
{
    m_data = ParsePastedTable(text);
    refreshTable();
    if (m_fileJobRunning) {
        // The template is still being read: its run is overtaken, and the new
        // data is filled in as soon as the template is there.
        ++m_generation;
        m_regenerateAfterFiles = true;
    } else if (m_template) {
        start({}, m_template);
    }
}

void ExcelTemplateGeneratorPage::takeFiles(const QStringList& batch)
{
    if (busy())
        return; // the zone is covered; a late event finds nothing to do
    QStringList accepted;
    for (const QString& file : batch) {
        if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
            if (m_context.feedback)
                m_context.feedback->toast(ToastKind::Warning, QStringLiteral("请放入 xlsx 格式的表格文件"));
            continue;
        }
        if (m_data.rows.isEmpty()) {
            if (m_context.feedback)
                m_context.feedback->toast(ToastKind::Warning, QStringLiteral("请先放入表格数据"));
            continue;
        }
        accepted.append(file);
    }
    if (!accepted.isEmpty())
        start(accepted, std::nullopt);
}

void ExcelTemplateGeneratorPage::start(const QStringList& files,
                                       const std::optional<QByteArray>& templateBytes)
{
    const quint64 generation = ++m_generation;
    if (!files.isEmpty()) {
        m_fileJob = generation;
        m_fileJobRunning = true;
        m_regenerateAfterFiles = false;
    }
    setRunning(+1);
    auto* watcher = new QFutureWatcher<Job>(this);
    connect(watcher, &QFutureWatcher<Job>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        finished(generation, watcher->result());
    });
    HostServices* host = m_context.host;
    // Files of one batch are taken one after another, each generating with the
    // data as it stands; the last file's result is what remains.
    watcher->setFuture(QtConcurrent::run([host, files, templateBytes, data = m_data, options = options()] {
        Job job;
        if (files.isEmpty()) {
            Job::Step step;
            step.templateBytes = templateBytes;
            step.result = GenerateWorkbook(*templateBytes, data, options);
            job.steps.append(step);
            return job;
        }
        for (const QString& file : files) {
            Job::Step step;
            step.fileName = pickedFileName(file);
            step.templateBytes = ReadPickedFile(*host, file, &step.readError);
            if (step.templateBytes)
                step.result = GenerateWorkbook(*step.templateBytes, data, options);
            job.steps.append(step);
        }
        return job;
    }));
}

void ExcelTemplateGeneratorPage::finished(quint64 generation, const Job& job)
{
    setRunning(-1);
    const bool fileJob = generation == m_fileJob;
    if (fileJob) {
        m_fileJobRunning = false;
        if (generation != m_generation) {
            // Overtaken by a paste: keep the last template read, fill the new data.
            for (const Job::Step& step : job.steps)
                if (step.templateBytes)
                    m_template = step.templateBytes;
            if (m_regenerateAfterFiles && m_template) {
                m_regenerateAfterFiles = false;
                start({}, m_template);
            }
        }
    }
    if (generation == m_generation) {
        // Only the newest run speaks; an older one was overtaken by a paste.
        for (const Job::Step& step : job.steps) {
            if (!step.templateBytes) {
                if (m_context.feedback) {
                    ooxml::EngineError reason = step.readError;
                    if (reason.subject == step.fileName)
                        reason.subject.clear(); // named already
                    m_context.feedback->toast(ToastKind::Error,
                                              QStringLiteral("读取文件失败：%1，").arg(step.fileName)
                                                  + engineErrorText(reason));
                }
                continue;
            }
            m_template = step.templateBytes; // kept even when it cannot be filled
            if (!step.result.bytes) {
                if (m_context.feedback)
                    m_context.feedback->toast(ToastKind::Error,
                                              QStringLiteral("生成失败：")
                                                  + generateFailureText(step.result.failure));
                continue;
            }
            m_output = step.result.bytes;
            m_changed = step.result.changed;
            if (step.result.rowsWithoutName > 0 && m_context.feedback)
                m_context.feedback->toast(
                    ToastKind::Warning,
                    QStringLiteral("有 %1 行数据没有表名，已跳过").arg(step.result.rowsWithoutName));
        }
        refreshOutput();
        if (m_preview && m_preview->isOpen())
            m_preview->setBytes(m_output);
    }
    emit generationFinished();
}

void ExcelTemplateGeneratorPage::setRunning(int delta)
{
    const bool was = busy();
    m_running += delta;
    const bool now = busy();
    m_dropZone->setEnabled(!now);
    m_cover->setBusy(now);
    if (was != now)
        emit busyChanged(now);
}

void ExcelTemplateGeneratorPage::refreshOutput()
{
    const bool has = m_output.has_value();
    m_doneMark->setVisible(has);
    m_countLine->setVisible(has);
    m_countLine->setText(
        QStringLiteral("共有 <b style=\"color:#11b4a0\">%1</b> 张表被变动！").arg(m_changed));
    m_downloadButton->setEnabled(has);
}

void ExcelTemplateGeneratorPage::refreshTable()
{
    QList<int> rows;
    rows.reserve(m_data.rows.size());
    for (int i = 0; i < m_data.rows.size(); ++i)
        rows.append(i);
    m_table->setTable(&m_data);
    m_table->setShownRows(rows);
}

void ExcelTemplateGeneratorPage::togglePreview()
{
    if (!m_preview)
        m_preview = new WorkbookGridDialog(window());
    if (m_preview->isOpen())
        m_preview->close();
    else
        m_preview->open(m_output);
}

void ExcelTemplateGeneratorPage::download()
{
    if (!m_output || !m_context.host)
        return;
    SaveDialogOptions options;
    options.defaultPath = QStringLiteral("表格模板生成.xlsx");
    options.filters = {FileFilter{QStringLiteral("xlsx"), {QStringLiteral("xlsx")}}};
    runSaveStep(this, *m_context.host, m_context.feedback, *m_output, options,
                [this](SaveOutcome) { emit saveFinished(); });
}

void ExcelTemplateGeneratorPage::downloadSample()
{
    if (!m_context.host)
        return;
    SaveSampleArchive(*m_context.host, m_context.feedback, kSamplePath,
                      QStringLiteral("表格模板生成_示例文件.zip"));
}

QWidget* createExcelTemplateGeneratorPage(const PageContext& context)
{
    return new ExcelTemplateGeneratorPage(context);
}
