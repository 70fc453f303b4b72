#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QStringView>

// The shell's line icons, drawn rather than shipped so they stay sharp at any scale.
enum class ShellIcon { Fold, Unfold, Minimize, Maximize, Restore, Close };

QIcon shellIcon(ShellIcon kind, const QColor& color = QColor(0, 0, 0, 200));

// One of the program's pictures (resources/images/<name>.png, with <name>@2x.png
// for screens of twice the density; rendered from the drawings by
// tools/icons/render_pictures.sh) at `size` device-independent pixels, keeping its
// proportions, for a screen of pixel ratio `ratio`. A picture is never enlarged
// past its 2x file. Null when the picture does not exist.
QPixmap shellPicture(QStringView name, const QSize& size, qreal ratio);
