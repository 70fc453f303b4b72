#include "PagedTable.h"

#include "common/PastedTableModel.h"
#include "common/TablePager.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

PagedTable::PagedTable(QWidget* parent)
    : QWidget(parent),
      m_model(new PastedTableModel(this)),
      m_view(new QTableView(this)),
      m_pager(new TablePager(this)),
      m_empty(new QLabel(QStringLiteral("暂无数据"), m_view->viewport()))
{
    m_view->setModel(m_model);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setDefaultSectionSize(140);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->viewport()->installEventFilter(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_pager, &TablePager::pageChanged, this, &PagedTable::showPage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pager);
    showPage();
}

void PagedTable::setOwnColumn(const QString& name, CellWidgetFactory factory)
{
    m_factory = std::move(factory);
    m_model->setOwnColumn(name, bool(m_factory));
    showPage();
}

void PagedTable::setTable(const PastedTable* table)
{
    m_model->setTable(table);
    m_pager->setTotal(0);
}

void PagedTable::setShownRows(const QList<int>& rows)
{
    m_model->setShownRows(rows);
    m_pager->setTotal(int(rows.size())); // shows the first page
}

void PagedTable::refresh()
{
    showPage();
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
    const int column = m_model->ownColumnIndex();
    if (column < 0)
        return nullptr;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->tableRow(r) == tableRow)
            return m_view->indexWidget(m_model->index(r, column));
    }
    return nullptr;
}

QStringList PagedTable::columns() const
{
    return m_model->columns();
}

bool PagedTable::showsEmptyText() const
{
    return !m_empty->isHidden();
}

void PagedTable::showPage()
{
    // Resetting the model drops the old page's widgets.
    m_model->setPage(m_pager->first(), m_pager->shownCount());
    const int column = m_model->ownColumnIndex();
    if (m_factory && column >= 0) {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QModelIndex index = m_model->index(r, column);
            m_view->setIndexWidget(index, m_factory(m_model->tableRow(r), m_view->viewport()));
            // A row as tall as its widget needs, so the widget does not run
            // over the grid line below it.
            m_view->resizeRowToContents(r);
        }
    }
    m_empty->setVisible(m_model->rowCount() == 0);
    placeEmptyText();
}

void PagedTable::placeEmptyText()
{
    m_empty->setGeometry(m_view->viewport()->rect());
}

bool PagedTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        placeEmptyText();
    return QWidget::eventFilter(watched, event);
}
