#include "GridView.h"

#include "widgets/BusyOverlay.h"
#include "SheetTabStrip.h"
#include "xlsx/Workbook.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

namespace {

constexpr int kDefaultRowHeight = 24;
constexpr int kDefaultColumnWidth = 80;
constexpr int kMinColumnWidth = 60;
constexpr int kRowNumberWidth = 60;

int alignmentOf(const GridStyle& s)
{
    int h = Qt::AlignLeft;
    if (s.align) {
        const QString& a = *s.align;
        if (a == QLatin1String("center") || a == QLatin1String("centerContinuous")
            || a == QLatin1String("distributed"))
            h = Qt::AlignHCenter;
        else if (a == QLatin1String("right"))
            h = Qt::AlignRight;
        else if (a == QLatin1String("justify"))
            h = Qt::AlignJustify;
    }
    int v = Qt::AlignBottom; // spreadsheets put text at the foot of a cell
    if (s.valign) {
        const QString& a = *s.valign;
        if (a == QLatin1String("top"))
            v = Qt::AlignTop;
        else if (a == QLatin1String("center") || a == QLatin1String("middle")
                 || a == QLatin1String("distributed") || a == QLatin1String("justify"))
            v = Qt::AlignVCenter;
    }
    return h | v;
}

QPen penOf(const std::optional<GridBorderSide>& side)
{
    if (!side)
        return QPen(Qt::NoPen);
    QPen pen(side->colour ? QColor(*side->colour) : QColor(Qt::black));
    pen.setCapStyle(Qt::FlatCap);
    const QString& s = side->style;
    qreal width = 1;
    Qt::PenStyle style = Qt::SolidLine;
    if (s == QLatin1String("medium"))
        width = 2;
    else if (s == QLatin1String("thick") || s == QLatin1String("double"))
        width = 3;
    else if (s == QLatin1String("dashed"))
        style = Qt::DashLine;
    else if (s == QLatin1String("dotted") || s == QLatin1String("hair"))
        style = Qt::DotLine;
    else if (s == QLatin1String("mediumDashed"))
        width = 2, style = Qt::DashLine;
    else if (s == QLatin1String("dashDot"))
        style = Qt::DashDotLine;
    else if (s == QLatin1String("mediumDashDot") || s == QLatin1String("slantDashDot"))
        width = 2, style = Qt::DashDotLine;
    else if (s == QLatin1String("dashDotDot"))
        style = Qt::DashDotDotLine;
    else if (s == QLatin1String("mediumDashDotDot"))
        width = 2, style = Qt::DashDotDotLine;
    pen.setWidthF(width);
    pen.setStyle(style);
    return pen;
}

QString columnName(int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(char16_t(u'A' + (c - 1) % 26)));
    return letters;
}

// How far to the left an empty cell looks for a text that runs into it: a
// bounded walk per cell painted, whatever the sheet.
constexpr int kSpillColumns = 32;

// A cell's text runs on into the empty cells to its right, as spreadsheet
// programs show it, when it is left-aligned on one line and its cell is no
// merged range.
bool spills(const GridSheetModel::Paint* paint)
{
    return !paint || (!paint->wrap && (paint->alignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft);
}

bool inSpan(const QTableView* view, int row, int column)
{
    return view->rowSpan(row, column) > 1 || view->columnSpan(row, column) > 1;
}

// Paints a cell the way the workbook formats it. Each cell paints only its own
// rectangle: an empty cell paints the part of a longer text from its left that
// falls in it, so any part of the grid repaints alike, in any order.
class GridCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The line a text cell paints, for its own cell and those it runs into: as
    // many characters as fit across the view at one pixel each.
    static QString spillLine(const QString& text, int viewWidth)
    {
        QString line = text.left(text.indexOf(QLatin1Char('\n')));
        return gridPaintedText(line, QSize(viewWidth, 1));
    }

    // The text of a cell to the left that runs into an empty cell: where it
    // is drawn from and how.
    struct Spill {
        QRect from;
        QFont font;
        QString line;
        const GridSheetModel::Paint* paint = nullptr;
    };

    // The text of the nearest non-empty cell to the left of an empty one,
    // when that text runs this far.
    static std::optional<Spill> spillInto(const QTableView* view, const GridSheetModel* model,
                                          const QModelIndex& index, const QRect& cell, const QFont& fallback)
    {
        if (inSpan(view, index.row(), index.column()))
            return std::nullopt;
        const int viewWidth = view->viewport()->width();
        for (int c = index.column() - 1, walked = 0; c >= 0 && walked < kSpillColumns; --c, ++walked) {
            if (view->isColumnHidden(c))
                continue;
            const int left = view->columnViewportPosition(c);
            if (cell.left() - left > viewWidth)
                return std::nullopt; // no text runs further than the view is wide
            const QModelIndex source = model->index(index.row(), c);
            const QString text = source.data(Qt::DisplayRole).toString();
            if (inSpan(view, index.row(), c))
                return std::nullopt;
            if (text.isEmpty())
                continue;
            const GridSheetModel::Paint* paint = model->paintOf(source);
            if (!spills(paint))
                return std::nullopt;
            Spill spill;
            spill.font = paint ? paint->font : fallback;
            spill.line = spillLine(text, viewWidth);
            spill.paint = paint;
            spill.from = QRect(left + 3, cell.top() + 1,
                               QFontMetrics(spill.font).horizontalAdvance(spill.line) + 1, cell.height() - 2);
            if (spill.from.right() < cell.left())
                return std::nullopt;
            return spill;
        }
        return std::nullopt;
    }

    // Whether the cell right of `index` is empty, so that a text may run into it.
    static bool nextIsEmpty(const QTableView* view, const QModelIndex& index)
    {
        const QModelIndex next = index.siblingAtColumn(index.column() + 1);
        return next.isValid() && !inSpan(view, next.row(), next.column())
            && next.data(Qt::DisplayRole).toString().isEmpty();
    }

    // The grid as the view would draw it, one cell at a time: its right and
    // bottom lines, the right one left out where a text runs on across it
    // into the empty cell beside, as spreadsheet programs show it.
    static void paintGrid(QPainter* p, const QStyleOptionViewItem& option, const QRect& r, bool runsAcross)
    {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QColor color = QColor::fromRgba(
            static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &option, widget)));
        p->setClipping(false);
        p->setPen(QPen(color, 1));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        if (!runsAcross)
            p->drawLine(r.topRight(), r.bottomRight());
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const GridSheetModel*>(index.model());
        const GridSheetModel::Paint* paint = model->paintOf(index);
        const QRect r = option.rect;
        p->save();
        if (paint && paint->fill)
            p->fillRect(r, *paint->fill);
        else
            p->fillRect(r, Qt::white);
        const auto* view = qobject_cast<const QTableView*>(option.widget);
        const QString full = index.data(Qt::DisplayRole).toString();
        const bool runsOn = view && spills(paint) && !inSpan(view, index.row(), index.column());
        const QString text = runsOn ? spillLine(full, view->viewport()->width())
                                    : gridPaintedText(full, r.size());
        // How far to the right a text drawn in this cell reaches.
        int reach = r.left();
        if (full.isEmpty() && view) {
            if (const std::optional<Spill> spill = spillInto(view, model, index, r, option.font)) {
                p->setClipRect(r);
                p->setFont(spill->font);
                p->setPen(spill->paint && spill->paint->ink ? *spill->paint->ink : QColor(Qt::black));
                p->drawText(spill->from,
                            int(Qt::AlignLeft)
                                | (spill->paint ? spill->paint->alignment & Qt::AlignVertical_Mask
                                                : int(Qt::AlignBottom)),
                            spill->line);
                reach = spill->from.right();
            }
        }
        if (!text.isEmpty()) {
            const QFont font = paint ? paint->font : option.font;
            p->setFont(font);
            p->setPen(paint && paint->ink ? *paint->ink : QColor(Qt::black));
            int flags = paint ? paint->alignment : (Qt::AlignLeft | Qt::AlignBottom);
            if (paint && paint->wrap)
                flags |= Qt::TextWordWrap;
            p->setClipRect(r);
            // A text that runs on is drawn to the cell's own edge; the empty
            // cells beside draw the rest of it from the same start.
            if (runsOn)
                p->drawText(r.adjusted(3, 1, 0, -1), flags | Qt::TextDontClip, text);
            else
                p->drawText(r.adjusted(3, 1, -3, -1), flags, text);
            if (runsOn)
                reach = r.left() + 3 + QFontMetrics(font).horizontalAdvance(text);
        }
        if (view && !view->showGrid())
            paintGrid(p, option, r, reach > r.right() && nextIsEmpty(view, index));
        if (paint) {
            p->setClipping(false);
            const QPen* pens = paint->pens;
            if (pens[0].style() != Qt::NoPen) {
                p->setPen(pens[0]);
                p->drawLine(r.topLeft(), r.topRight() + QPoint(1, 0));
            }
            if (pens[1].style() != Qt::NoPen) {
                p->setPen(pens[1]);
                p->drawLine(r.topRight(), r.bottomRight() + QPoint(0, 1));
            }
            if (pens[2].style() != Qt::NoPen) {
                p->setPen(pens[2]);
                p->drawLine(r.bottomLeft(), r.bottomRight() + QPoint(1, 0));
            }
            if (pens[3].style() != Qt::NoPen) {
                p->setPen(pens[3]);
                p->drawLine(r.topLeft(), r.bottomLeft() + QPoint(0, 1));
            }
        }
        p->restore();
    }
};

} // namespace

QString gridPaintedText(const QString& text, const QSize& size)
{
    const qsizetype fits = qsizetype(qMax(0, size.width()) + 1) * (qMax(0, size.height()) / 6 + 1);
    if (text.size() <= fits)
        return text;
    QString cut = text.left(fits);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

// ---------------------------------------------------------------- model

GridSheetModel::GridSheetModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void GridSheetModel::setSheet(std::shared_ptr<const GridSheet> sheet)
{
    beginResetModel();
    m_sheet = std::move(sheet);
    m_paints.clear();
    if (m_sheet) {
        m_paints.reserve(m_sheet->styles.size());
        for (const GridStyle& s : m_sheet->styles) {
            Paint paint;
            if (s.bgcolor)
                paint.fill = QColor(*s.bgcolor);
            if (s.color)
                paint.ink = QColor(*s.color);
            if (!s.fontName.isEmpty())
                paint.font.setFamilies({s.fontName, QStringLiteral("Noto Sans CJK SC")});
            // Points on screen as the workbook's own sizes read in pixels elsewhere.
            paint.font.setPixelSize(qMax(1, qRound(s.fontSize * 4.0 / 3.0)));
            paint.font.setBold(s.bold);
            paint.font.setItalic(s.italic);
            paint.alignment = alignmentOf(s);
            paint.wrap = s.textwrap;
            for (int k = 0; k < 4; ++k)
                paint.pens[k] = penOf(s.border[k]);
            m_paints.append(paint);
        }
    }
    endResetModel();
}

const GridSheetModel::Paint* GridSheetModel::paintOf(const QModelIndex& index) const
{
    if (!m_sheet)
        return nullptr;
    auto row = m_sheet->rows.constFind(index.row());
    if (row == m_sheet->rows.cend())
        return nullptr;
    const GridCell* cell = row->find(index.column());
    if (!cell || cell->style < 0 || cell->style >= m_paints.size())
        return nullptr;
    return &m_paints[cell->style];
}

int GridSheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_sheet ? m_sheet->rowLength : 100;
}

int GridSheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_sheet ? m_sheet->columnLength : 26;
}

QVariant GridSheetModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !m_sheet)
        return {};
    auto row = m_sheet->rows.constFind(index.row());
    if (row == m_sheet->rows.cend())
        return {};
    const GridCell* cell = row->find(index.column());
    return cell && cell->text ? QVariant(*cell->text) : QVariant();
}

QVariant GridSheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole)
        return orientation == Qt::Horizontal ? QVariant(columnName(section)) : QVariant(section + 1);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags GridSheetModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------- view

namespace {

// A conversion this quick ends before the cover would show, so switching among
// small sheets does not flash it.
constexpr int kCoverDelayMs = 150;

const QString kTooLarge = QStringLiteral("该工作表过大，无法预览");
const QString kUnreadable = QStringLiteral("该工作表无法读取");

GridOptions previewOptions()
{
    GridOptions o;
    o.maxCells = kPreviewMaxCells;
    o.maxSpanWork = kPreviewMaxSpanWork;
    return o;
}

// Runs on the pool: reads and converts one sheet. Nothing but plain data comes
// back (null when the sheet cannot be read).
std::shared_ptr<const GridSheet> convertSheet(const ooxml::Workbook& workbook, int index)
{
    QString error;
    std::optional<GridSheet> s = SheetToGrid(workbook, index, previewOptions(), &error);
    return s ? std::make_shared<const GridSheet>(std::move(*s)) : nullptr;
}

} // namespace

struct GridView::Loaded {
    // Read and converted on the pool only, by one job at a time (`converting`);
    // the UI thread merely hands it on.
    std::shared_ptr<const ooxml::Workbook> workbook;
    QStringList names;
    QList<std::shared_ptr<const GridSheet>> sheets; // converted when first shown
    QList<bool> unreadable; // conversion failed
    int current = -1;
    bool converting = false;
    bool done(int index) const { return sheets[index] || unreadable[index] || !workbook; }
};

GridView::GridView(QWidget* parent)
    : QWidget(parent)
    , m_body(new QStackedWidget(this))
    , m_view(new QTableView(m_body))
    , m_notice(new QLabel(m_body))
    , m_tabs(new SheetTabStrip(this))
    , m_model(new GridSheetModel(this))
    , m_coverDelay(new QTimer(this))
{
    setObjectName(QStringLiteral("workbookGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_tabs);
    m_body->addWidget(m_view);
    m_body->addWidget(m_notice);
    m_notice->setObjectName(QStringLiteral("gridNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);

    m_view->setModel(m_model);
    m_view->setItemDelegate(new GridCellDelegate(m_view));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    // The cells draw the grid themselves, so that none shows under a text
    // that runs on into empty cells.
    m_view->setShowGrid(false);
    QHeaderView* rows = m_view->verticalHeader();
    rows->setFixedWidth(kRowNumberWidth);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kDefaultRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* cols = m_view->horizontalHeader();
    cols->setMinimumSectionSize(kMinColumnWidth);
    cols->setDefaultSectionSize(kDefaultColumnWidth);
    cols->setSectionResizeMode(QHeaderView::Fixed);

    connect(m_tabs, &SheetTabStrip::currentChanged, this, &GridView::showSheet);

    m_cover = new BusyOverlay(m_body, BusyOverlay::Look::Cover, QStringLiteral("加载中"));
    m_coverDelay->setSingleShot(true);
    m_coverDelay->setInterval(kCoverDelayMs);
    connect(m_coverDelay, &QTimer::timeout, this, &GridView::updateCover);
}

GridView::~GridView() = default;

int GridView::sheetCount() const
{
    return m_current ? int(m_current->names.size()) : 0;
}

int GridView::currentSheet() const
{
    return m_current ? m_current->current : -1;
}

bool GridView::showsNotice() const
{
    return m_body->currentWidget() == m_notice;
}

void GridView::updateCover()
{
    // The cover shows until something was shown once (later loads keep the grid
    // in view until the new one is ready), and over a sheet slow to convert.
    const bool firstLoad = m_loading && !m_firstLoadDone;
    const bool slowSheet = m_converting && !m_coverDelay->isActive();
    m_cover->setBusy(firstLoad || slowSheet);
}

void GridView::setLoading(bool loading)
{
    m_loading = loading;
    updateCover();
}

void GridView::setConverting(bool converting)
{
    m_converting = converting;
    if (converting)
        m_coverDelay->start();
    else
        m_coverDelay->stop();
    updateCover();
}

void GridView::setBytes(const std::optional<QByteArray>& bytes)
{
    const quint64 generation = ++m_generation;
    if (!bytes) {
        apply(std::make_shared<Loaded>());
        return;
    }
    setLoading(true);
    auto* watcher = new QFutureWatcher<std::shared_ptr<Loaded>>(this);
    connect(watcher, &QFutureWatcher<std::shared_ptr<Loaded>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // newer bytes came meanwhile
        apply(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([data = *bytes]() {
        auto loaded = std::make_shared<Loaded>();
        auto wb = std::make_shared<ooxml::Workbook>();
        QString error;
        if (!wb->load(data, &error))
            return loaded;
        loaded->names = wb->sheetNames();
        loaded->sheets.resize(loaded->names.size());
        loaded->unreadable.resize(loaded->names.size());
        if (!loaded->names.isEmpty()) {
            loaded->sheets[0] = convertSheet(*wb, 0);
            loaded->unreadable[0] = !loaded->sheets[0];
        }
        loaded->workbook = std::move(wb);
        return loaded;
    }));
}

void GridView::apply(const std::shared_ptr<Loaded>& result)
{
    m_current = result;
    // The strip keeps the names only and measures a tab when it comes into view.
    m_tabs->setNames(result->names);
    m_tabs->setVisible(!result->names.isEmpty());
    if (result->names.isEmpty()) {
        showGrid(nullptr);
        setConverting(false);
    } else {
        showSheet(0);
    }
    m_firstLoadDone = true;
    setLoading(false);
    emit loaded();
}

void GridView::showSheet(int index)
{
    if (!m_current || index < 0 || index >= m_current->names.size())
        return;
    m_current->current = index;
    m_tabs->setCurrentIndex(index);
    if (m_current->done(index)) {
        present(index);
        return;
    }
    // The grid in view stays until the sheet is ready; a job already running on
    // this workbook picks the current sheet up when it ends.
    setConverting(true);
    if (!m_current->converting)
        convert(m_current, index);
}

void GridView::convert(const std::shared_ptr<Loaded>& loaded, int index)
{
    loaded->converting = true;
    using Result = std::shared_ptr<const GridSheet>;
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, loaded, index] {
        watcher->deleteLater();
        loaded->converting = false;
        loaded->sheets[index] = watcher->result();
        loaded->unreadable[index] = !loaded->sheets[index];
        if (loaded != m_current)
            return; // another workbook came meanwhile
        const int wanted = loaded->current;
        if (wanted == index)
            present(index);
        else if (!loaded->done(wanted))
            convert(loaded, wanted); // another tab was picked meanwhile
    });
    // The job holds the workbook itself: nothing it touches belongs to the view,
    // so the view never waits for it when it goes.
    watcher->setFuture(QtConcurrent::run(
        [workbook = loaded->workbook, index]() -> Result { return convertSheet(*workbook, index); }));
}

void GridView::present(int index)
{
    const std::shared_ptr<const GridSheet>& sheet = m_current->sheets[index];
    if (m_current->unreadable[index])
        showNotice(kUnreadable);
    else if (sheet && sheet->tooLarge)
        showNotice(kTooLarge);
    else
        showGrid(sheet);
    setConverting(false);
    emit sheetShown(index);
}

void GridView::showNotice(const QString& text)
{
    m_view->clearSpans();
    m_model->setSheet(nullptr);
    m_notice->setText(text);
    m_body->setCurrentWidget(m_notice);
}

void GridView::showGrid(const std::shared_ptr<const GridSheet>& sheet)
{
    m_body->setCurrentWidget(m_view);
    m_view->setUpdatesEnabled(false);
    m_view->clearSpans();
    m_model->setSheet(sheet);
    QHeaderView* rows = m_view->verticalHeader();
    QHeaderView* cols = m_view->horizontalHeader();
    if (sheet) {
        // The most common height becomes the default, so only the others need a
        // section size of their own.
        QHash<int, int> counts;
        for (const GridRow& r : sheet->rows)
            ++counts[qRound(r.height)];
        int common = kDefaultRowHeight;
        int best = sheet->rowLength - int(sheet->rows.size()); // rows without entries: 24
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > best || (it.value() == best && it.key() == kDefaultRowHeight)) {
                best = it.value();
                common = it.key();
            }
        rows->setDefaultSectionSize(qMax(1, common));
        if (common != kDefaultRowHeight)
            for (int r = 0; r < sheet->rowLength; ++r)
                if (!sheet->rows.contains(r))
                    rows->resizeSection(r, kDefaultRowHeight);
        for (auto it = sheet->rows.cbegin(); it != sheet->rows.cend(); ++it)
            if (qRound(it->height) != common)
                rows->resizeSection(it.key(), qMax(1, qRound(it->height)));
        cols->setDefaultSectionSize(kDefaultColumnWidth);
        for (auto it = sheet->columnWidths.cbegin(); it != sheet->columnWidths.cend(); ++it)
            if (qRound(it.value()) != kDefaultColumnWidth)
                cols->resizeSection(it.key(), qMax(kMinColumnWidth, qRound(it.value())));
        // Spans end where the grid ends: the view walks a span's rows and
        // columns when it paints it (the walk is bounded by gridSpanWork).
        for (auto it = sheet->rows.cbegin(); it != sheet->rows.cend(); ++it)
            for (const GridCell& c : it->cells) {
                if (c.mergeRows <= 0 && c.mergeColumns <= 0)
                    continue;
                const int rowSpan = int(qMin<qint64>(qint64(c.mergeRows) + 1, sheet->rowLength - it.key()));
                const int columnSpan = int(
                    qMin<qint64>(qint64(c.mergeColumns) + 1, sheet->columnLength - c.column));
                if (rowSpan > 0 && columnSpan > 0 && (rowSpan > 1 || columnSpan > 1))
                    m_view->setSpan(it.key(), c.column, rowSpan, columnSpan);
            }
    } else {
        rows->setDefaultSectionSize(kDefaultRowHeight);
        cols->setDefaultSectionSize(kDefaultColumnWidth);
    }
    // Wide enough for the last row's number as the header draws it.
    rows->setFixedWidth(qMax(kRowNumberWidth, rows->sizeHint().width()));
    // A workbook shown anew starts at A1: no scroll left from the last one.
    m_view->scrollToTop();
    m_view->horizontalScrollBar()->setValue(0);
    m_view->setUpdatesEnabled(true);
}
