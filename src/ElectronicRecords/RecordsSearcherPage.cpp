#include "RecordsSearcherPage.h"

#include "ImageViews.h"

#include "files/EngineErrorText.h"
#include "host/HostServices.h"
#include "shell/ButtonLook.h"
#include "shell/Feedback.h"
#include "shell/InputContextMenu.h"
#include "shell/Stores.h"
#include "widgets/BusyOverlay.h"
#include "widgets/FlowLayout.h"
#include "widgets/PagedTableView.h"
#include "widgets/QueryBox.h"
#include "widgets/TablePager.h"
#include "widgets/PageShortcuts.h"

#include <QFontMetrics>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

// "文件夹" over both header rows; "文件" over the type columns, each titled
// with its type below it.
class GroupHeader final : public QHeaderView {
public:
    explicit GroupHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setObjectName(QStringLiteral("GroupHeader"));
        setSectionsClickable(false);
        setDefaultAlignment(Qt::AlignCenter);
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        size.setHeight(size.height() * 2);
        return size;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (logicalIndex == 0) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        QRect lower = rect;
        lower.setTop(rect.top() + rect.height() / 2);
        // A long type name ends in "…" (the whole name is the tooltip) rather
        // than being cut off by the section's padding.
        QStyleOptionHeader option;
        initStyleOptionForIndex(&option, logicalIndex);
        option.rect = lower;
        // Measured in bold, as the style sheet draws header sections.
        constexpr int kPadding = 2 * 8 + 4;
        QFont bold = font();
        bold.setBold(true);
        option.text = QFontMetrics(bold).elidedText(option.text, Qt::ElideRight,
                                                    std::max(0, lower.width() - kPadding));
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
    }

    void paintEvent(QPaintEvent* event) override
    {
        QHeaderView::paintEvent(event);
        if (count() < 2)
            return;
        const int left = sectionViewportPosition(1);
        const int last = count() - 1;
        const int right = sectionViewportPosition(last) + sectionSize(last);
        const QRect band(left, 0, right - left, height() / 2);
        QPainter p(viewport());
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = band;
        option.section = 1;
        option.text = QStringLiteral("文件");
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &option, &p, this);
    }
};

} // namespace

RecordImageLink::RecordImageLink(const QString& owner_, const QString& type_, const QString& image_,
                                 QWidget* parent)
    : QLabel(image_, parent)
    , owner(owner_)
    , type(type_)
    , image(image_)
{
    setObjectName(QStringLiteral("link"));
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
}

void RecordImageLink::enterEvent(QEnterEvent* event)
{
    emit hovered(this);
    QLabel::enterEvent(event);
}

void RecordImageLink::leaveEvent(QEvent* event)
{
    emit left(this);
    QLabel::leaveEvent(event);
}

void RecordImageLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(this);
    QLabel::mouseReleaseEvent(event);
}

RecordsSearcherPage::RecordsSearcherPage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    // The columns are the types held now; a later change shows at the next visit.
    m_context.app->reloadScanImageTypies();
    m_columns = m_context.app->scanImageTypies();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* top = new QHBoxLayout;
    m_updateButton = new QPushButton(QStringLiteral("更新数据"), this);
    m_updateButton->setObjectName(QStringLiteral("UpdateButton"));
    markPrimary(m_updateButton);
    m_updateSpinner = new BusyOverlay(m_updateButton);
    connect(m_updateButton, &QPushButton::clicked, this, &RecordsSearcherPage::rebuild);
    top->addWidget(m_updateButton);

    m_query = new QueryBox(m_context.host, this);
    m_query->setObjectName(QStringLiteral("QueryBox"));
    bindFocusShortcut(this, QKeySequence::Find, m_query);
    // The owners the table shows for the text, their names read only when drawn.
    m_query->setSuggestionSource(QueryBox::SuggestionRowsSource([this](const QString& text) {
        const QList<int> rows = matchingRows(text);
        return QueryBox::SuggestionRows{int(rows.size()), [this, rows](int i) {
                                            const int row = rows.at(i);
                                            return row < m_rows.size() ? m_rows.at(row).entry.name
                                                                       : QString();
                                        }};
    }));
    connect(m_query, &QueryBox::queryChanged, this, [this] { applyFilter(); });
    top->addWidget(m_query);
    top->addStretch();
    layout->addLayout(top);

    m_model = new QStandardItemModel(this);
    m_paged = new PagedTableView(this);
    m_table = m_paged->view();
    m_table->setObjectName(QStringLiteral("RecordsTable"));
    m_table->setHorizontalHeader(new GroupHeader(m_table));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_paged, 1);

    TablePager* pager = m_paged->pager();
    pager->setObjectName(QStringLiteral("RecordsPager"));
    pager->setPageSizes(kPageSizes, 5);
    pager->setSizeChooserThreshold(-1); // the chooser is always offered
    m_paged->setPageFill([this](int first, int count) { fillPage(first, count); });
    // Each type column shows the images of the row's owner, while the type is
    // still in the list.
    for (int c = 0; c < m_columns.size(); ++c)
        m_paged->setCellWidget(c + 1, [this, type = m_columns.at(c)](int row) -> QWidget* {
            if (!m_context.app->scanImageTypies().contains(type) || row < 0 || row >= m_shown.size())
                return nullptr;
            return typeCell(m_rows.at(m_shown.at(row)), type);
        });

    // One shared preview, used by whichever name is hovered.
    m_popup = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
    m_popup->setObjectName(QStringLiteral("PreviewPopup"));
    auto* popupLayout = new QVBoxLayout(m_popup);
    auto* popupTitle = new QLabel(QStringLiteral("预览"), m_popup);
    popupTitle->setObjectName(QStringLiteral("PreviewTitle"));
    popupLayout->addWidget(popupTitle);
    m_popupImage = new RecordImageView(m_popup);
    m_popupImage->setFixedWidth(200);
    m_popupImage->setMinimumHeight(60);
    popupLayout->addWidget(m_popupImage);
    m_popupMessage = new QLabel(m_popup);
    m_popupMessage->setObjectName(QStringLiteral("PreviewMessage"));
    m_popupMessage->setWordWrap(true);
    m_popupMessage->setFixedWidth(200);
    m_popupMessage->hide();
    popupLayout->addWidget(m_popupMessage);

    // Cells of a type that left the list go blank.
    connect(m_context.app, &AppStore::scanImageTypiesChanged, m_paged, &PagedTableView::refresh);

    loadCache();
    applyFilter();
}

void RecordsSearcherPage::loadCache()
{
    // Reading the listing and building the keywords of a big library takes
    // long: it runs off the UI thread, the page busy meanwhile.
    setBusy(true);
    struct Loaded {
        bool read = false;
        QList<RecordRow> rows;
    };
    HostServices* host = m_context.host;
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher] {
        watcher->deleteLater();
        Loaded loaded = watcher->result();
        setBusy(false);
        if (!loaded.read) {
            rebuild();
            return;
        }
        setRows(std::move(loaded.rows));
    });
    watcher->setFuture(QtConcurrent::run([host] {
        Loaded loaded;
        const auto bytes = host->readBinaryFile(kResourceMapFile);
        loaded.read = bytes.has_value();
        // A damaged cache leaves the table empty; "更新数据" repairs it.
        if (bytes)
            if (const auto owners = OwnersFromJson(*bytes))
                loaded.rows = MakeRecordRows(*owners);
        return loaded;
    }));
}

void RecordsSearcherPage::setBusy(bool busy)
{
    m_busy = busy;
    m_updateButton->setEnabled(!busy);
    m_updateSpinner->setBusy(busy);
}

void RecordsSearcherPage::rebuild()
{
    if (m_busy)
        return;
    setBusy(true);
    struct Result {
        std::optional<QList<OwnerEntry>> owners;
        ooxml::EngineError error;
    };
    HostServices* host = m_context.host;
    const QStringList types = m_context.app->scanImageTypies();
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Result result = watcher->result();
        ooxml::EngineError error = result.error;
        // Only a listing that was written counts as an update; otherwise the
        // rows stay as they were.
        if (result.owners
            && m_context.host->writeFile(kResourceMapFile, OwnersToJson(*result.owners), false, &error)) {
            setRows(MakeRecordRows(*result.owners));
            setBusy(false);
            m_context.feedback->toast(ToastKind::Success, QStringLiteral("更新成功！"));
            return;
        }
        setBusy(false);
        m_context.feedback->toast(ToastKind::Error, QStringLiteral("更新失败：") + engineErrorText(error));
    });
    watcher->setFuture(QtConcurrent::run([host, types] {
        Result r;
        r.owners = ListRecordOwners(host, kRecordsRoot, types, &r.error);
        if (r.owners)
            r.owners = WithoutConfigEntry(std::move(*r.owners));
        return r;
    }));
}

void RecordsSearcherPage::setRows(QList<RecordRow> rows)
{
    m_rows = std::move(rows);
    m_shownValid = false;
    applyFilter();
}

QList<int> RecordsSearcherPage::matchingRows(const QString& query) const
{
    if (m_shownValid && query == m_shownQuery)
        return m_shown;
    // Typing on narrows what the table shows: look among those rows only.
    if (m_shownValid && !m_shownQuery.isEmpty() && query.contains(m_shownQuery)) {
        QList<int> rows;
        for (int i : m_shown)
            if (m_rows.at(i).keyword.contains(query, Qt::CaseSensitive))
                rows.append(i);
        return rows;
    }
    return FilterRecordRows(m_rows, query);
}

void RecordsSearcherPage::applyFilter()
{
    const QString query = m_query->text();
    m_shown = matchingRows(query);
    m_shownQuery = query;
    m_shownValid = true;
    // Back to the first page, drawn once.
    m_paged->setRowCount(static_cast<int>(m_shown.size()));
}

void RecordsSearcherPage::fillPage(int first, int count)
{
    m_pageRows = m_shown.mid(first, count);

    m_model->clear();
    QStringList headers{QStringLiteral("文件夹")};
    headers += m_columns;
    m_model->setColumnCount(static_cast<int>(headers.size()));
    m_model->setHorizontalHeaderLabels(headers);
    for (int c = 1; c < headers.size(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, headers.at(c), Qt::ToolTipRole);
    m_model->setRowCount(static_cast<int>(m_pageRows.size()));
    for (int r = 0; r < m_pageRows.size(); ++r) {
        auto* name = new QStandardItem(m_rows.at(m_pageRows.at(r)).entry.name);
        name->setTextAlignment(Qt::AlignCenter);
        m_model->setItem(r, 0, name);
    }
}

QWidget* RecordsSearcherPage::typeCell(const RecordRow& row, const QString& type)
{
    auto* cell = new QWidget;
    auto* flow = new FlowLayout(cell, 8, 4, Qt::AlignHCenter);
    flow->setContentsMargins(4, 4, 4, 4);
    const auto images = row.entry.imagesOf(type);
    if (!images)
        return cell;
    for (const QString& image : *images) {
        auto* link = new RecordImageLink(row.entry.name, type, image, cell);
        connect(link, &RecordImageLink::hovered, this, [this](RecordImageLink* l) {
            m_popup->move(l->mapToGlobal(QPoint(0, l->height() + 4)));
            m_popup->show();
            preview(l->owner, l->type, l->image);
        });
        connect(link, &RecordImageLink::left, this, [this](RecordImageLink*) { m_popup->hide(); });
        connect(link, &RecordImageLink::clicked, this,
                [this](RecordImageLink* l) { exportImage(l->owner, l->type, l->image); });
        flow->addWidget(link);
    }
    return cell;
}

std::optional<QString> RecordsSearcherPage::imagePath(const QString& owner, const QString& type,
                                                      const QString& image) const
{
    // The cache is a file anyone can edit: its names must stay names.
    if (!IsSafeRecordName(owner) || !IsSafeRecordName(type) || !IsSafeRecordName(image))
        return std::nullopt;
    return m_context.host->resolveResource(
        QStringList{kRecordsRoot, owner, type, image}.join(QLatin1Char('/')));
}

bool RecordsSearcherPage::isPreviewLoading() const
{
    return m_popupImage->isLoading();
}

QString RecordsSearcherPage::previewMessage() const
{
    return m_popupMessage->isHidden() ? QString() : m_popupMessage->text();
}

QSize RecordsSearcherPage::previewSize() const
{
    return m_popup->sizeHint();
}

const QImage& RecordsSearcherPage::previewImage() const
{
    return m_popupImage->image();
}

void RecordsSearcherPage::preview(const QString& owner, const QString& type, const QString& image)
{
    const quint64 token = ++m_previewToken;
    m_popupImage->setImage(QImage());
    m_popupImage->setLoading(true);
    m_popupMessage->hide();
    m_popupImage->show();
    const auto path = imagePath(owner, type, image);
    struct Loaded {
        bool read = false;
        QImage image;
    };
    HostServices* host = m_context.host;
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, token] {
        watcher->deleteLater();
        if (token != m_previewToken)
            return; // another name is hovered by now
        const Loaded loaded = watcher->result();
        m_popupImage->setImage(loaded.image);
        if (!loaded.read)
            m_context.feedback->toast(ToastKind::Error, QStringLiteral("预览失败，请点击更新数据后再试"));
        m_popupImage->setLoading(false);
        if (loaded.image.isNull()) {
            // A short line instead of an empty frame the height of a picture.
            m_popupImage->hide();
            m_popupMessage->setText(loaded.read ? QStringLiteral("此图片无法预览（不是可识别的图片）")
                                                : QStringLiteral("图片读取失败，请点击更新数据后再试"));
            m_popupMessage->show();
        }
        m_popup->adjustSize();
    });
    watcher->setFuture(QtConcurrent::run([host, path] {
        Loaded loaded;
        const auto bytes = path ? host->readBinaryFile(*path) : std::nullopt;
        loaded.read = bytes.has_value();
        if (bytes)
            loaded.image = QImage::fromData(*bytes);
        return loaded;
    }));
}

void RecordsSearcherPage::exportImage(const QString& owner, const QString& type, const QString& image)
{
    const auto path = imagePath(owner, type, image);
    const auto bytes = path ? m_context.host->readBinaryFile(*path) : std::nullopt;
    if (!bytes) {
        m_context.feedback->toast(ToastKind::Error, QStringLiteral("下载失败，请点击更新数据后再试"));
        return;
    }
    SaveDialogOptions options;
    options.defaultPath = ExportFileName(owner, type, image);
    options.title = QStringLiteral("导出文件");
    options.filters = {FileFilter{QStringLiteral("image"),
                                  {QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("png")}}};
    const auto target = m_context.host->saveDialog(options);
    if (!target)
        return;
    ooxml::EngineError error;
    if (!m_context.host->writeFile(*target, *bytes, false, &error))
        m_context.feedback->toast(ToastKind::Error, QStringLiteral("导出失败：") + engineErrorText(error));
}

QWidget* createRecordsSearcherPage(const PageContext& context)
{
    return new RecordsSearcherPage(context);
}
