#pragma once

#include <QString>
#include <QStringView>

// Hanyu Pinyin without tone marks (ü kept), one syllable per Chinese character,
// concatenated. Phrases of 2 to 5 characters take their phrase readings; other
// characters their most common reading. Everything else is copied unchanged.
QString PinyinFull(QStringView text);
// The same conversion, but each Chinese character gives only the first letter of
// its syllable.
QString PinyinInitials(QStringView text);

// Both conversions at once, appended to full and initials; used where both are
// needed, so that the phrase search runs once.
void AppendPinyin(QStringView text, QString& full, QString& initials);
