#pragma once

#include <QColor>
#include <QIcon>

// The shell's line icons, drawn rather than shipped so they stay sharp at any scale.
enum class ShellIcon { Fold, Unfold, Minimize, Maximize, Restore, Close };

QIcon shellIcon(ShellIcon kind, const QColor& color = QColor(0, 0, 0, 200));
