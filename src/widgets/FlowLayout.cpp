#include "widgets/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing, Qt::Alignment lineAlignment)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
    , m_lineAlignment(lineAlignment)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int y = area.y();
    int i = 0;
    const int n = static_cast<int>(m_items.size());
    while (i < n) {
        // Collect one line, then place it with the line alignment.
        int lineWidth = 0;
        int lineHeight = 0;
        int end = i;
        while (end < n) {
            const QSize hint = m_items[end]->sizeHint();
            const int next = lineWidth + (end > i ? m_hSpacing : 0) + hint.width();
            if (end > i && next > area.width())
                break;
            lineWidth = next;
            lineHeight = qMax(lineHeight, hint.height());
            ++end;
        }
        int x = area.x();
        if (m_lineAlignment & Qt::AlignHCenter)
            x += qMax(0, (area.width() - lineWidth) / 2);
        else if (m_lineAlignment & Qt::AlignRight)
            x += qMax(0, area.width() - lineWidth);
        for (int k = i; k < end; ++k) {
            const QSize hint = m_items[k]->sizeHint();
            if (!testOnly)
                m_items[k]->setGeometry(QRect(QPoint(x, y + (lineHeight - hint.height()) / 2), hint));
            x += hint.width() + m_hSpacing;
        }
        y += lineHeight + (end < n ? m_vSpacing : 0);
        i = end;
    }
    return y - rect.y() + m.bottom();
}
