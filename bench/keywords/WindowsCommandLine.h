#pragma once
// A Windows command line from a list of arguments. Windows hands a program one
// string, which its C runtime (and CommandLineToArgvW) splits again: white space
// separates arguments unless quoted, a quote is written as \", and backslashes
// are literal except in front of a quote, where each pair stands for one. An
// argument that is empty or holds white space or a quote is therefore quoted,
// with the backslashes before a quote (and before the closing quote) doubled.
// Standard C++ only, so that the rules are tested on every platform.
#include <string>
#include <vector>

namespace cmdline {

template <class Char>
void appendWindowsArgument(std::basic_string<Char>& line, const std::basic_string<Char>& arg)
{
    if (!line.empty())
        line.push_back(Char(' '));
    bool plain = !arg.empty();
    for (Char c : arg)
        if (c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\v') || c == Char('"'))
            plain = false;
    if (plain) {
        line += arg;
        return;
    }
    line.push_back(Char('"'));
    size_t backslashes = 0;
    for (Char c : arg) {
        if (c == Char('\\')) {
            ++backslashes;
            continue;
        }
        // Backslashes in front of a quote: each one doubled, and one more for
        // the quote itself. Elsewhere they stand as they are.
        line.append(c == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
        backslashes = 0;
        line.push_back(c);
    }
    // In front of the closing quote, doubled so that the quote still closes.
    line.append(backslashes * 2, Char('\\'));
    line.push_back(Char('"'));
}

// The whole command line; `args[0]` is the program, whose path (Windows paths
// hold no quote) comes back unchanged under the same rules.
template <class Char>
std::basic_string<Char> windowsCommandLine(const std::vector<std::basic_string<Char>>& args)
{
    std::basic_string<Char> line;
    for (const auto& arg : args)
        appendWindowsArgument(line, arg); // never empty after one argument, even ""
    return line;
}

} // namespace cmdline
