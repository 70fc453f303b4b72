#include "NoteBox.h"

#include "shell/InputContextMenu.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTextDocument>

#include <cmath>

NoteBox::NoteBox(const QString& text, HostServices* host, QWidget* parent)
    : QTextEdit(parent)
    , m_last(text)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setPlainText(text);
    installInputContextMenu(this, host);
    connect(this, &QTextEdit::textChanged, this, [this] {
        const QString now = toPlainText();
        if (now != m_last) {
            m_last = now;
            emit noteEdited(now);
        }
        checkHeight();
    });
}

int NoteBox::contentHeight() const
{
    const int frame = 2 * frameWidth();
    const QMargins margins = contentsMargins();
    return int(std::ceil(document()->size().height())) + frame + margins.top() + margins.bottom();
}

QSize NoteBox::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), contentHeight()};
}

QSize NoteBox::minimumSizeHint() const
{
    return {QTextEdit::minimumSizeHint().width(), contentHeight()};
}

void NoteBox::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the text anew.
    checkHeight();
}

void NoteBox::checkHeight()
{
    const int height = contentHeight();
    if (height == m_lastHeight)
        return;
    m_lastHeight = height;
    updateGeometry();
    emit heightChanged();
}

namespace {

constexpr int kCellMargin = 2;

} // namespace

NoteDelegate::NoteDelegate(HostServices* host, NoteOf note, NoteEdited edited, QObject* parent)
    : OwnColumnDelegate(parent)
    , m_host(host)
    , m_note(std::move(note))
    , m_edited(std::move(edited))
{
}

void NoteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    paintBackground(painter, option, index);
    const QRect box = option.rect.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
    paintTextBox(painter, box, m_note(tableRow(index)), true, option);
}

int NoteDelegate::minimumRowHeight() const
{
    return textBoxHeight() + 2 * kCellMargin;
}

int NoteDelegate::rowHeight(int tableRow, int width) const
{
    const QString note = m_note(tableRow);
    if (note.isEmpty())
        return 0;
    const QRect box(0, 0, width - 2 * kCellMargin, textBoxHeight());
    const QRect inside = textBoxContents(box);
    const QFontMetrics metrics(textBoxFont());
    const int text = metrics
                         .boundingRect(QRect(0, 0, std::max(inside.width(), 1), 1 << 20),
                                       Qt::AlignLeft | Qt::TextWordWrap, note)
                         .height();
    return std::max(text, metrics.height()) + (box.height() - inside.height()) + 2 * kCellMargin;
}

QWidget* NoteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const
{
    const int row = tableRow(index);
    auto* box = new NoteBox(m_note(row), m_host, parent);
    connect(box, &NoteBox::noteEdited, box,
            [edited = m_edited, row](const QString& text) { edited(row, text); });
    // The row grows and shrinks with the lines typed.
    const QPersistentModelIndex cell(index);
    connect(box, &NoteBox::heightChanged, box, [box, cell, this] {
        auto* table = qobject_cast<QTableView*>(viewOf(box));
        if (!table || !cell.isValid())
            return;
        const int height = std::max(box->sizeHint().height() + 2 * kCellMargin, minimumRowHeight());
        table->setRowHeight(cell.row(), std::max(height, table->verticalHeader()->defaultSectionSize()));
        box->setGeometry(
            table->visualRect(cell).adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin));
    });
    return box;
}

void NoteDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const
{
    editor->setGeometry(option.rect.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin));
}

NoteBox* NoteDelegate::edit(QAbstractItemView* view, const QModelIndex& own) const
{
    auto* box = qobject_cast<NoteBox*>(startEditing(view, own));
    if (box)
        box->moveCursor(QTextCursor::End);
    return box;
}

bool NoteDelegate::rowKeyPress(QAbstractItemView* view, const QModelIndex& own, QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2)
        return edit(view, own) != nullptr;
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    NoteBox* box = edit(view, own);
    forward(box, event); // the typed character goes after the note
    return box != nullptr;
}

bool NoteDelegate::rowInputMethod(QAbstractItemView* view, const QModelIndex& own, QInputMethodEvent* event)
{
    if (event->commitString().isEmpty() && event->preeditString().isEmpty())
        return false;
    NoteBox* box = edit(view, own);
    forward(box, event);
    return box != nullptr;
}

bool NoteDelegate::cellClick(QAbstractItemView* view, const QModelIndex& own, const QRect&, QPoint)
{
    return edit(view, own) != nullptr;
}
