#pragma once

#include <QString>

// A number as plain decimal text in its shortest form that reads back to the
// same double: 1 gives "1", 0.5 gives "0.5", 1/3 gives "0.3333333333333333".
// Never an exponent; -0 shows as "0". Not-a-number and infinities give "".
QString shortestDecimal(double value);
