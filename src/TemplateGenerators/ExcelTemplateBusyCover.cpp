#include "ExcelTemplateBusyCover.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

BusyCover::BusyCover(QWidget* parent, const QString& caption)
    : QWidget(parent)
    , m_caption(caption)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("busyCover"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    parent->installEventFilter(this);
    hide();
}

void BusyCover::setBusy(bool busy)
{
    if (busy) {
        setGeometry(parentWidget()->rect());
        raise();
        show();
        m_timer->start();
    } else {
        m_timer->stop();
        hide();
    }
}

bool BusyCover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void BusyCover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(255, 255, 255, 200));
    const QColor primary(QStringLiteral("#11b4a0"));
    const int size = 40;
    const QRectF ring((width() - size) / 2.0, height() / 2.0 - size, size, size);
    p.setPen(QPen(primary, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -m_angle * 16, 270 * 16);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    p.setFont(f);
    p.setPen(primary);
    p.drawText(QRectF(0, ring.bottom() + 8, width(), 30), Qt::AlignHCenter | Qt::AlignTop, m_caption);
}
