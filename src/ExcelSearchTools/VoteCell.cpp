#include "VoteCell.h"

#include "shell/InputContextMenu.h"

#include <QAbstractItemView>
#include <QKeyEvent>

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

namespace {

constexpr int kButton = 32;
constexpr int kBox = 120;
constexpr int kMargin = 4;

} // namespace

VoteDelegate::VoteDelegate(HostServices* host, CountOf count, CountChanged changed, QObject* parent)
    : OwnColumnDelegate(parent)
    , m_host(host)
    , m_count(std::move(count))
    , m_changed(std::move(changed))
{
}

int VoteDelegate::cellWidth()
{
    return kMargin + kButton + kBox + kButton + kMargin;
}

QRect VoteDelegate::minusRect(const QRect& cell, int height)
{
    return QRect(cell.left() + kMargin, cell.center().y() - height / 2, kButton, height);
}

QRect VoteDelegate::boxRect(const QRect& cell, int height)
{
    return QRect(cell.left() + kMargin + kButton, cell.center().y() - height / 2, kBox, height);
}

QRect VoteDelegate::plusRect(const QRect& cell, int height)
{
    return QRect(cell.left() + kMargin + kButton + kBox, cell.center().y() - height / 2, kButton, height);
}

void VoteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    paintBackground(painter, option, index);
    const int height = textBoxHeight();
    paintToolButton(painter, minusRect(option.rect, height), QStringLiteral("−"), option);
    paintTextBox(painter, boxRect(option.rect, height), voteCountText(m_count(tableRow(index))), false,
                 option);
    paintToolButton(painter, plusRect(option.rect, height), QStringLiteral("+"), option);
}

QWidget* VoteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const
{
    const int row = tableRow(index);
    auto* box = new VoteCountBox(m_host, parent);
    box->setCount(m_count(row));
    connect(box, &VoteCountBox::countEdited, box,
            [changed = m_changed, row](const VoteCount& count) { changed(row, count, 0); });
    return box;
}

void VoteDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const
{
    editor->setGeometry(boxRect(option.rect, textBoxHeight()));
}

int VoteDelegate::minimumRowHeight() const
{
    return textBoxHeight() + 4;
}

void VoteDelegate::step(QAbstractItemView* view, const QModelIndex& own, int delta)
{
    const int row = tableRow(own);
    m_changed(row, steppedVoteCount(m_count(row), delta), delta);
    view->update(own);
}

bool VoteDelegate::rowKeyPress(QAbstractItemView* view, const QModelIndex& own, QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    if (text == QStringLiteral("+") || text == QStringLiteral("=")) {
        step(view, own, +1);
        return true;
    }
    if (text == QStringLiteral("-")) {
        step(view, own, -1);
        return true;
    }
    const bool digit = text.size() == 1 && text.at(0).isDigit();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_F2;
    if (!digit && !enter)
        return false;
    auto* box = qobject_cast<VoteCountBox*>(startEditing(view, own));
    if (!box)
        return false;
    box->selectAll();
    if (digit)
        forward(box, event); // the digit replaces the count
    return true;
}

bool VoteDelegate::cellClick(QAbstractItemView* view, const QModelIndex& own, const QRect& cell, QPoint pos)
{
    const int height = textBoxHeight();
    if (minusRect(cell, height).contains(pos)) {
        step(view, own, -1);
        return true;
    }
    if (plusRect(cell, height).contains(pos)) {
        step(view, own, +1);
        return true;
    }
    if (!boxRect(cell, height).contains(pos))
        return false;
    if (auto* box = qobject_cast<VoteCountBox*>(startEditing(view, own))) {
        box->deselect();
        box->end(false); // typing goes after the count
    }
    return true;
}
