#pragma once

// Registers the shell's embedded files (pictures, style sheet, sample archives,
// Qt's Chinese translation). Resources compiled into a static library are only
// kept when something refers to them, hence this call.
void initShellResources();

#include <QStringList>

// The font families the program's texts are drawn with, Simplified Chinese
// families first.
QStringList chineseUiFontFamilies();
// Simplified Chinese as the default locale, and an application font that draws
// Han characters in their Simplified Chinese forms whatever the system locale.
void applyChineseLocaleAndFont();

// Installs Qt's Simplified Chinese texts and the program's style sheet on the
// running application.
void applyShellLook();
