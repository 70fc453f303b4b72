#pragma once

class QAbstractButton;

// The one way a button takes the primary look (filled in the primary colour)
// and the destructive look (red). The style sheet goes by these properties
// only; a button's object name stays free for finding it.
void markPrimary(QAbstractButton* button);
void markDanger(QAbstractButton* button);
