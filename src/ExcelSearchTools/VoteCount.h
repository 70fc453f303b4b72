#pragma once

#include <QString>

#include <optional>

// A row's vote count: a number, or nothing once the user emptied its box.
using VoteCount = std::optional<double>;

// The count a pasted "投票数" cell gives. White space around the text is ignored;
// the rest must be a whole decimal number (optional sign, fraction, exponent) or
// an integer with a 0x, 0o or 0b prefix. The value is cut toward zero and kept
// whole, also beyond 32 bits. Anything else, including an empty cell, gives 0.
double pastedVoteCount(const QString& cell);

// The count text typed into a row's number box gives. Every character other than
// Latin letters, digits, underscore, point and minus is dropped first; what is
// left counts when it is a decimal number (optional minus, digits, optional
// fraction, optional exponent): "1,000" gives 1000, "5票" gives 5. Nothing when
// it is not a number, so the count stays as it was.
std::optional<double> typedVoteCount(const QString& text);

// The count after the minus or plus control (delta -1 or +1); an empty count
// counts as 0.
double steppedVoteCount(const VoteCount& count, int delta);

// What the number box shows for a count: its shortest decimal text, or nothing.
QString voteCountText(const VoteCount& count);

// The notice text after the minus or plus control: "投票+1，当前票数5".
QString voteNoticeDescription(int delta, double newCount);
