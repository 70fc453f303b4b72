#pragma once

#include <QStringList>

#include <functional>

// Subcommands of orvane-bench register themselves with a static DriverCommand:
//
//   static const DriverCommand kKeywords(u"keywords"_qs, u"FILE"_qs, runKeywords);
//
// The function gets the arguments after the subcommand's name and returns the
// process exit code.
struct DriverCommand {
    using Run = std::function<int(const QStringList& args)>;
    DriverCommand(const QString& name, const QString& usage, Run run);
};

// Writes a line to standard error; used for usage and failure reasons.
void driverError(const QString& line);
