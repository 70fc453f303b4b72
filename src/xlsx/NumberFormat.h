#pragma once

// Number formats of spreadsheet cells: which ones show dates or times, the built-in
// codes, and the serial day numbers dates are stored as.

#include <QDateTime>
#include <QString>

#include <optional>

namespace ooxml {

// The code of a built-in number format id (0-49, plus the East Asian date ids);
// empty for ids without a fixed code.
QString builtinNumberFormat(int id);

// True when a cell of this format shows a date or a time: the built-in date ids, or
// a code with a date or time letter (d, m, y, h, s) outside quoted text, escapes and [colour] brackets.
// Elapsed time codes such as [h] count as time.
bool isDateFormat(int id, const QString& code);

// True when a date format shows a day of the calendar (a date, with or without a
// time), false for times of day and elapsed times ("hh:mm", "[h]:mm"), whose
// serials mean the same in both date systems.
bool formatShowsDate(int id, const QString& code);

// A serial day number as a date and time: the 1900 system (with its phantom
// 29 February 1900) or the 1904 system. Empty for values out of range.
std::optional<QDateTime> serialToDateTime(double serial, bool date1904);
double dateTimeToSerial(const QDateTime& when, bool date1904);

} // namespace ooxml
