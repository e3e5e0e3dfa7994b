#pragma once
// Shared plumbing of tallymere-cli: the options every command takes, option
// values that arrive as enums, the four-cell commands, how a report is
// printed, and the command groups registered by main.

#include <CLI/CLI.hpp>
#include <array>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/decimals.hpp"
#include "stats/fourfold_rules.hpp"

namespace tallymere::cli {

// Options that every command accepts, as typed (parsed when the command runs,
// so a bad value is reported like any other bad number).
struct CommonOptions {
    std::string testDec, pDec, procDec;
    std::string configFile;
    bool html = false;
    bool json = false;  // the result's values as one JSON object instead of the report
    bool exactP = false;  // the t and F tests' exact p and confidence interval
};

// Adds --test-dec, --p-dec, --proc-dec, --config, --html and --json to a
// command that prints a report.
void addCommonOptions(CLI::App& command, CommonOptions& options);
// Adds the options of the batch command, which prints result lines and uses
// no intermediate decimals: --test-dec, --p-dec, --config and --json.
void addBatchOptions(CLI::App& command, CommonOptions& options);
// Adds --exact-p to a t or F test command.
void addExactPOption(CLI::App& command, CommonOptions& options);

// The settings file a command reads: --config, or else the file the desktop
// program beside this one uses (kf.ini beside the programs when it can be
// written, else the user's copy, else the installed default); none when
// there is no such file.
std::optional<std::filesystem::path> settingsFile(const CommonOptions& options);

// The decimal settings a command runs with: defaults, then the three decimal
// keys of the settings file (read as the desktop program reads kf.ini at
// start: a negative value keeps the default, a value that is not an integer
// is an error), then the options, which win, and --exact-p. The file is only
// read.
DecimalSettings decimalsFrom(const CommonOptions& options);

// The names an enum option accepts, each with its value, in the order the
// help lists them.
template <typename Enum>
using EnumNames = std::vector<std::pair<std::string, Enum>>;

// An option or positional whose value is one of the names and arrives as
// the enum value mapped to it. A name outside the list is refused with
// CLI11's membership message ("--format: bogus not in {table,counts,rates}",
// exit status 2), which the transformer alone would word differently and
// would widen by accepting the enum's numbers too.
template <typename Enum>
CLI::Option* addEnumOption(CLI::App& command, const std::string& name, Enum& target, const EnumNames<Enum>& names,
                           const std::string& description) {
    std::vector<std::string> accepted;
    for (const auto& entry : names) accepted.push_back(entry.first);
    CLI::Option* option = command.add_option(name, target, description)->type_name("TEXT");
    // Transformers run in the reverse order of their adding: the membership
    // check first, then the mapping to the enum.
    option->transform(CLI::CheckedTransformer(names).description(""));
    option->transform(CLI::IsMember(accepted));
    return option;
}

// A report as the command prints it: the text that "全部复制文本" copies, with
// LF line ends, or with --html the report's markup as it is.
std::string printedReport(const std::string& report, const CommonOptions& options);
// What an analysis prints: with --json the JSON object of its result on one
// line, otherwise its report (printedReport).
template <typename Result, typename Render, typename ToJson>
std::string printed(const Result& result, const CommonOptions& options, Render render, ToJson toJson) {
    if (options.json) return toJson(result) + "\n";
    return printedReport(render(result), options);
}

// Runs a command's work, which returns what to print. Errors end the run with
// the message on stderr; nothing is printed on stdout then.
using CommandBody = std::function<std::string()>;
void setCommandBody(CLI::App& command, CommandBody body, std::ostream& out);

// The analysis of a four-cell command: what it prints for the cells a b / c d
// (see printed).
using FourCellAnalysis = std::function<std::string(const FourFoldCells&, const DecimalSettings&, const CommonOptions&)>;
// Adds a command taking the cells A B C D (cellHelp says what each holds)
// and the common options, and printing the analysis of the parsed cells. The
// decimal options are judged before the cells.
void addFourCellCommand(CLI::App& app, std::ostream& out, const std::string& name, const std::string& description,
                        const std::array<std::string, 4>& cellHelp, FourCellAnalysis analysis);

// Registers fourfold, fisher and chi2p.
void registerFourFoldCommands(CLI::App& app, std::ostream& out);
// Registers rxc, paired, rxr and batch.
void registerContingencyCommands(CLI::App& app, std::ostream& out);
// Registers ttest, ftest and table.
void registerSampleCommands(CLI::App& app, std::ostream& out);
// Registers rank.
void registerRankCommands(CLI::App& app, std::ostream& out);

}  // namespace tallymere::cli
