#include "host/WindowShadow.h"

void applyWindowShadow(QWidget*)
{
    // X11 and Wayland compositors draw (or omit) the shadow themselves.
}
