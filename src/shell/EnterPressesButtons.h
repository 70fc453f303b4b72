#pragma once

class QCoreApplication;

// Enter (or the keypad's Enter) presses the focused push or tool button,
// outside dialogs as inside them, as Space does. Installed once per
// application; calling it again changes nothing.
void installEnterPressesButtons(QCoreApplication* app);
