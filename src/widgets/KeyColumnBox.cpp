#include "KeyColumnBox.h"

#include "shell/InputContextMenu.h"
#include "table/PastedTable.h"

#include <QFocusEvent>

KeyColumnBox::KeyColumnBox(HostServices* host, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("查找项"));
    installInputContextMenu(this, host);
}

QString KeyColumnBox::keyColumn() const
{
    return text().isEmpty() ? DefaultKeyColumn : text();
}

void KeyColumnBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The box's own right-click menu takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        emit keyColumnCommitted(keyColumn());
}
