#include "TemplateGenerators/WordTemplateGeneratorPage.h"

#include "DocumentView.h"
#include "files/EngineErrorText.h"
#include "files/ReadPickedFile.h"
#include "files/SaveStep.h"
#include "shell/ButtonLook.h"
#include "shell/Feedback.h"
#include "shell/ShellResources.h"
#include "widgets/DoneMark.h"
#include "widgets/FileDropZone.h"
#include "widgets/PageShortcuts.h"

#include <QCheckBox>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kSamplePath = QStringLiteral(":/files/文档模板生成_示例文件.zip");
const QString kDefaultNameColumn = QStringLiteral("序号");

QHBoxLayout* centred(QWidget* a, QWidget* b = nullptr)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(a);
    if (b) {
        row->addSpacing(24);
        row->addWidget(b);
    }
    row->addStretch(1);
    return row;
}

} // namespace

struct WordTemplateGeneratorPage::LoadOutcome {
    QString fileName;
    std::optional<QByteArray> bytes; // the template's bytes
    std::optional<DataTable> table; // the data workbook's table
    ooxml::EngineError error; // why the file could not be read, or the template cannot be filled
};

WordTemplateGeneratorPage::WordTemplateGeneratorPage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("WordTemplateGeneratorPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    m_sample = new QPushButton(QStringLiteral("下载示例文件"), this);
    m_sample->setObjectName(QStringLiteral("sampleButton"));
    connect(m_sample, &QPushButton::clicked, this, &WordTemplateGeneratorPage::saveSample);
    auto* top = new QHBoxLayout;
    top->addWidget(m_sample);
    top->addStretch(1);
    layout->addLayout(top);

    FileDropZone::Options dataOptions;
    dataOptions.extension = QStringLiteral(".xlsx");
    dataOptions.caption = QStringLiteral("点击或拖拽表格文件");
    dataOptions.icon = FileDropZone::Icon::Spreadsheet;
    m_dataZone = new FileDropZone(context.host, dataOptions, this);
    m_dataZone->setObjectName(QStringLiteral("dataZone"));
    m_dataZone->setFileHandler([this](const QString& file, const QStringList&) { pickData(file); });

    FileDropZone::Options templateOptions;
    templateOptions.extension = QStringLiteral(".docx");
    templateOptions.caption = QStringLiteral("点击或拖拽文档模板");
    templateOptions.icon = FileDropZone::Icon::Document;
    m_templateZone = new FileDropZone(context.host, templateOptions, this);
    m_templateZone->setObjectName(QStringLiteral("templateZone"));
    m_templateZone->setFileHandler([this](const QString& file, const QStringList&) { pickTemplate(file); });

    const QPixmap mark = doneMark(40, palette().color(QPalette::Highlight), devicePixelRatioF());
    for (auto [zone, label, name] : {std::tuple{m_dataZone, &m_dataMark, "dataMark"},
                                     std::tuple{m_templateZone, &m_templateMark, "templateMark"}}) {
        *label = new QLabel(zone);
        (*label)->setObjectName(QString::fromLatin1(name));
        (*label)->setPixmap(mark);
        (*label)->setAlignment(Qt::AlignCenter);
        (*label)->hide();
        zone->layout()->addWidget(*label);
    }
    auto* zones = new QHBoxLayout;
    zones->addWidget(m_dataZone, 1);
    zones->addWidget(m_templateZone, 1);
    layout->addLayout(zones);

    m_generate = new QPushButton(QStringLiteral("点击下载"), this);
    bindButtonShortcut(this, QKeySequence::Save, m_generate);
    m_generate->setObjectName(QStringLiteral("primary"));
    markPrimary(m_generate);
    m_generate->setMinimumSize(200, 44);
    connect(m_generate, &QPushButton::clicked, this, &WordTemplateGeneratorPage::generate);
    layout->addLayout(centred(m_generate));

    m_previewSwitch = new QCheckBox(QStringLiteral("开启预览"), this);
    m_previewSwitch->setObjectName(QStringLiteral("previewSwitch"));
    m_perRowSwitch = new QCheckBox(QStringLiteral("一条数据一个文件"), this);
    m_perRowSwitch->setObjectName(QStringLiteral("perRowSwitch"));
    // Large switches: size only, the colours stay the theme's.
    for (QCheckBox* box : {m_previewSwitch, m_perRowSwitch})
        box->setStyleSheet(QStringLiteral("QCheckBox { font-size: 16px; spacing: 8px; }"
                                          "QCheckBox::indicator { width: 18px; height: 18px; }"));
    layout->addLayout(centred(m_previewSwitch, m_perRowSwitch));

    m_nameBox = new QLineEdit(this);
    m_nameBox->setObjectName(QStringLiteral("nameColumnBox"));
    m_nameBox->setPlaceholderText(QStringLiteral("文件名格式(默认以序号命名)"));
    m_nameBox->setFixedWidth(300);
    m_nameBox->installEventFilter(this);
    m_nameBox->hide();
    layout->addLayout(centred(m_nameBox));
    connect(m_perRowSwitch, &QCheckBox::toggled, m_nameBox, &QWidget::setVisible);

    m_previewArea = new QWidget(this);
    m_previewArea->setObjectName(QStringLiteral("previewArea"));
    m_previewLayout = new QVBoxLayout(m_previewArea);
    m_previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewBusy = new QProgressBar(m_previewArea);
    m_previewBusy->setObjectName(QStringLiteral("previewBusy"));
    m_previewBusy->setRange(0, 0); // a running mark, no amount
    m_previewBusy->setTextVisible(false);
    m_previewBusy->setFixedSize(120, 6);
    m_previewBusy->hide();
    m_previewLayout->addWidget(m_previewBusy, 0, Qt::AlignHCenter);
    m_previewEmpty = new QLabel(QStringLiteral("暂无数据"), m_previewArea);
    m_previewEmpty->setObjectName(QStringLiteral("previewEmpty"));
    m_previewEmpty->setAlignment(Qt::AlignCenter);
    m_previewLayout->addWidget(m_previewEmpty, 1);
    m_view = new DocumentView(m_previewArea);
    m_view->setObjectName(QStringLiteral("previewPages"));
    m_view->hide(); // until the first pages are shown
    m_previewLayout->addWidget(m_view, 1);
    // The view replaces its pages only when a new layout succeeds.
    connect(m_view, &DocumentView::busyChanged, this, &WordTemplateGeneratorPage::updatePreviewBusy);
    connect(m_view, &DocumentView::documentShown, this, [this] {
        m_previewDocument = m_previewPending;
        m_previewEmpty->hide();
        m_view->show();
        emit previewRefreshed();
    });
    connect(m_view, &DocumentView::documentFailed, this, [this] {
        if (!m_previewDocument.isEmpty() || !m_view->message().isEmpty()) {
            m_previewEmpty->hide();
            m_view->show(); // pages kept, or the view's own message when none ever showed
        }
        emit previewRefreshed();
    });
    m_previewArea->hide();
    layout->addWidget(m_previewArea, 1);
    layout->addStretch(0);
    connect(m_previewSwitch, &QCheckBox::toggled, m_previewArea, &QWidget::setVisible);

    setBusy(false);
}

WordTemplateGeneratorPage::~WordTemplateGeneratorPage() = default;

bool WordTemplateGeneratorPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_nameBox && event->type() == QEvent::FocusOut) {
        // Taken exactly as typed: a space is part of a column title.
        const QString text = m_nameBox->text();
        m_nameColumn = text.isEmpty() ? kDefaultNameColumn : text;
    }
    return QWidget::eventFilter(watched, event);
}

void WordTemplateGeneratorPage::setBusy(bool busy)
{
    m_busy = busy;
    m_dataZone->setEnabled(!busy);
    m_templateZone->setEnabled(!busy);
    m_generate->setEnabled(!busy);
    emit busyChanged(busy);
}

void WordTemplateGeneratorPage::updateMarks()
{
    m_dataMark->setVisible(!m_rows.isEmpty());
    m_templateMark->setVisible(!m_template.isEmpty());
}

void WordTemplateGeneratorPage::loadPicked(const QString& path, bool asData,
                                           void (WordTemplateGeneratorPage::*loaded)(const LoadOutcome&))
{
    if (m_busy)
        return;
    setBusy(true);
    HostServices* host = m_context.host;
    auto* watcher = new QFutureWatcher<LoadOutcome>(this);
    connect(watcher, &QFutureWatcher<LoadOutcome>::finished, this, [this, watcher, loaded] {
        watcher->deleteLater();
        (this->*loaded)(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([host, path, asData] {
        LoadOutcome outcome;
        outcome.fileName = pickedFileName(path);
        std::optional<QByteArray> bytes = ReadPickedFile(*host, path, &outcome.error);
        if (!asData && bytes && !bytes->isEmpty())
            outcome.error = ooxml::CheckDocumentTemplate(*bytes); // opened as the filler opens it
        if (!asData)
            outcome.bytes = std::move(bytes);
        else if (bytes)
            outcome.table = readDataWorkbook(*bytes); // the rows are kept, not the file
        return outcome;
    }));
}

void WordTemplateGeneratorPage::pickData(const QString& path)
{
    loadPicked(path, true, &WordTemplateGeneratorPage::dataLoaded);
}

void WordTemplateGeneratorPage::dataLoaded(const LoadOutcome& outcome)
{
    setBusy(false);
    if (!outcome.table) {
        // The rows held so far stay.
        if (m_context.feedback)
            m_context.feedback->toast(ToastKind::Error,
                                      QStringLiteral("无法读取表格文件：") + outcome.fileName);
        return;
    }
    m_rows = outcome.table->rows;
    updateMarks();
    refreshPreview();
    if (m_context.feedback)
        m_context.feedback->toast(ToastKind::Success, QStringLiteral("表格数据上传成功"));
}

void WordTemplateGeneratorPage::pickTemplate(const QString& path)
{
    loadPicked(path, false, &WordTemplateGeneratorPage::templateLoaded);
}

void WordTemplateGeneratorPage::templateLoaded(const LoadOutcome& outcome)
{
    setBusy(false);
    // A file that cannot be read, or is no document the filler can open, is
    // refused now; the template and preview held so far stay. Its tags are
    // checked when filling.
    if (!outcome.bytes || outcome.bytes->isEmpty()) {
        if (m_context.feedback) {
            ooxml::EngineError reason = outcome.error;
            if (reason.subject == outcome.fileName)
                reason.subject.clear(); // named already
            m_context.feedback->toast(
                ToastKind::Error,
                QStringLiteral("无法读取模板文件：") + outcome.fileName
                    + (reason ? QStringLiteral("，") + engineErrorText(reason) : QString()));
        }
        return;
    }
    if (outcome.error) {
        if (m_context.feedback)
            m_context.feedback->toast(ToastKind::Error,
                                      QStringLiteral("模板无法使用：") + documentErrorText(outcome.error));
        return;
    }
    m_template = *outcome.bytes;
    updateMarks();
    refreshPreview();
    if (m_context.feedback)
        m_context.feedback->toast(ToastKind::Success, QStringLiteral("模板上传成功"));
}

bool WordTemplateGeneratorPage::previewBusy() const
{
    return m_previewRuns > 0 || m_view->isBusy();
}

void WordTemplateGeneratorPage::updatePreviewBusy()
{
    m_previewBusy->setVisible(previewBusy());
}

void WordTemplateGeneratorPage::refreshPreview()
{
    if (m_rows.isEmpty() || m_template.isEmpty())
        return;
    const quint64 serial = ++m_previewSerial;
    ++m_previewRuns;
    updatePreviewBusy();
    auto* watcher = new QFutureWatcher<GenerationResult>(this);
    connect(watcher, &QFutureWatcher<GenerationResult>::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        const GenerationResult result = watcher->result();
        --m_previewRuns;
        // Only the latest refresh counts; a template that cannot be filled keeps
        // the pages shown, and says nothing.
        const bool latest = serial == m_previewSerial;
        if (latest && result.ok()) {
            m_previewPending = result.bytes;
            m_view->setDocument(result.bytes); // previewRefreshed follows the layout
        }
        updatePreviewBusy();
        if (latest && !result.ok())
            emit previewRefreshed();
    });
    watcher->setFuture(QtConcurrent::run(generateAllRows, m_template, m_rows));
}

void WordTemplateGeneratorPage::generate()
{
    if (m_busy)
        return;
    if (m_rows.isEmpty() || m_template.isEmpty()) {
        if (m_context.feedback)
            m_context.feedback->toast(ToastKind::Warning, QStringLiteral("请先上传数据"));
        emit generateFinished();
        return;
    }
    setBusy(true);
    const bool perRow = m_perRowSwitch->isChecked();
    auto* watcher = new QFutureWatcher<GenerationResult>(this);
    connect(watcher, &QFutureWatcher<GenerationResult>::finished, this, [this, watcher, perRow] {
        watcher->deleteLater();
        generated(watcher->result(), perRow);
    });
    // The rows are copied into the job: the page's own rows, `next` included,
    // stay as they are whatever the run does.
    if (perRow)
        watcher->setFuture(QtConcurrent::run(generatePerRow, m_template, m_rows, m_nameColumn));
    else
        watcher->setFuture(QtConcurrent::run(generateAllRows, m_template, m_rows));
}

void WordTemplateGeneratorPage::generated(const GenerationResult& result, bool perRow)
{
    setBusy(false);
    Feedback* feedback = m_context.feedback;
    switch (result.failure) {
    case GenerationResult::Failure::None:
        break;
    case GenerationResult::Failure::Refused:
        if (feedback)
            feedback->toast(ToastKind::Error,
                            QStringLiteral("模板无法使用：") + documentErrorText(result.error));
        emit generateFinished();
        return;
    case GenerationResult::Failure::MissingName:
        if (feedback)
            feedback->toast(
                ToastKind::Error,
                QStringLiteral("第 %1 条数据没有用于文件命名“%2”的数据").arg(result.row).arg(m_nameColumn));
        emit generateFinished();
        return;
    case GenerationResult::Failure::NoData:
        if (feedback)
            feedback->toast(ToastKind::Warning, QStringLiteral("请先上传数据"));
        emit generateFinished();
        return;
    case GenerationResult::Failure::PackFailed:
        if (feedback)
            feedback->toast(ToastKind::Error, QStringLiteral("生成失败：文件过大，无法打包"));
        emit generateFinished();
        return;
    }
    SaveDialogOptions options;
    options.defaultPath = perRow ? QStringLiteral("文档模板生成.zip") : QStringLiteral("文档模板生成.docx");
    options.filters = {FileFilter{QStringLiteral("docx"), {QStringLiteral("docx")}},
                       FileFilter{QStringLiteral("zip"), {QStringLiteral("zip")}}};
    runSaveStep(this, *m_context.host, feedback, result.bytes, options,
                [this](SaveOutcome) { emit generateFinished(); });
}

void WordTemplateGeneratorPage::saveSample()
{
    initShellResources(); // the sample is embedded with the shell's files
    SaveSampleArchive(*m_context.host, m_context.feedback, kSamplePath,
                      QStringLiteral("文档模板生成_示例文件.zip"));
}

QWidget* createWordTemplateGeneratorPage(const PageContext& context)
{
    return new WordTemplateGeneratorPage(context);
}
