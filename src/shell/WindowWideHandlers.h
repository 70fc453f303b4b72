#pragma once

#include <QObject>

// Installed on the application once the UI is up: no built-in context menu
// anywhere except the text boxes' own menu, and F5 / Ctrl+R do nothing.
class WindowWideHandlers final : public QObject {
    Q_OBJECT
public:
    WindowWideHandlers();
    ~WindowWideHandlers() override;

    static bool isSwallowedKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
