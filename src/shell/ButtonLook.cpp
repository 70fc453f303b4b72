#include "ButtonLook.h"

#include <QAbstractButton>
#include <QStyle>

namespace {

void setLook(QAbstractButton* button, const char* name)
{
    button->setProperty(name, true);
    // A property set after the style sheet was applied needs a new polish.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace

void markPrimary(QAbstractButton* button)
{
    setLook(button, "primary");
}

void markDanger(QAbstractButton* button)
{
    setLook(button, "danger");
}
