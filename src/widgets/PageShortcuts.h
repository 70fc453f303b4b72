#pragma once

#include <QKeySequence>

class QAbstractButton;
class QWidget;

// Keys of a page's own actions, active while the focus is anywhere on the page:
// the key presses the button (when it is enabled and shown) and is named in
// the button's tooltip ("导出 (Ctrl+S)").
// A second key for the same button may stay out of the tooltip.
void bindButtonShortcut(QWidget* page, const QKeySequence& keys, QAbstractButton* button,
                        bool namedInTooltip = true);
// The key puts the focus into the field (its text selected, when it has one).
void bindFocusShortcut(QWidget* page, const QKeySequence& keys, QWidget* field);
// The tooltip of a control with the keys that reach it appended.
QString withShortcutText(const QString& tip, const QKeySequence& keys);
