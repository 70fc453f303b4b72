#include "StartPages.h"
#include "ButtonLook.h"
#include "Icons.h"

#include <QLabel>
#include <QLayout>

#include <algorithm>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

WelcomePage::WelcomePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WelcomePage"));
    const qreal ratio = devicePixelRatioF();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);

    auto* logo = new QLabel(this);
    logo->setPixmap(shellPicture(u"logo", QSize(128, 128), ratio));
    logo->setAlignment(Qt::AlignCenter);
    auto* heading = centredText(QStringLiteral("Orvane"), this);
    heading->setObjectName(QStringLiteral("WelcomeHeading"));
    auto* version = centredText(QStringLiteral("版本 " ORVANE_VERSION), this);
    version->setObjectName(QStringLiteral("WelcomeVersion"));
    auto* first = centredText(QStringLiteral("一款专注于提升工作效率的自动化工具合集"), this);
    // Word joiners (U+2060) keep "联系我们" on one line, so a wrap never leaves
    // "们" alone on the last line.
    auto* second = centredText(
        QStringLiteral(
            "目前还在持续开发中，如果你有什么好的建议和相关自动化的需求，也欢迎联\u2060系\u2060我\u2060们"),
        this);
    auto* picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    // Drawn for the width there is (see resizeEvent): a fixed 480-pixel picture
    // would make the page wider than the window at the smallest size.
    picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_picture = picture;

    layout->addWidget(logo);
    layout->addWidget(heading);
    layout->addWidget(version);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(picture);
    layout->addStretch(1);
}

void WelcomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QMargins margins = layout()->contentsMargins();
    const int room = std::max(120, width() - margins.left() - margins.right());
    const int pictureWidth = std::min(480, room);
    if (pictureWidth != m_pictureWidth) {
        m_pictureWidth = pictureWidth;
        m_picture->setPixmap(
            shellPicture(u"welcome", QSize(pictureWidth, 260 * pictureWidth / 480), devicePixelRatioF()));
        m_picture->setFixedHeight(m_picture->pixmap().deviceIndependentSize().toSize().height());
    }
}

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PlaceholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("PageTitle"));
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A page of the menu that this version does not have yet says so, rather
    // than showing an empty page that looks broken.
    auto* note = new QLabel(QStringLiteral("此功能尚未完成，敬请期待。"), this);
    note->setObjectName(QStringLiteral("tip"));
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addStretch(1);
}

ErrorPage::ErrorPage(QWidget* parent)
    : QWidget(parent)
    , m_code(new QLabel(this))
    , m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("ErrorPage"));
    m_code->setObjectName(QStringLiteral("ErrorCode"));
    m_title->setObjectName(QStringLiteral("ErrorTitle"));
    m_code->setAlignment(Qt::AlignCenter);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    auto* back = new QPushButton(QStringLiteral("回到首页"), this);
    back->setObjectName(QStringLiteral("BackHomeButton"));
    markPrimary(back);
    connect(back, &QPushButton::clicked, this, &ErrorPage::backHomeRequested);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_code);
    layout->addWidget(m_title);
    layout->addSpacing(16);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void ErrorPage::setError(int statusCode, const QString& message)
{
    m_code->setText(QString::number(statusCode));
    m_title->setText(statusCode == 404 ? QStringLiteral("Page not found") : message);
}
