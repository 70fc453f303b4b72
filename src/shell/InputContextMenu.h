#pragma once

#include <QString>

#include <optional>

class HostServices;
class QWidget;

// Which items of the text-box menu are enabled: 剪切, 复制, 粘贴, 删除, 撤销.
struct InputMenuState {
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool remove = false;
    bool undo = true;
};

// clipboardText is nothing when the clipboard holds no text (an image, say);
// an empty text still enables paste.
InputMenuState inputMenuState(const QString& selectedText, const std::optional<QString>& clipboardText);

// Gives a QLineEdit, QTextEdit, QPlainTextEdit or editable QComboBox the shared
// right-click menu in place of the built-in one. Every text box of every page
// gets it.
void installInputContextMenu(QWidget* textBox, HostServices* host);
