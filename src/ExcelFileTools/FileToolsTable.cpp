#include "FileToolsTable.h"

#include "widgets/PagedTableView.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One line, cut at the end with "…" where the column is too narrow. The
// delegate paints what elidedLine gives, so what a test reads is what is shown.
class ElidingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QString elidedLine(const QStyleOptionViewItem& option)
    {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget)
                                   .adjusted(margin, 0, -margin, 0);
        QString line = option.text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return option.fontMetrics.elidedText(line, Qt::ElideRight, std::max(0, textRect.width()));
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features &= ~QStyleOptionViewItem::WrapText;
        option->textElideMode = Qt::ElideRight;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text = elidedLine(opt);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // As wide as the column gives, one line high: never widens the table.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(0);
        return size;
    }
};

} // namespace

FileToolsTable::FileToolsTable(const QStringList& headers, QWidget* parent)
    : QWidget(parent)
    , m_headers(headers)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_model = new QStandardItemModel(0, int(headers.size()), this);
    m_model->setHorizontalHeaderLabels(headers);
    m_paged = new PagedTableView(this);
    m_view = m_paged->view();
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setWordWrap(true);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->viewport()->installEventFilter(this);
    layout->addWidget(m_paged, 1);
    m_paged->setPageFill([this](int first, int count) { fillPage(first, count); });
    m_paged->setRowCount(0);
}

bool FileToolsTable::eventFilter(QObject* watched, QEvent* event)
{
    // wrapped lines change with the width
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        m_view->resizeRowsToContents();
    return QWidget::eventFilter(watched, event);
}

void FileToolsTable::setColumnWidget(int column, CellWidget factory)
{
    m_paged->setCellWidget(column, [factory = std::move(factory)](int row) -> QWidget* {
        // Centred in its cell, with a margin to the grid.
        auto* holder = new QWidget;
        auto* centred = new QHBoxLayout(holder);
        centred->setContentsMargins(4, 4, 4, 4);
        centred->setAlignment(Qt::AlignCenter);
        centred->addWidget(factory(row));
        return holder;
    });
}

void FileToolsTable::setFixedColumnWidth(int column, int width)
{
    m_fixedWidths.insert(column, width);
    m_view->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
    m_view->setColumnWidth(column, width);
    // the last section would stretch over the fixed width
    if (column == m_headers.size() - 1)
        m_view->horizontalHeader()->setStretchLastSection(false);
}

void FileToolsTable::setElidedColumn(int column)
{
    if (m_elided.contains(column))
        return;
    m_elided.append(column);
    m_view->setItemDelegateForColumn(column, new ElidingDelegate(m_view));
    m_paged->refresh();
}

QString FileToolsTable::paintedText(int pageRow, int column) const
{
    const QModelIndex index = m_model->index(pageRow, column);
    auto* delegate = dynamic_cast<ElidingDelegate*>(m_view->itemDelegateForColumn(column));
    if (!delegate || !index.isValid())
        return shownText(pageRow, column);
    QStyleOptionViewItem option;
    option.initFrom(m_view->viewport());
    option.widget = m_view;
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = m_view->visualRect(index);
    delegate->initStyleOption(&option, index);
    return ElidingDelegate::elidedLine(option);
}

void FileToolsTable::setRows(int count, CellText text)
{
    m_text = std::move(text);
    // A row removed on page 2 keeps page 2 while it exists.
    m_paged->setRowCount(count, PagedTableView::PageAfterCount::Kept);
}

int FileToolsTable::shownRows() const
{
    return m_model->rowCount();
}

QString FileToolsTable::shownText(int pageRow, int column) const
{
    return m_model->index(pageRow, column).data().toString();
}

QWidget* FileToolsTable::shownWidget(int pageRow, int column) const
{
    return m_view->indexWidget(m_model->index(pageRow, column));
}

void FileToolsTable::fillPage(int first, int shown)
{
    // Chinese text is drawn with a fallback font whose lines are taller than the
    // table font's own metrics say; measure a Chinese sample for multi-line cells.
    const QFontMetrics metrics(m_view->font());
    const int lineHeight = qMax(metrics.lineSpacing(), metrics.boundingRect(QStringLiteral("汉Ag")).height())
        + 2;
    m_model->removeRows(0, m_model->rowCount());
    m_model->setRowCount(shown);
    for (int r = 0; r < shown; ++r) {
        for (int c = 0; c < m_headers.size(); ++c) {
            const QString text = m_text ? m_text(first + r, c) : QString();
            auto* item = new QStandardItem(text);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (m_elided.contains(c))
                item->setToolTip(text);
            if (const auto lines = text.count(QLatin1Char('\n')) + 1; lines > 1)
                item->setSizeHint(QSize(0, int(lines) * lineHeight + 12));
            m_model->setItem(r, c, item);
        }
    }
    for (auto it = m_fixedWidths.constBegin(); it != m_fixedWidths.constEnd(); ++it)
        m_view->setColumnWidth(it.key(), it.value());
    m_view->resizeRowsToContents();
}
