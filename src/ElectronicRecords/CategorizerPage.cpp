#include "CategorizerPage.h"
#include "shell/ButtonLook.h"

#include "ImageViews.h"
#include "RecordsStorage.h"

#include "files/EngineErrorText.h"
#include "shell/Feedback.h"
#include "shell/InputContextMenu.h"
#include "shell/Stores.h"
#include "widgets/QueryBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

QPushButton* primaryButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    markPrimary(button);
    return button;
}

QLabel* errorLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("FieldError"));
    label->hide();
    return label;
}

// Why a typed name cannot be used, or nothing when it can.
QString nameProblem(const QString& field, const QString& name)
{
    if (IsSafeRecordName(name))
        return QString();
    return QStringLiteral("%1不能是“.”或“..”、系统保留名（如 CON、NUL、COM1），不能以点或空格结尾，"
                          "也不能包含 \\ / : * ? \" < > | 或控制字符")
        .arg(field);
}

} // namespace

CategorizerPage::CategorizerPage(const PageContext& context, std::unique_ptr<RefreshTimer> timer,
                                 QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_timer(timer ? std::move(timer) : makeQtRefreshTimer())
{
    buildUi();

    // The same reload as at start-up: an unreadable config.json is replaced
    // (its content kept aside), never appended to.
    m_context.app->reloadScanImageTypies();
    fillTypes(m_context.app->scanImageTypies());
    connect(m_context.app, &AppStore::scanImageTypiesChanged, this, &CategorizerPage::fillTypes);

    loadOwners();
    refreshPending();

    // A copy into the drop folder gives a burst of events; refresh once it is quiet.
    m_unlisten = m_context.host->listenEvent(kFileChangeEvent, [this](const QString&, const QString&) {
        m_timer->start(kQuietMs, [this] { refreshPending(); });
    });
}

CategorizerPage::~CategorizerPage()
{
    if (m_unlisten)
        m_unlisten();
    m_timer->cancel();
}

void CategorizerPage::buildUi()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Left column.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("CategorizerLeft"));
    // Its controls take the focus, not the scrolling frame around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* left = new QWidget(scroll);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(24, 24, 24, 24);
    leftLayout->setSpacing(16);

    m_countLabel = new QLabel(left);
    m_countLabel->setObjectName(QStringLiteral("PageTitle"));
    leftLayout->addWidget(m_countLabel);

    m_pendingBox = new QComboBox(left);
    m_pendingBox->setObjectName(QStringLiteral("PendingList"));
    m_pendingBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_pendingBox, &QComboBox::activated, this,
            [this](int index) { select(m_pendingBox->itemText(index)); });
    leftLayout->addWidget(m_pendingBox);

    m_preview = new RecordImageView(left);
    connect(m_preview, &RecordImageView::clicked, this, [this] {
        ImageViewerDialog viewer(m_preview->image(), this);
        viewer.exec();
    });
    leftLayout->addWidget(m_preview);

    auto* reloadRow = new QHBoxLayout;
    reloadRow->addStretch();
    m_reloadButton = primaryButton(QStringLiteral("刷新图片"), QStringLiteral("ReloadImageButton"), left);
    connect(m_reloadButton, &QPushButton::clicked, this, &CategorizerPage::reloadPreview);
    reloadRow->addWidget(m_reloadButton);
    reloadRow->addStretch();
    leftLayout->addLayout(reloadRow);
    leftLayout->addStretch();
    scroll->setWidget(left);
    layout->addWidget(scroll, 1);

    // Right panel.
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("CategorizerPanel"));
    auto* panelLayout = new QHBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    m_handle = new QWidget(m_panel);
    m_handle->setObjectName(QStringLiteral("PanelHandle"));
    m_handle->setFixedWidth(4);
    m_handle->setCursor(Qt::SizeHorCursor);
    m_handle->installEventFilter(this);
    panelLayout->addWidget(m_handle);

    auto* form = new QWidget(m_panel);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(16, 16, 16, 16);
    formLayout->setSpacing(16);
    auto* heading = new QLabel(QStringLiteral("归类"), form);
    heading->setObjectName(QStringLiteral("PageTitle"));
    formLayout->addWidget(heading);

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 80);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int row = 0;
    const auto addField = [&](const QString& label, QWidget* box, QLabel* error) {
        auto* caption = new QLabel(label, form);
        caption->setFixedWidth(80);
        caption->setWordWrap(true);
        grid->addWidget(caption, row, 0, Qt::AlignTop);
        grid->addWidget(box, row, 1);
        grid->addWidget(error, row + 1, 1);
        row += 2;
    };

    m_filename = new QLineEdit(form);
    m_filename->setObjectName(QStringLiteral("FilenameBox"));
    installInputContextMenu(m_filename, m_context.host);
    m_filenameError = errorLabel(form);
    addField(QStringLiteral("文件名"), m_filename, m_filenameError);

    m_owner = new QueryBox(m_context.host, form);
    m_owner->setObjectName(QStringLiteral("OwnerBox"));
    // The shared query box, sized by the form here.
    m_owner->setPlaceholderText(QString());
    m_owner->setMinimumWidth(0);
    m_owner->setMaximumWidth(QWIDGETSIZE_MAX);
    m_owner->setSuggestionSource([this](const QString& text) { return SuggestOwners(m_owners, text); });
    m_ownerError = errorLabel(form);
    addField(QStringLiteral("所属者"), m_owner, m_ownerError);

    m_type = new QComboBox(form);
    m_type->setObjectName(QStringLiteral("TypeBox"));
    m_type->setEditable(true);
    m_type->setInsertPolicy(QComboBox::NoInsert);
    installInputContextMenu(m_type, m_context.host);
    // A click anywhere on the box opens its list, not only on the arrow.
    m_type->lineEdit()->installEventFilter(this);
    m_typeError = errorLabel(form);
    addField(QStringLiteral("类型"), m_type, m_typeError);
    formLayout->addLayout(grid);
    // A field's message goes as soon as the field holds what it asked for.
    connect(m_filename, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            m_filenameError->hide();
    });
    connect(m_owner, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            m_ownerError->hide();
    });
    connect(m_type, &QComboBox::currentTextChanged, this, [this] {
        if (!chosenType().isEmpty())
            m_typeError->hide();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_deleteButton = primaryButton(QStringLiteral("删除"), QStringLiteral("DeleteButton"), form);
    markDanger(m_deleteButton);
    connect(m_deleteButton, &QPushButton::clicked, this, &CategorizerPage::deleteSelected);
    m_submitButton = primaryButton(QStringLiteral("确定"), QStringLiteral("SubmitButton"), form);
    connect(m_submitButton, &QPushButton::clicked, this, &CategorizerPage::submit);
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_submitButton);
    buttons->addStretch();
    formLayout->addLayout(buttons);
    formLayout->addStretch();
    panelLayout->addWidget(form, 1);
    layout->addWidget(m_panel);
    setPanelWidth(400);
}

void CategorizerPage::loadOwners()
{
    const auto entries = m_context.host->readDir(kRecordsRoot, false);
    m_owners = entries ? OwnerSuggestionsFrom(*entries) : QList<OwnerSuggestion>();
}

void CategorizerPage::refreshPending()
{
    ++m_refreshCount;
    const auto entries = m_context.host->readDir(kDropFolder, false);
    m_pending = entries ? PendingImageNames(*entries) : QStringList();

    QString next = m_selection;
    if (!next.isEmpty() && !m_pending.contains(next))
        next.clear();
    if (next.isEmpty() && !m_pending.isEmpty())
        next = m_pending.first();

    m_pendingBox->clear();
    m_pendingBox->addItems(m_pending);
    m_countLabel->setText(QStringLiteral("待处理图片：%1").arg(m_pending.size()));
    if (next != m_selection)
        select(next);
    else
        m_pendingBox->setCurrentIndex(m_pending.indexOf(m_selection));
    updateState();
}

void CategorizerPage::select(const QString& name)
{
    const bool changed = name != m_selection;
    m_selection = name;
    m_pendingBox->setCurrentIndex(name.isEmpty() ? -1 : m_pending.indexOf(name));
    if (changed)
        reloadPreview();
    updateState();
}

void CategorizerPage::reloadPreview()
{
    const quint64 token = ++m_loadToken;
    m_loading = true;
    m_preview->setImage(QImage());
    m_preview->setLoading(true);
    updateState();
    if (m_selection.isEmpty()) {
        m_loading = false;
        m_preview->setLoading(false);
        updateState();
        return;
    }
    HostServices* host = m_context.host;
    const QString path = host->resolveResource(kDropFolder + QLatin1Char('/') + m_selection);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, token] {
        watcher->deleteLater();
        // Only the load of the image still selected is shown.
        if (token != m_loadToken)
            return;
        m_preview->setImage(watcher->result());
        m_filename->clear();
        m_loading = false;
        m_preview->setLoading(false);
        updateState();
    });
    // A file that cannot be read or decoded gives an empty picture and still
    // ends the loading.
    watcher->setFuture(QtConcurrent::run([host, path] {
        const auto bytes = host->readBinaryFile(path);
        return bytes ? QImage::fromData(*bytes) : QImage();
    }));
}

bool CategorizerPage::isPreviewLoading() const
{
    return m_loading;
}

void CategorizerPage::updateState()
{
    const bool selected = !m_selection.isEmpty();
    m_reloadButton->setEnabled(selected);
    m_deleteButton->setEnabled(selected);
    m_submitButton->setEnabled(selected);
    m_filename->setEnabled(selected && !m_loading);
}

void CategorizerPage::fillTypes(const QStringList& types)
{
    const QString current = m_type->currentText();
    m_type->clear();
    m_type->addItems(types);
    m_type->setCurrentIndex(types.indexOf(current));
    m_type->setEditText(types.contains(current) ? current : QString());
    // Typing narrows the choices to those holding the text, in any letter case.
    auto* completer = new QCompleter(m_type->model(), m_type);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_type->setCompleter(completer);
}

QString CategorizerPage::chosenType() const
{
    // A choice, not free text: only a name of the list counts.
    const QString text = m_type->currentText();
    return m_type->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0 ? text : QString();
}

void CategorizerPage::submit()
{
    const QString filename = m_filename->text();
    const QString owner = m_owner->text();
    const QString type = chosenType();
    const auto require = [](QLabel* error, bool empty, const QString& message) {
        error->setText(message);
        error->setVisible(empty);
        return empty;
    };
    bool missing = require(m_filenameError, filename.isEmpty(), QStringLiteral("请输入文件名！"));
    missing |= require(m_ownerError, owner.isEmpty(), QStringLiteral("请输入所属者！"));
    missing |= require(m_typeError, type.isEmpty(), QStringLiteral("请选择类型"));
    if (missing || m_selection.isEmpty())
        return;

    const QString name = m_selection;
    const QString fileName = filename + QLatin1Char('.') + FileExtension(name);
    for (const QString& problem :
         {nameProblem(QStringLiteral("所属者"), owner), nameProblem(QStringLiteral("类型"), type),
          nameProblem(QStringLiteral("文件名"), fileName)}) {
        if (!problem.isEmpty()) {
            m_context.feedback->toast(ToastKind::Error, problem);
            return;
        }
    }

    HostServices* host = m_context.host;
    const QString folder = HostServices::joinPath({kRecordsRoot, owner, type});
    const QString target = HostServices::joinPath({kRecordsRoot, owner, type, fileName});
    ooxml::EngineError error;
    const auto folderExists = host->pathExists(folder, &error);
    if (!folderExists || (!*folderExists && !host->createDir(folder, true, &error))) {
        m_context.feedback->toast(ToastKind::Error,
                                  QStringLiteral("创建文件夹失败：") + engineErrorText(error));
        return;
    }
    const auto targetExists = host->pathExists(target, &error);
    if (!targetExists) {
        m_context.feedback->toast(ToastKind::Error, QStringLiteral("归类失败：") + engineErrorText(error));
        return;
    }
    if (*targetExists) {
        QPointer<CategorizerPage> self(this);
        m_context.feedback->confirm(QStringLiteral("警告"), QStringLiteral("文件名已存在，是否要覆盖"),
                                    [self, name, target] {
                                        if (self)
                                            self->moveSelected(name, target);
                                    });
        return;
    }
    moveSelected(name, target);
}

void CategorizerPage::moveSelected(const QString& name, const QString& target)
{
    ooxml::EngineError error;
    if (!m_context.host->renameFile(kDropFolder + QLatin1Char('/') + name, target, &error)) {
        // The image stays in the drop folder.
        m_context.feedback->toast(ToastKind::Error, QStringLiteral("归类失败：") + engineErrorText(error));
        return;
    }
    m_context.feedback->toast(ToastKind::Success, QStringLiteral("归类成功！"));
    m_filename->clear();
    // Owner and type stay for the next image; the list follows through the host event.
    select(QString());
}

void CategorizerPage::deleteSelected()
{
    if (m_selection.isEmpty())
        return;
    const QString name = m_selection;
    QPointer<CategorizerPage> self(this);
    m_context.feedback->confirmBeside(m_deleteButton, QStringLiteral("确定要删除此图片吗？"), [self, name] {
        if (!self)
            return;
        HostServices* host = self->m_context.host;
        const QString path = kDropFolder + QLatin1Char('/') + name;
        const auto exists = host->pathExists(path);
        if (!exists || !*exists) {
            self->m_context.feedback->toast(ToastKind::Error, QStringLiteral("当前文件已不存在"));
            self->refreshPending();
            return;
        }
        ooxml::EngineError error;
        if (!host->removeFile(path, &error)) {
            self->m_context.feedback->toast(ToastKind::Error,
                                            QStringLiteral("删除失败：") + engineErrorText(error));
            return;
        }
        self->m_context.feedback->toast(ToastKind::Success, QStringLiteral("删除成功！"));
    });
}

int CategorizerPage::panelWidth() const
{
    return m_panelWidth;
}

void CategorizerPage::setPanelWidth(int width)
{
    m_panelWidth = width;
    fitPanel();
}

void CategorizerPage::fitPanel()
{
    // The panel never covers the preview: in a narrow window (600 pixels at
    // the least) it gives way, and it never runs past the window's edge.
    constexpr int kLeftAtLeast = 180;
    constexpr int kPanelAtLeast = 200;
    const int room = std::max(kPanelAtLeast, width() - kLeftAtLeast);
    m_panel->setFixedWidth(std::min(m_panelWidth, room));
}

void CategorizerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPanel();
}

bool CategorizerPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_type->lineEdit() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_type->count() > 0) {
        m_type->showPopup();
        return false;
    }
    if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_dragging = true;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging) {
                QWidget* top = window();
                const QPoint at = top->mapFromGlobal(
                    static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                const int width = top->width() - at.x();
                // No upper bound; never narrower than the minimum.
                if (width >= kMinPanelWidth)
                    setPanelWidth(width);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* createCategorizerPage(const PageContext& context)
{
    return new CategorizerPage(context);
}
