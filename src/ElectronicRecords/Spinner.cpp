#include "Spinner.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

Spinner::Spinner(QWidget* parent, const QString& text)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_text(text)
{
    setObjectName(QStringLiteral("Spinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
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

void Spinner::setSpinning(bool spinning)
{
    m_spinning = spinning;
    if (spinning) {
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

bool Spinner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The look comes from the palette the shell's style sheet sets.
    QColor veil = palette().color(QPalette::Base);
    veil.setAlpha(160);
    p.fillRect(rect(), veil);
    const int size = 24;
    const int textHeight = m_text.isEmpty() ? 0 : fontMetrics().height() + 6;
    const QRect arc((width() - size) / 2, (height() - size - textHeight) / 2, size, size);
    QPen pen(palette().color(QPalette::Highlight), 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(arc, -m_angle * 16, 270 * 16);
    if (!m_text.isEmpty()) {
        p.setPen(palette().color(QPalette::Highlight));
        p.drawText(QRect(0, arc.bottom() + 6, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, m_text);
    }
}
