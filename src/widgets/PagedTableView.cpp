#include "PagedTableView.h"

#include "widgets/TablePager.h"

#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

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

    connect(m_pager, &TablePager::pageChanged, this, [this] {
        updateEmptyText();
        emit pageChanged();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pager);
    updateEmptyText();
}

void PagedTableView::setTotalQuietly(int rows)
{
    {
        const QSignalBlocker quiet(m_pager);
        m_pager->setTotal(rows);
    }
    updateEmptyText();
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

bool PagedTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_view->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}
