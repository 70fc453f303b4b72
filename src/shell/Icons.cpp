#include "Icons.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap draw(ShellIcon kind, const QColor& color, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 16.0; // drawn on a 16-unit grid
    p.scale(s, s);
    QPen pen(color, 1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    switch (kind) {
    case ShellIcon::Fold:
    case ShellIcon::Unfold: {
        p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(7, 8), QPointF(14, 8));
        p.drawLine(QPointF(2, 12.5), QPointF(14, 12.5));
        QPainterPath arrow;
        if (kind == ShellIcon::Fold) {
            arrow.moveTo(5, 6);
            arrow.lineTo(2, 8);
            arrow.lineTo(5, 10);
        } else {
            arrow.moveTo(2, 6);
            arrow.lineTo(5, 8);
            arrow.lineTo(2, 10);
        }
        p.drawPath(arrow);
        break;
    }
    case ShellIcon::Minimize:
        p.drawLine(QPointF(3, 8.5), QPointF(13, 8.5));
        break;
    case ShellIcon::Maximize:
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    case ShellIcon::Restore:
        p.drawRect(QRectF(3, 5.5, 7.5, 7.5));
        p.drawLine(QPointF(5.5, 5.5), QPointF(5.5, 3));
        p.drawLine(QPointF(5.5, 3), QPointF(13, 3));
        p.drawLine(QPointF(13, 3), QPointF(13, 10.5));
        p.drawLine(QPointF(13, 10.5), QPointF(10.5, 10.5));
        break;
    case ShellIcon::Close:
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    return pixmap;
}

} // namespace

QIcon shellIcon(ShellIcon kind, const QColor& color)
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(draw(kind, color, size));
    return icon;
}

QPixmap shellPicture(QStringView name, const QSize& size, qreal ratio)
{
    const QString base = QStringLiteral(":/images/") + name.toString();
    const QString dense = base + QStringLiteral("@2x.png");
    QPixmap source;
    if (ratio > 1.0 && QFile::exists(dense))
        source.load(dense);
    if (source.isNull())
        source.load(base + QStringLiteral(".png"));
    if (source.isNull())
        return {};
    QSize target = source.size().scaled(size * ratio, Qt::KeepAspectRatio);
    if (target.width() > source.width() || target.height() > source.height())
        target = source.size();
    QPixmap pixmap = target == source.size()
        ? source
        : source.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
