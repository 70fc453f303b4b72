#include "PagedTable.h"

#include "table/PastedTableModel.h"
#include "widgets/OwnColumnDelegate.h"
#include "widgets/PagedTableView.h"
#include "widgets/TablePager.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QSet>
#include <QSignalBlocker>

#include <algorithm>

#include <climits>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The titles over the pasted columns. A title wider than its column ends in
// "…" and keeps its start, instead of being cut on both sides; it is measured
// in bold, as the style sheet draws it. The whole title is the tooltip.
class TitleHeader final : public QHeaderView {
public:
    explicit TitleHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // As the header QTableView makes for itself.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // The label's room inside the section's padding, as the style lays it out.
        option->rect = QRect(0, 0, sectionSize(logicalIndex), height());
        const int room = style()->subElementRect(QStyle::SE_HeaderLabel, option, this).width();
        QFont bold = font();
        bold.setBold(true);
        // elidedText can give a pixel more than it was asked for (its own
        // rounding): it is asked again for less until the text fits.
        const QFontMetrics metrics(bold);
        const QString whole = option->text;
        for (int width = std::max(room, 0); width >= 0; --width) {
            option->text = metrics.elidedText(whole, Qt::ElideRight, width);
            if (metrics.horizontalAdvance(option->text) <= room)
                break;
        }
    }
};

} // namespace

PagedTable::PagedTable(QWidget* parent)
    : QWidget(parent)
    , m_model(new PastedTableModel(this))
    , m_paged(new PagedTableView(this))
    , m_view(m_paged->view())
    , m_pager(m_paged->pager())
{
    m_view->setHorizontalHeader(new TitleHeader(m_view));
    m_view->setModel(m_model);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Long texts end in "…"; the whole text is the cell's tooltip.
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setDefaultSectionSize(140);
    // Cells can be selected and copied (Ctrl+C) as tab-separated text.
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    // Editing starts from the page's keys and clicks (see OwnColumnDelegate).
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);

    m_paged->setPageFill([this](int first, int count) { fillPage(first, count); });
    // After the view's own handling of a reset.
    connect(m_model, &QAbstractItemModel::modelReset, this, &PagedTable::placeOwnColumn);
    connect(m_model, &QAbstractItemModel::modelReset, this, &PagedTable::fitColumns);
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, &PagedTable::fitColumns);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_paged, 1);
    m_paged->refresh();
}

void PagedTable::setOwnColumn(const QString& name, CellWidgetFactory factory)
{
    m_factory = std::move(factory);
    m_model->setOwnColumn(name, bool(m_factory));
    m_paged->refresh();
}

void PagedTable::setOwnColumn(const QString& name, OwnColumnDelegate* delegate)
{
    m_factory = {};
    m_delegate = delegate;
    if (m_delegate) {
        const int rowHeight = std::max(m_view->verticalHeader()->defaultSectionSize(),
                                       m_delegate->minimumRowHeight());
        m_view->verticalHeader()->setDefaultSectionSize(rowHeight);
        connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
            // The row goes back to the height of what is painted.
            for (int r = 0; r < m_model->rowCount(); ++r)
                if (m_view->indexWidget(m_model->index(r, m_model->ownColumnIndex())) == editor)
                    fitRow(m_model->tableRow(r));
        });
    }
    m_model->setOwnColumn(name, bool(m_delegate));
    m_paged->refresh();
}

void PagedTable::releaseDelegate()
{
    if (!m_delegate)
        return;
    disconnect(m_delegate, nullptr, this, nullptr);
    if (m_delegateColumn >= 0)
        m_view->setItemDelegateForColumn(m_delegateColumn, nullptr);
    m_delegateColumn = -1;
    m_delegate = nullptr;
}

void PagedTable::placeOwnColumn()
{
    // The factory's widgets go where the own column is now.
    m_paged->clearCellWidgets();
    if (m_factory && m_model->ownColumnIndex() >= 0)
        m_paged->setCellWidget(m_model->ownColumnIndex(), [this](int row) -> QWidget* {
            return m_factory(m_model->shownRows().value(row, -1), m_view->viewport());
        });
    const int own = m_delegate ? m_model->ownColumnIndex() : -1;
    if (own == m_delegateColumn)
        return;
    if (m_delegateColumn >= 0)
        m_view->setItemDelegateForColumn(m_delegateColumn, nullptr);
    m_delegateColumn = own;
    if (own >= 0)
        m_view->setItemDelegateForColumn(own, m_delegate);
}

void PagedTable::setOwnColumnWidth(int width)
{
    m_ownWidth = width;
    m_fittedTitles.clear();
    fitColumns();
}

void PagedTable::setKeyColumn(const QString& name)
{
    if (name == m_keyColumn)
        return;
    m_keyColumn = name;
    orderColumns();
}

void PagedTable::orderColumns()
{
    QHeaderView* header = m_view->horizontalHeader();
    const QStringList titles = m_model->columns();
    // Back to the pasted order, then the key column and the own column first.
    for (int logical = 0; logical < titles.size(); ++logical)
        if (header->visualIndex(logical) != logical)
            header->moveSection(header->visualIndex(logical), logical);
    const int own = m_model->ownColumnIndex();
    // With the own column beside the key column, no pasted column is
    // stretched over the rest of the table.
    header->setStretchLastSection(own < 0);
    if (own < 0)
        return;
    const int key = int(titles.indexOf(m_keyColumn));
    int next = 0;
    if (key >= 0 && key != own)
        header->moveSection(header->visualIndex(key), next++);
    header->moveSection(header->visualIndex(own), next);
}

void PagedTable::fitColumns()
{
    constexpr int kNarrowest = 80;
    constexpr int kWidest = 240;
    constexpr int kTitleWidest = 120;
    const int own = m_model->ownColumnIndex();
    QHeaderView* header = m_view->horizontalHeader();
    const QStringList titles = m_model->columns();
    // Fitted again once the first rows of new columns are there.
    const bool firstRows = !m_fittedWithRows && m_model->rowCount() > 0;
    if (titles != m_fittedTitles || firstRows) {
        m_fittedTitles = titles;
        m_fittedWithRows = m_model->rowCount() > 0;
        orderColumns();
        // Each column as wide as its texts on the shown page and its title
        // (bold, with the header's padding).
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics titleMetrics(bold);
        const QFontMetrics cellMetrics(m_view->font());
        constexpr int kPadding = 20;
        for (int c = 0; c < titles.size(); ++c) {
            if (c == own)
                continue;
            // A long title gives no more than kTitleWidest; beyond it, it is
            // shortened (whole in its tooltip) rather than widening the values.
            int width = std::min(titleMetrics.horizontalAdvance(titles[c]), kTitleWidest);
            for (int r = 0; r < m_model->rowCount(); ++r)
                width = std::max(
                    width,
                    cellMetrics.horizontalAdvance(m_model->index(r, c).data(Qt::DisplayRole).toString()));
            header->resizeSection(c, std::clamp(width + kPadding, kNarrowest, kWidest));
        }
    }
    if (own >= 0 && header->sectionSize(own) < m_ownWidth)
        header->resizeSection(own, m_ownWidth);
}

void PagedTable::setTable(const PastedTable* table)
{
    m_model->setTable(table);
    m_paged->setRowCount(0);
}

void PagedTable::setShownRows(const QList<int>& rows)
{
    // The first page, built once: the rows and the page go to the model in
    // one reset.
    m_newRows = rows;
    m_paged->setRowCount(int(rows.size()));
}

void PagedTable::refresh()
{
    m_paged->refresh();
}

QList<int> PagedTable::shownRows() const
{
    return m_model->shownRows();
}

QList<int> PagedTable::pageRows() const
{
    QList<int> rows;
    for (int r = 0; r < m_model->rowCount(); ++r)
        rows.append(m_model->tableRow(r));
    return rows;
}

QWidget* PagedTable::cellWidget(int tableRow) const
{
    const QModelIndex index = ownIndex(tableRow);
    return index.isValid() ? m_view->indexWidget(index) : nullptr;
}

QModelIndex PagedTable::ownIndex(int tableRow) const
{
    const int column = m_model->ownColumnIndex();
    if (column < 0)
        return {};
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->tableRow(r) == tableRow)
            return m_model->index(r, column);
    }
    return {};
}

QRect PagedTable::cellRect(int tableRow) const
{
    const QModelIndex index = ownIndex(tableRow);
    return index.isValid() ? m_view->visualRect(index) : QRect();
}

QString PagedTable::cellText(int tableRow) const
{
    const QModelIndex index = ownIndex(tableRow);
    return index.isValid() && m_delegate ? m_delegate->cellText(index) : QString();
}

void PagedTable::updateRow(int tableRow)
{
    const QModelIndex index = ownIndex(tableRow);
    if (index.isValid())
        m_view->update(index);
}

void PagedTable::fitRow(int tableRow)
{
    const QModelIndex index = ownIndex(tableRow);
    if (!index.isValid())
        return;
    if (!m_delegate) {
        m_view->resizeRowToContents(index.row());
        return;
    }
    const int height = std::max(m_view->verticalHeader()->defaultSectionSize(),
                                m_delegate->rowHeight(tableRow, m_view->columnWidth(index.column())));
    if (m_view->rowHeight(index.row()) != height)
        m_view->setRowHeight(index.row(), height);
}

QStringList PagedTable::columns() const
{
    return m_model->columns();
}

bool PagedTable::showsEmptyText() const
{
    return m_paged->showsEmptyText();
}

void PagedTable::fillPage(int first, int count)
{
    // Resetting the model drops the old page's widgets.
    if (m_newRows) {
        m_model->setShownRows(*m_newRows, count);
        m_newRows.reset();
    } else {
        m_model->setPage(first, count);
    }
    const int column = m_model->ownColumnIndex();
    if (m_delegate && column >= 0) {
        // Only rows taller than the rest (a note of several lines) are sized.
        const int width = m_view->columnWidth(column);
        const int standard = m_view->verticalHeader()->defaultSectionSize();
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const int height = m_delegate->rowHeight(m_model->tableRow(r), width);
            if (height > standard)
                m_view->setRowHeight(r, height);
        }
    }
}

void PagedTable::setClipboardWriter(std::function<void(const QString&)> writer)
{
    m_clipboardWriter = std::move(writer);
}

QString PagedTable::selectedText() const
{
    QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return QString();
    int top = INT_MAX, bottom = -1;
    QSet<QPair<int, int>> cells;
    QSet<int> columnSet;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        columnSet.insert(index.column());
        cells.insert({index.row(), index.column()});
    }
    // The columns as they stand on screen (the key and own columns first).
    QList<int> columns(columnSet.cbegin(), columnSet.cend());
    const QHeaderView* header = m_view->horizontalHeader();
    std::sort(columns.begin(), columns.end(),
              [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
    // As a spreadsheet copies a block: one line per row, cells split by tabs;
    // a cell holding a tab, a line break or a leading quote is quoted.
    QString text;
    for (int r = top; r <= bottom; ++r) {
        QStringList line;
        for (int c : std::as_const(columns)) {
            QString cell;
            if (cells.contains({r, c})) {
                const QModelIndex index = m_model->index(r, c);
                if (m_delegate && c == m_model->ownColumnIndex())
                    cell = m_delegate->cellText(index);
                if (cell.isEmpty())
                    cell = m_model->copyText(index);
            }
            if (cell.contains(QLatin1Char('\t')) || cell.contains(QLatin1Char('\n'))
                || cell.contains(QLatin1Char('\r')) || cell.startsWith(QLatin1Char('"')))
                cell = QLatin1Char('"') + cell.replace(QStringLiteral("\""), QStringLiteral("\"\""))
                    + QLatin1Char('"');
            line.append(cell);
        }
        text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

bool PagedTable::rowKey(QKeyEvent* event)
{
    switch (event->key()) {
    // The paged table turns pages and moves; the view moves and Tab leaves.
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    const QModelIndex current = m_view->currentIndex();
    if (!m_delegate || !current.isValid() || m_model->ownColumnIndex() < 0)
        return false;
    const QModelIndex own = m_model->index(current.row(), m_model->ownColumnIndex());
    return m_delegate->rowKeyPress(m_view, own, event);
}

bool PagedTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            const QString text = selectedText();
            if (!text.isEmpty() && m_clipboardWriter)
                m_clipboardWriter(text);
            return true;
        }
        // Keys reach the view only while no editor of it has the focus.
        if (rowKey(key))
            return true;
    }
    if (watched == m_view && event->type() == QEvent::InputMethod && m_delegate) {
        const QModelIndex current = m_view->currentIndex();
        if (current.isValid() && m_model->ownColumnIndex() >= 0
            && m_delegate->rowInputMethod(m_view, m_model->index(current.row(), m_model->ownColumnIndex()),
                                          static_cast<QInputMethodEvent*>(event)))
            return true;
    }
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease && m_delegate) {
        // After the view's own handling (the row is current by now).
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = m_view->indexAt(pos);
        if (mouse->button() == Qt::LeftButton && index.isValid()
            && index.column() == m_model->ownColumnIndex() && !m_view->indexWidget(index)) {
            m_view->viewport()->removeEventFilter(this);
            QApplication::sendEvent(m_view->viewport(), event);
            m_view->viewport()->installEventFilter(this);
            m_delegate->cellClick(m_view, index, m_view->visualRect(index), pos);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
