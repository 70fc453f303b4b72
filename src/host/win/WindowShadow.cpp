#include "host/WindowShadow.h"

#include <QWidget>

#include <dwmapi.h>
#include <windows.h>

void applyWindowShadow(QWidget* window)
{
    if (!window)
        return;
    // A one-pixel frame extended into the client area makes the window manager
    // draw its usual shadow around the frameless window.
    const MARGINS margins{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(reinterpret_cast<HWND>(window->winId()), &margins);
}
