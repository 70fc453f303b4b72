#include "VoteCount.h"

#include "DecimalText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digitValue(char c)
{
    if (isAsciiDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// The text as ASCII, or nothing when it holds any other character (full-width
// digits and the like never make a number).
std::optional<std::string> asciiOnly(const QString& text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        out.push_back(char(c.unicode()));
    }
    return out;
}

// Scans digits from i; returns how many there were.
size_t skipDigits(const std::string& s, size_t& i)
{
    const size_t start = i;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    return i - start;
}

// A decimal number filling all of s: [sign] (digits [. [digits]] | . digits)
// [e [sign] digits]. The sign allowed in front is given.
bool isDecimal(const std::string& s, bool allowPlus)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || (allowPlus && s[i] == '+')))
        ++i;
    const size_t intDigits = skipDigits(s, i);
    size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fracDigits = skipDigits(s, i);
    }
    if (intDigits == 0 && fracDigits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        if (skipDigits(s, i) == 0)
            return false;
    }
    return i == s.size();
}

// Reads a validated decimal; nothing when it is out of the range of a double.
std::optional<double> readDecimal(std::string s)
{
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    double value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to be anything but zero, or too large to be finite.
        const auto e = s.find_first_of("eE");
        if (e != std::string::npos && s.find('-', e) != std::string::npos)
            return 0.0;
        return std::nullopt;
    }
    if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// An integer written after a 0x, 0o or 0b prefix; nothing when a digit is
// missing or out of the base.
std::optional<double> readPrefixed(const std::string& s)
{
    if (s.size() < 3 || s[0] != '0')
        return std::nullopt;
    int base = 0;
    switch (s[1]) {
    case 'x':
    case 'X':
        base = 16;
        break;
    case 'o':
    case 'O':
        base = 8;
        break;
    case 'b':
    case 'B':
        base = 2;
        break;
    default:
        return std::nullopt;
    }
    double value = 0;
    for (size_t i = 2; i < s.size(); ++i) {
        const int d = digitValue(s[i]);
        if (d >= base)
            return std::nullopt;
        value = value * base + d;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

double wholePart(double value)
{
    const double cut = std::trunc(value);
    return cut == 0 ? 0.0 : cut; // no -0
}

} // namespace

double pastedVoteCount(const QString& cell)
{
    const std::optional<std::string> ascii = asciiOnly(cell.trimmed());
    if (!ascii || ascii->empty())
        return 0;
    std::optional<double> value;
    if (isDecimal(*ascii, true))
        value = readDecimal(*ascii);
    else
        value = readPrefixed(*ascii);
    return value ? wholePart(*value) : 0.0;
}

std::optional<double> typedVoteCount(const QString& text)
{
    std::string kept;
    kept.reserve(size_t(text.size()));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.'
            || u == '-')
            kept.push_back(char(u));
    }
    // Only a minus in front, digits before any point and after it.
    size_t i = 0;
    if (i < kept.size() && kept[i] == '-')
        ++i;
    if (skipDigits(kept, i) == 0)
        return std::nullopt;
    if (i < kept.size() && kept[i] == '.') {
        ++i;
        if (skipDigits(kept, i) == 0)
            return std::nullopt;
    }
    if (i < kept.size() && (kept[i] == 'e' || kept[i] == 'E')) {
        ++i;
        if (i < kept.size() && kept[i] == '-')
            ++i;
        if (skipDigits(kept, i) == 0)
            return std::nullopt;
    }
    if (i != kept.size())
        return std::nullopt;
    const std::optional<double> value = readDecimal(kept);
    if (!value)
        return std::nullopt;
    return *value == 0 ? 0.0 : *value;
}

double steppedVoteCount(const VoteCount& count, int delta)
{
    const double stepped = count.value_or(0) + delta;
    return stepped == 0 ? 0.0 : stepped;
}

QString voteCountText(const VoteCount& count)
{
    return count ? shortestDecimal(*count) : QString();
}

QString voteNoticeDescription(int delta, double newCount)
{
    return QStringLiteral("投票") + (delta < 0 ? QStringLiteral("-1") : QStringLiteral("+1"))
        + QStringLiteral("，当前票数") + shortestDecimal(newCount);
}
