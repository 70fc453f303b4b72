#include "WindowWideHandlers.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

WindowWideHandlers::WindowWideHandlers()
{
    qApp->installEventFilter(this);
}

WindowWideHandlers::~WindowWideHandlers()
{
    qApp->removeEventFilter(this);
}

bool WindowWideHandlers::isSwallowedKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_F5)
        return true;
    return key == Qt::Key_R && modifiers.testFlag(Qt::ControlModifier);
}

namespace {

// Text boxes with the shared menu ask for it through CustomContextMenu; for
// scroll areas the event arrives on their viewport.
bool wantsOwnMenu(QWidget* widget)
{
    if (widget->contextMenuPolicy() == Qt::CustomContextMenu)
        return true;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()))
        return area->viewport() == widget && area->contextMenuPolicy() == Qt::CustomContextMenu;
    return false;
}

} // namespace

bool WindowWideHandlers::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ContextMenu:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && !wantsOwnMenu(widget))
            return true;
        break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isSwallowedKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
