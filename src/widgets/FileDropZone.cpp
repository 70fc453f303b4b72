#include "FileDropZone.h"

#include "host/HostServices.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A file outline with a folded corner; a grid inside for a workbook, lines of
// text for a document. Drawn in the palette's own colours so the style sheet
// decides the look.
QPixmap drawIcon(FileDropZone::Icon icon, const QColor& ink, qreal dpr)
{
    const int size = 48;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 2));
    QPainterPath outline;
    outline.moveTo(10, 4);
    outline.lineTo(30, 4);
    outline.lineTo(40, 14);
    outline.lineTo(40, 44);
    outline.lineTo(10, 44);
    outline.closeSubpath();
    p.drawPath(outline);
    p.drawPolyline(QPolygonF({QPointF(30, 4), QPointF(30, 14), QPointF(40, 14)}));
    p.setPen(QPen(ink, 1.5));
    if (icon == FileDropZone::Icon::Spreadsheet) {
        p.drawRect(QRectF(15, 20, 20, 18));
        p.drawLine(QPointF(15, 26), QPointF(35, 26));
        p.drawLine(QPointF(15, 32), QPointF(35, 32));
        p.drawLine(QPointF(22, 20), QPointF(22, 38));
    } else {
        for (int y = 20; y <= 38; y += 6)
            p.drawLine(QPointF(15, y), QPointF(y == 38 ? 28 : 35, y));
    }
    return pixmap;
}

QStringList localFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

FileDropZone::FileDropZone(HostServices* host, const Options& options, QWidget* parent)
    : QFrame(parent)
    , m_host(host)
    , m_options(options)
{
    setObjectName(QStringLiteral("fileDropZone"));
    setFrameShape(QFrame::StyledPanel);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(140);
    setAccessibleName(options.caption);

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    auto* caption = new QLabel(options.caption, this);
    caption->setObjectName(QStringLiteral("fileDropZoneCaption"));
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_iconLabel);
    layout->addWidget(caption);
    m_iconLabel->setPixmap(
        drawIcon(m_options.icon, palette().color(QPalette::Highlight), devicePixelRatioF()));
}

QStringList FileDropZone::takeDropped(const QStringList& paths, const QString& extension, bool multiple)
{
    QStringList taken;
    for (const QString& path : paths) {
        if (!path.endsWith(extension, Qt::CaseInsensitive))
            continue;
        taken.append(path);
        if (!multiple)
            break;
    }
    return taken;
}

void FileDropZone::openChooser()
{
    if (!isEnabled() || !m_host)
        return;
    OpenDialogOptions dialog;
    QString bare = m_options.extension;
    if (bare.startsWith(QLatin1Char('.')))
        bare.remove(0, 1);
    dialog.filters = {FileFilter{bare, {bare}}};
    dialog.multiple = m_options.multiple;
    QStringList chosen = m_host->openDialog(dialog);
    if (!m_options.multiple && chosen.size() > 1)
        chosen = chosen.mid(0, 1);
    deliver(chosen);
}

void FileDropZone::deliver(const QStringList& batch)
{
    if (batch.isEmpty())
        return;
    if (m_fileHandler) {
        for (const QString& file : batch)
            m_fileHandler(file, batch);
    }
    emit batchTaken(batch);
}

void FileDropZone::mousePressEvent(QMouseEvent* event)
{
    // Taken here so the release comes back to the zone, which opens the chooser.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void FileDropZone::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        openChooser();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void FileDropZone::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        openChooser();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void FileDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (isEnabled() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileDropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (isEnabled() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileDropZone::dropEvent(QDropEvent* event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    deliver(takeDropped(localFiles(event->mimeData()), m_options.extension, m_options.multiple));
}

void FileDropZone::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}
