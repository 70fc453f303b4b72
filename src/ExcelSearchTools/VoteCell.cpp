#include "VoteCell.h"

#include "shell/InputContextMenu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

VoteCountBox::VoteCountBox(HostServices* host, QWidget* parent)
    : QLineEdit(parent)
{
    setFixedWidth(120);
    installInputContextMenu(this, host);
    connect(this, &QLineEdit::textEdited, this, &VoteCountBox::takeText);
}

void VoteCountBox::setCount(const VoteCount& count)
{
    m_count = count;
    setText(voteCountText(count));
}

void VoteCountBox::takeText(const QString& text)
{
    if (text.isEmpty()) {
        m_count.reset();
        emit countEdited(m_count);
        return;
    }
    if (const std::optional<double> typed = typedVoteCount(text)) {
        m_count = *typed;
        emit countEdited(m_count);
    }
}

void VoteCountBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        setCount(steppedVoteCount(m_count, event->key() == Qt::Key_Up ? 1 : -1));
        emit countEdited(m_count);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void VoteCountBox::focusOutEvent(QFocusEvent* event)
{
    // Text that was no number (or a number written another way) gives way to
    // the count it left.
    setText(voteCountText(m_count));
    QLineEdit::focusOutEvent(event);
}

VoteCell::VoteCell(const VoteCount& count, HostServices* host, QWidget* parent)
    : QWidget(parent)
    , m_minus(new QToolButton(this))
    , m_box(new VoteCountBox(host, this))
    , m_plus(new QToolButton(this))
{
    m_minus->setText(QStringLiteral("−"));
    m_minus->setToolTip(QStringLiteral("减一票"));
    m_plus->setText(QStringLiteral("+"));
    m_plus->setToolTip(QStringLiteral("加一票"));
    for (QToolButton* button : {m_minus, m_plus}) {
        button->setFixedWidth(32);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_box->setCount(count);
    setFocusProxy(m_box);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_minus);
    layout->addWidget(m_box);
    layout->addWidget(m_plus);
    layout->addStretch(1);

    connect(m_minus, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_box, &VoteCountBox::countEdited, this,
            [this](const VoteCount& count) { emit countChanged(count, 0); });
}

void VoteCell::step(int delta)
{
    m_box->setCount(steppedVoteCount(m_box->count(), delta));
    emit countChanged(m_box->count(), delta);
}
