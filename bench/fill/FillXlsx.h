#pragma once

#include <QStringList>

// fill-xlsx TEMPLATE.xlsx DATA.txt OUT.xlsx [--keep-sizes] [--keep-print-areas] [--keep-visibility]
// What the spreadsheet template page generates: DATA.txt is pasted text (UTF-8,
// tab-separated); the three switches are on as on the page, each flag turns one
// off. Prints "changed N"; on failure returns 1 with a one-line reason on
// standard error, 2 on a wrong command line.
int runFillXlsx(const QStringList& args);

// The command line that runFillXlsx takes, after the command's name.
inline constexpr char kFillXlsxUsage[] =
    "TEMPLATE.xlsx DATA.txt OUT.xlsx [--keep-sizes] [--keep-print-areas] [--keep-visibility]";
