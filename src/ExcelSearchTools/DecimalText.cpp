#include "DecimalText.h"

#include <charconv>
#include <cmath>

QString shortestDecimal(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        value = 0; // drops the sign of -0
    // Fixed notation without a precision gives the shortest round-trip digits;
    // the largest double needs 309 digits before the point.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}
