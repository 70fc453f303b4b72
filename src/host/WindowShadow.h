#pragma once

class QWidget;

// Gives the frameless window the system drop shadow where the window system
// needs asking (Windows); elsewhere it does nothing. Failures are ignored: the
// window then simply has no shadow.
void applyWindowShadow(QWidget* window);
