#include "ImageViews.h"

#include "widgets/BusyOverlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <QTransform>
#include <QVBoxLayout>

RecordImageView::RecordImageView(QWidget* parent)
    : QWidget(parent)
    , m_spinner(new BusyOverlay(this, BusyOverlay::Look::Small, QStringLiteral("加载中...")))
    , m_hint(new QLabel(QStringLiteral("预览"), this))
{
    setObjectName(QStringLiteral("RecordImageView"));
    setMinimumHeight(60);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_hint->setObjectName(QStringLiteral("PreviewHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->hide();
}

void RecordImageView::setImage(const QImage& image)
{
    m_image = image;
    setCursor(m_image.isNull() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (m_image.isNull())
        m_hint->hide();
    updateGeometry();
    update();
}

void RecordImageView::setLoading(bool loading)
{
    m_spinner->setBusy(loading);
}

bool RecordImageView::isLoading() const
{
    return m_spinner->isBusy();
}

QSize RecordImageView::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

int RecordImageView::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() == 0)
        return 200;
    return qMax(60, static_cast<int>(qint64(m_image.height()) * width / m_image.width()));
}

void RecordImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, m_image);
}

void RecordImageView::enterEvent(QEnterEvent* event)
{
    if (!m_image.isNull()) {
        m_hint->setGeometry(rect());
        m_hint->raise();
        m_hint->show();
    }
    QWidget::enterEvent(event);
}

void RecordImageView::leaveEvent(QEvent* event)
{
    m_hint->hide();
    QWidget::leaveEvent(event);
}

void RecordImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_image.isNull()
        && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

ImageViewerDialog::ImageViewerDialog(const QImage& image, QWidget* parent)
    : QDialog(parent)
    , m_image(image)
    , m_picture(new QLabel)
{
    setObjectName(QStringLiteral("ImageViewer"));
    setWindowTitle(QStringLiteral("预览"));
    auto* layout = new QVBoxLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_picture->setAlignment(Qt::AlignCenter);
    m_scroll->setWidget(m_picture);
    m_scroll->setWidgetResizable(true);
    layout->addWidget(m_scroll, 1);

    auto* row = new QHBoxLayout;
    row->addStretch();
    const auto addButton = [this, row](const QString& text, const QString& name, auto action) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
    };
    addButton(QStringLiteral("放大"), QStringLiteral("ZoomIn"), [this] { zoomBy(1.25); });
    addButton(QStringLiteral("缩小"), QStringLiteral("ZoomOut"), [this] { zoomBy(0.8); });
    addButton(QStringLiteral("向左旋转"), QStringLiteral("RotateLeft"), [this] { rotateBy(-90); });
    addButton(QStringLiteral("向右旋转"), QStringLiteral("RotateRight"), [this] { rotateBy(90); });
    addButton(QStringLiteral("还原"), QStringLiteral("ResetView"), [this] { reset(); });
    row->addStretch();
    layout->addLayout(row);
    // Large, but never larger than the screen it opens on.
    QSize size(900, 700);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    render();
}

double ImageViewerDialog::fittedZoom() const
{
    if (m_image.isNull())
        return 1.0;
    // The room the picture has: the scroll area's inside without scroll bars.
    const QSize room = m_scroll->maximumViewportSize() - QSize(4, 4);
    const QSize picture = m_rotation % 180 == 0 ? m_image.size() : m_image.size().transposed();
    if (picture.isEmpty() || room.isEmpty())
        return 1.0;
    return std::min({1.0, double(room.width()) / picture.width(), double(room.height()) / picture.height()});
}

void ImageViewerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_fitted) {
        // A scan is far larger than the dialog: it opens fitted to it.
        m_fitted = true;
        m_zoom = fittedZoom();
        render();
    }
}

void ImageViewerDialog::zoomBy(double factor)
{
    m_zoom = qBound(0.1, m_zoom * factor, 10.0);
    render();
}

void ImageViewerDialog::rotateBy(int degrees)
{
    m_rotation = ((m_rotation + degrees) % 360 + 360) % 360;
    render();
}

void ImageViewerDialog::reset()
{
    m_rotation = 0;
    m_zoom = fittedZoom();
    render();
}

void ImageViewerDialog::render()
{
    if (m_image.isNull())
        return;
    QTransform t;
    t.rotate(m_rotation);
    t.scale(m_zoom, m_zoom);
    m_picture->setPixmap(QPixmap::fromImage(m_image.transformed(t, Qt::SmoothTransformation)));
}
