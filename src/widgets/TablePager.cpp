#include "TablePager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

TablePager::TablePager(QWidget* parent)
    : QWidget(parent)
    , m_totalLabel(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_pageLabel(new QLabel(this))
    , m_next(new QToolButton(this))
    , m_sizeBox(new QComboBox(this))
{
    m_previous->setText(QStringLiteral("‹"));
    m_previous->setToolTip(QStringLiteral("上一页"));
    m_next->setText(QStringLiteral("›"));
    m_next->setToolTip(QStringLiteral("下一页"));
    connect(m_previous, &QToolButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { setPage(m_page + 1); });
    connect(m_sizeBox, &QComboBox::activated, this,
            [this](int index) { setPageSize(m_sizeBox->itemData(index).toInt()); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addStretch(1);
    layout->addWidget(m_totalLabel);
    layout->addWidget(m_previous);
    layout->addWidget(m_pageLabel);
    layout->addWidget(m_next);
    layout->addWidget(m_sizeBox);
    setPageSizes(m_sizes, 10);
}

void TablePager::setPageSizes(const QList<int>& sizes, int initial)
{
    if (sizes.isEmpty())
        return;
    m_sizes = sizes;
    m_sizeBox->clear();
    for (int size : sizes)
        m_sizeBox->addItem(QStringLiteral("%1 条/页").arg(size), size);
    m_pageSize = sizes.contains(initial) ? initial : sizes.first();
    m_page = 0;
    update();
}

void TablePager::setSizeChooserThreshold(int rows)
{
    m_threshold = rows;
    update();
}

void TablePager::setTotal(int rows)
{
    m_total = std::max(0, rows);
    m_page = 0;
    update();
    emit pageChanged();
}

void TablePager::setPageSize(int size)
{
    // Only the sizes the chooser offers.
    if (size == m_pageSize || !m_sizes.contains(size))
        return;
    // Keep the first row of the page in view.
    const int firstRow = first();
    m_pageSize = size;
    m_page = firstRow / size;
    update();
    emit pageChanged();
}

void TablePager::setPage(int page)
{
    page = std::clamp(page, 0, pageCount() - 1);
    if (page == m_page)
        return;
    m_page = page;
    update();
    emit pageChanged();
}

int TablePager::pageCount() const
{
    return std::max(1, (m_total + m_pageSize - 1) / m_pageSize);
}

int TablePager::shownCount() const
{
    return std::clamp(m_total - first(), 0, m_pageSize);
}

bool TablePager::sizeChooserVisible() const
{
    return m_total > m_threshold;
}

void TablePager::update()
{
    m_totalLabel->setText(QStringLiteral("共 %1 条").arg(m_total));
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_page + 1).arg(pageCount()));
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
    m_sizeBox->setCurrentIndex(m_sizeBox->findData(m_pageSize));
    m_sizeBox->setVisible(sizeChooserVisible());
}
