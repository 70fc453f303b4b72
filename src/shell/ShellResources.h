#pragma once

// Registers the shell's embedded files (pictures, style sheet, sample archives,
// Qt's Chinese translation). Resources compiled into a static library are only
// kept when something refers to them, hence this call.
void initShellResources();

// Installs Qt's Simplified Chinese texts and the program's style sheet on the
// running application.
void applyShellLook();
