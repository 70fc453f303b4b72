#include "PagedTableView.h"

#include "widgets/TablePager.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

PagedTableView::PagedTableView(QWidget* parent)
    : QWidget(parent)
    , m_view(new QTableView(this))
    , m_pager(new TablePager(this))
    , m_empty(new QLabel(QStringLiteral("暂无数据"), m_view->viewport()))
{
    // One name, so the style sheet gives it the same grey on every page.
    m_empty->setObjectName(QStringLiteral("EmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
    // Tab leaves the table; the arrow keys move inside it, as in a spreadsheet.
    m_view->setTabKeyNavigation(false);

    connect(m_pager, &TablePager::pageChanged, this, &PagedTableView::drawPage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pager);
    updateEmptyText();
}

void PagedTableView::setPageFill(PageFill fill)
{
    m_fill = std::move(fill);
}

void PagedTableView::setCellWidget(int column, CellWidget factory)
{
    if (factory)
        m_cellWidgets.insert(column, std::move(factory));
    else
        m_cellWidgets.remove(column);
}

void PagedTableView::clearCellWidgets()
{
    m_cellWidgets.clear();
}

void PagedTableView::setRowCount(int rows, PageAfterCount page)
{
    const int keep = page == PageAfterCount::Kept ? m_pager->page() : 0;
    {
        const QSignalBlocker quiet(m_pager);
        m_pager->setTotal(rows);
        m_pager->setPage(keep);
    }
    drawPage();
}

void PagedTableView::refresh()
{
    drawPage();
}

void PagedTableView::drawPage()
{
    updateEmptyText();
    const int first = m_pager->first();
    const int count = m_pager->shownCount();
    if (m_fill)
        m_fill(first, count);
    QAbstractItemModel* model = m_view->model();
    if (!model || m_cellWidgets.isEmpty())
        return;
    // The model was filled again, so the old page's widgets are gone.
    for (int r = 0; r < std::min(count, model->rowCount()); ++r) {
        bool placed = false;
        for (auto it = m_cellWidgets.constBegin(); it != m_cellWidgets.constEnd(); ++it) {
            if (it.key() < 0 || it.key() >= model->columnCount())
                continue;
            if (QWidget* widget = it.value()(first + r)) {
                m_view->setIndexWidget(model->index(r, it.key()), widget);
                placed = true;
            }
        }
        // A row as tall as its widgets need, so that none runs over the grid
        // line below it.
        if (placed)
            m_view->resizeRowToContents(r);
    }
}

int PagedTableView::rowCount() const
{
    return m_pager->total();
}

int PagedTableView::page() const
{
    return m_pager->page();
}

int PagedTableView::pageCount() const
{
    return m_pager->pageCount();
}

int PagedTableView::pageSize() const
{
    return m_pager->pageSize();
}

int PagedTableView::first() const
{
    return m_pager->first();
}

int PagedTableView::shownCount() const
{
    return m_pager->shownCount();
}

void PagedTableView::setPage(int page)
{
    m_pager->setPage(page);
}

void PagedTableView::setPageSize(int size)
{
    m_pager->setPageSize(size);
}

bool PagedTableView::sizeChooserShown() const
{
    return m_pager->sizeChooserVisible();
}

bool PagedTableView::showsEmptyText() const
{
    return !m_empty->isHidden();
}

void PagedTableView::updateEmptyText()
{
    m_empty->setVisible(m_pager->total() == 0);
    m_empty->setGeometry(m_view->viewport()->rect());
}

void PagedTableView::turnPage(bool down)
{
    QAbstractItemModel* model = m_view->model();
    const int column = std::max(m_view->currentIndex().column(), 0);
    const int page = m_pager->page() + (down ? 1 : -1);
    if (page >= 0 && page < m_pager->pageCount()) {
        m_pager->setPage(page);
        if (model && model->rowCount() > 0)
            m_view->setCurrentIndex(model->index(down ? 0 : model->rowCount() - 1, column));
    } else if (model && model->rowCount() > 0) {
        // No page further: to the first or last row of this one.
        m_view->setCurrentIndex(model->index(down ? model->rowCount() - 1 : 0, column));
    }
}

bool PagedTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_view->viewport()->rect());
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        // Keys reach the view only while no editor of it has the focus.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            turnPage(key == Qt::Key_PageDown);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
