#pragma once

#include <QColor>
#include <QPixmap>

// The filled circle with a white tick that a drop zone shows once it holds a
// usable file or its output exists: `size` pixels across, drawn for the screen's
// device pixel ratio, in the given fill (the palette's primary colour).
QPixmap doneMark(int size, const QColor& fill, qreal devicePixelRatio);
