#include "WorkbookGridDialog.h"

#include "GridView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kMargin = 40;
}

WorkbookGridDialog::WorkbookGridDialog(QWidget* window)
    : QWidget(window)
    , m_panel(new QWidget(this))
    , m_grid(new GridView(m_panel))
    , m_close(new QToolButton(m_panel))
{
    setObjectName(QStringLiteral("workbookPreview"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(QStringLiteral("workbookPreviewPanel"));
    m_panel->setAutoFillBackground(true);
    QPalette pal = m_panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_panel->setPalette(pal);

    auto* title = new QLabel(QStringLiteral("表格预览"), m_panel);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    title->setFont(f);
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, &WorkbookGridDialog::close);

    auto* head = new QHBoxLayout;
    head->addWidget(title);
    head->addStretch(1);
    head->addWidget(m_close);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->addLayout(head);
    layout->addWidget(m_grid, 1);

    window->installEventFilter(this);
    hide();
}

void WorkbookGridDialog::place()
{
    setGeometry(parentWidget()->rect());
    m_panel->setGeometry(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

void WorkbookGridDialog::open(const std::optional<QByteArray>& bytes)
{
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    m_grid->setBytes(bytes);
}

void WorkbookGridDialog::setBytes(const std::optional<QByteArray>& bytes)
{
    if (isVisible())
        m_grid->setBytes(bytes);
}

void WorkbookGridDialog::close()
{
    if (!isVisible())
        return;
    hide();
    emit closed();
}

bool WorkbookGridDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void WorkbookGridDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 115));
}

void WorkbookGridDialog::mousePressEvent(QMouseEvent* event)
{
    // A click on the mask, outside the panel, closes the preview.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        close();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WorkbookGridDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
