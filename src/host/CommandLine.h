#pragma once

#include <QStringList>

#include <optional>

// The text for --version or --help (-v, -h) when the arguments (without the
// program name) ask for one; the program then prints it and ends without
// opening a window. Nothing for any other arguments.
std::optional<QString> commandLineInfo(const QStringList& args);
