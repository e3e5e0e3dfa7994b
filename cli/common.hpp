#pragma once
// Shared plumbing of tallymere-cli: the options every command takes, how a
// report is printed, and the command groups registered by main.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <string>

#include "base/decimals.hpp"

namespace tallymere::cli {

// Options that every command accepts, as typed (parsed when the command runs,
// so a bad value is reported like any other bad number).
struct CommonOptions {
    std::string testDec, pDec, procDec;
    std::string configFile;
    bool html = false;
};

// Adds --test-dec, --p-dec, --proc-dec, --config and --html to a command.
void addCommonOptions(CLI::App& command, CommonOptions& options);

// The decimal settings a command runs with: defaults, then the three decimal
// keys of the --config file (read as the desktop program reads kf.ini at
// start: a negative value keeps the default, a value that is not an integer
// is an error), then the options, which win. The file is only read.
DecimalSettings decimalsFrom(const CommonOptions& options);

// A report as the command prints it: the text that "全部复制文本" copies, with
// LF line ends, or with --html the report's markup as it is.
std::string printedReport(const std::string& report, const CommonOptions& options);

// Runs a command's work, which returns what to print. Errors end the run with
// the message on stderr; nothing is printed on stdout then.
using CommandBody = std::function<std::string()>;
void setCommandBody(CLI::App& command, CommandBody body, std::ostream& out);

// Command groups.
void registerFourFoldCommands(CLI::App& app, std::ostream& out);
void registerContingencyCommands(CLI::App& app, std::ostream& out);
void registerSampleCommands(CLI::App& app, std::ostream& out);

}  // namespace tallymere::cli
