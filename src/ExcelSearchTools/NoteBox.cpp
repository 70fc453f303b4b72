#include "NoteBox.h"

#include "shell/InputContextMenu.h"

#include <QScrollBar>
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
