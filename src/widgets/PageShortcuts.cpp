#include "PageShortcuts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QShortcut>

QString withShortcutText(const QString& tip, const QKeySequence& keys)
{
    const QString name = keys.toString(QKeySequence::NativeText);
    return tip.isEmpty() ? name : tip + QStringLiteral(" (") + name + QLatin1Char(')');
}

void bindButtonShortcut(QWidget* page, const QKeySequence& keys, QAbstractButton* button, bool namedInTooltip)
{
    auto* shortcut = new QShortcut(keys, page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
    if (namedInTooltip)
        button->setToolTip(
            withShortcutText(button->toolTip().isEmpty() ? button->text() : button->toolTip(), keys));
}

void bindFocusShortcut(QWidget* page, const QKeySequence& keys, QWidget* field)
{
    auto* shortcut = new QShortcut(keys, page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, field, [field] {
        if (!field->isEnabled() || !field->isVisible())
            return;
        field->setFocus(Qt::ShortcutFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
    });
    field->setToolTip(withShortcutText(field->toolTip(), keys));
}
