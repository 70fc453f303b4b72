#include "SheetTabStrip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTabPadding = 12; // each side of a tab's name
constexpr int kMinTabWidth = 48;
constexpr int kMaxTabWidth = 240; // long names are elided
constexpr int kButtonWidth = 22;

} // namespace

SheetTabStrip::SheetTabStrip(QWidget* parent)
    : QWidget(parent)
    , m_left(new QToolButton(this))
    , m_right(new QToolButton(this))
{
    setObjectName(QStringLiteral("sheetTabs"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (QToolButton* b : {m_left, m_right}) {
        b->setAutoRaise(true);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_left->setArrowType(Qt::LeftArrow);
    m_right->setArrowType(Qt::RightArrow);
    m_left->setToolTip(QStringLiteral("上一张表"));
    m_right->setToolTip(QStringLiteral("下一张表"));
    connect(m_left, &QToolButton::clicked, this, [this] { scrollBy(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { scrollBy(1); });
    updateButtons();
}

void SheetTabStrip::setNames(const QStringList& names)
{
    m_names = names;
    m_widths.fill(0, names.size());
    m_current = names.isEmpty() ? -1 : 0;
    m_first = 0;
    m_wheelRest = 0;
    updateButtons();
    update();
}

QString SheetTabStrip::tabText(int index) const
{
    return index >= 0 && index < m_names.size() ? m_names[index] : QString();
}

void SheetTabStrip::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_names.size() || index == m_current)
        return;
    m_current = index;
    ensureVisible(index);
    update();
}

int SheetTabStrip::tabWidth(int index) const
{
    int& w = m_widths[index];
    if (w == 0)
        w = std::clamp(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_names[index])))
                           + 2 * kTabPadding,
                       kMinTabWidth, kMaxTabWidth);
    return w;
}

int SheetTabStrip::tabsWidth() const
{
    return qMax(0, width() - 2 * kButtonWidth);
}

int SheetTabStrip::lastFirst() const
{
    // Walks back from the last tab while the tabs still fit: only the tabs at
    // the end are measured.
    const int room = tabsWidth();
    int first = int(m_names.size()) - 1;
    int used = first >= 0 ? tabWidth(first) : 0;
    while (first > 0 && used + tabWidth(first - 1) <= room)
        used += tabWidth(--first);
    return qMax(0, first);
}

void SheetTabStrip::scrollBy(int tabs)
{
    const int first = std::clamp(m_first + tabs, 0, lastFirst());
    if (first == m_first)
        return;
    m_first = first;
    updateButtons();
    update();
}

void SheetTabStrip::ensureVisible(int index)
{
    if (index < 0 || index >= m_names.size())
        return;
    int first = m_first;
    if (index < first) {
        first = index;
    } else {
        // The tab must end inside the room: count back from it.
        const int room = tabsWidth();
        int used = tabWidth(index);
        int start = index;
        while (start > first && used + tabWidth(start - 1) <= room)
            used += tabWidth(--start);
        first = start;
    }
    first = std::clamp(first, 0, lastFirst());
    if (first != m_first) {
        m_first = first;
        updateButtons();
        update();
    }
}

QRect SheetTabStrip::tabRect(int index) const
{
    if (index < m_first || index >= m_names.size())
        return {};
    const int room = tabsWidth();
    int x = 0;
    for (int i = m_first; i < index; ++i) {
        x += tabWidth(i);
        if (x >= room)
            return {};
    }
    return x < room ? QRect(x, 0, tabWidth(index), height()) : QRect();
}

int SheetTabStrip::tabAt(const QPoint& pos) const
{
    const int room = tabsWidth();
    if (pos.y() < 0 || pos.y() >= height() || pos.x() < 0 || pos.x() >= room)
        return -1;
    int x = 0;
    for (int i = m_first; i < m_names.size() && x < room; ++i) {
        x += tabWidth(i);
        if (pos.x() < x)
            return i;
    }
    return -1;
}

QSize SheetTabStrip::sizeHint() const
{
    return {4 * kMinTabWidth + 2 * kButtonWidth, fontMetrics().height() + 12};
}

QSize SheetTabStrip::minimumSizeHint() const
{
    return {2 * kButtonWidth, sizeHint().height()};
}

void SheetTabStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.window());
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);

    const int room = tabsWidth();
    const QFontMetrics fm = fontMetrics();
    p.setClipRect(0, 0, room, height()); // a tab cut at the edge stops at the buttons
    int x = 0;
    for (int i = m_first; i < m_names.size() && x < room; ++i) {
        const int w = tabWidth(i);
        const QRect r(x, 0, w, height());
        if (i == m_current) {
            // The current sheet joins the grid above it: base colour, no top
            // line, and a bar in the highlight colour along the foot.
            p.fillRect(r.adjusted(0, 0, 0, -1), pal.base());
            p.fillRect(QRect(r.left(), r.bottom() - 2, r.width(), 3), pal.highlight());
        }
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(r.right(), r.top() + 4, r.right(), r.bottom() - 4);
        p.setPen(pal.color(i == m_current ? QPalette::Text : QPalette::WindowText));
        const QRect text = r.adjusted(kTabPadding, 0, -kTabPadding, 0);
        // Only names longer than the widest tab are cut; the others were
        // measured to fit.
        p.drawText(text, Qt::AlignCenter,
                   w < kMaxTabWidth ? m_names[i]
                                    : fm.elidedText(m_names[i], Qt::ElideRight, qMax(0, text.width())));
        x += w;
    }
}

void SheetTabStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = tabAt(event->position().toPoint());
    if (index < 0 || index == m_current)
        return;
    m_current = index;
    ensureVisible(index); // a tab cut at the edge slides into full view
    update();
    emit currentChanged(index);
}

void SheetTabStrip::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    m_wheelRest += qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    const int steps = m_wheelRest / 120;
    m_wheelRest -= steps * 120;
    if (steps != 0)
        scrollBy(-steps); // wheel away from the user shows earlier tabs
    event->accept();
}

void SheetTabStrip::resizeEvent(QResizeEvent*)
{
    const int h = height();
    m_left->setGeometry(width() - 2 * kButtonWidth, 0, kButtonWidth, h);
    m_right->setGeometry(width() - kButtonWidth, 0, kButtonWidth, h);
    const int first = std::clamp(m_first, 0, lastFirst());
    if (first != m_first)
        m_first = first;
    updateButtons();
}

void SheetTabStrip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_widths.fill(0); // measured again in the new font
    QWidget::changeEvent(event);
}

void SheetTabStrip::updateButtons()
{
    m_left->setEnabled(m_first > 0);
    m_right->setEnabled(!m_names.isEmpty() && m_first < lastFirst());
}
