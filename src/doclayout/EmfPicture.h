#pragma once

// Plays an enhanced metafile (the pictures Word keeps as previews of embedded
// objects, pasted tables, charts' fallbacks and old equations) onto a QImage of
// the size it is shown at, and tells the strings it drew, in the order drawn.
//
//   if (isEmf(bytes)) {
//       EmfPicture pic = playEmf(bytes, QSize(400, 300));
//       // pic.image: 400 x 300, transparent where nothing was drawn
//       // pic.text:  one line per run of text on one baseline
//   }
//
// The bytes are outside input: every record is checked against what is left of
// them, and a damaged record ends the playing with what was drawn so far. Only
// plain data comes back, so it may run on any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringList>

struct EmfPicture {
    QImage image; // null when the bytes are no metafile or the size is empty
    QStringList text;
};

// Whether `bytes` begin as an enhanced metafile does.
bool isEmf(const QByteArray& bytes);

// `bytes` drawn into an image of `size` pixels (at most 4096 a side and 8 million
// in all: a larger size is scaled down).
EmfPicture playEmf(const QByteArray& bytes, QSize size);
