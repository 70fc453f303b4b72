#include "widgets/BusyOverlay.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

BusyOverlay::BusyOverlay(QWidget* parent, Look look, const QString& caption)
    : QWidget(parent)
    , m_look(look)
    , m_caption(caption)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("busyOverlay"));
    if (look == Look::Small)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    else
        setAttribute(Qt::WA_NoSystemBackground);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    // Covers its parent whatever size the parent takes.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    hide();
}

void BusyOverlay::setBusy(bool busy)
{
    m_busy = busy;
    if (busy) {
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        raise();
        show();
        m_timer->start();
    } else {
        m_timer->stop();
        hide();
    }
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void BusyOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The look comes from the palette the shell's style sheet sets.
    const bool cover = m_look == Look::Cover;
    QColor veil = palette().color(QPalette::Base);
    veil.setAlpha(cover ? 200 : 160);
    p.fillRect(rect(), veil);
    const QColor primary = palette().color(QPalette::Highlight);
    QFont f = font();
    if (cover)
        f.setPointSizeF(f.pointSizeF() * 1.2);
    p.setFont(f);
    const int size = cover ? 40 : 24;
    const int gap = cover ? 8 : 6;
    const int textHeight = m_caption.isEmpty() ? 0 : QFontMetrics(f).height() + gap;
    const QRectF ring((width() - size) / 2.0, (height() - size - textHeight) / 2.0, size, size);
    p.setPen(QPen(primary, cover ? 4 : 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -m_angle * 16, 270 * 16);
    if (!m_caption.isEmpty()) {
        p.setPen(primary);
        p.drawText(QRectF(0, ring.bottom() + gap, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                   m_caption);
    }
}
