/*
 * Connects the command line to the analyses. The option functions bind flags to a CommonOptions
 * struct, where the decimals stay raw text until a command runs. Then decimalsFrom merges built-in
 * defaults, the settings file and the typed options, in that order, so a later source overrides an
 * earlier one. A four-cell command adds its parsed cells, passes everything to its analysis and
 * prints the string that comes back.
 */
#include "cli/common.hpp"

#include <filesystem>
#include <memory>
#include <ostream>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "config/settings.hpp"
#include "config/settings_location.hpp"
#include "report/htmlcopy.hpp"

namespace tallymere::cli {

namespace {

constexpr std::string_view kDefaultConfigHelp =
    "(default: the desktop program's settings file, see tallymere-cli --help)";

// The fields stay empty when an option is not typed, which applyDecimal later takes as "keep the
// value so far".
void addDecimalOptions(CLI::App& command, CommonOptions& options, const std::string& testDecHelp) {
    command.add_option("--test-dec", options.testDec, testDecHelp);
    command.add_option("--p-dec", options.pDec, "decimals of p-values, 0 to 10 (default 4)");
}

void addConfigOption(CLI::App& command, CommonOptions& options, const std::string& help) {
    command.add_option("--config", options.configFile, help)
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& file) {
                // With an error code, exists returns false instead of throwing, so a path that
                // cannot be examined is also reported as missing. An empty string tells CLI11 that
                // the value is accepted.
                std::error_code ec;
                return std::filesystem::exists(std::filesystem::path(file), ec) ? std::string()
                                                                                : "配置文件不存在：" + file;
            },
            "FILE"));
}

}  // namespace

void addCommonOptions(CLI::App& command, CommonOptions& options) {
    addDecimalOptions(command, options, "decimals of test statistics, 0 to 10 (default 3)");
    command.add_option("--proc-dec", options.procDec, "decimals of intermediate values, 0 to 10 (default 2)");
    addConfigOption(command, options,
                    "settings file (kf.ini) whose test_dec, p_dec and proc_dec are used; the options above win " +
                        std::string(kDefaultConfigHelp));
    // Kept so that --json can exclude it: the parser refuses both together, and no command has to
    // choose between two output forms.
    CLI::Option* html = command.add_flag("--html", options.html, "print the report's HTML instead of its text");
    command.add_flag("--json", options.json, "print the result's values as one JSON object instead of the report")
        ->excludes(html);
}

// Without --proc-dec the procDec text stays empty, so decimalsFrom leaves that setting as the
// defaults and file made it. There is no --html here, so --json needs no exclusion.
void addBatchOptions(CLI::App& command, CommonOptions& options) {
    addDecimalOptions(command, options, "decimals of test statistics and Kappa, 0 to 10 (default 3)");
    addConfigOption(command, options,
                    "settings file (kf.ini) whose test_dec and p_dec are used; the options above win " +
                        std::string(kDefaultConfigHelp));
    command.add_flag("--json", options.json, "print one JSON object per table instead of the header and TAB lines");
}

void addExactPOption(CLI::App& command, CommonOptions& options) {
    command.add_flag("--exact-p", options.exactP,
                     "add the exact p-values, effect sizes and 95% confidence intervals to the result");
}

namespace {
// Overwrites the target only after the range check. With 5 from the settings file, an empty text
// keeps 5, "2" gives 2, and "11" throws with the target still 5.
void applyDecimal(const std::string& text, int& target) {
    if (text.empty()) return;
    const int value = parseInteger(text);
    if (value < 0 || value > 10) throw ConversionError(text, "小数位数" + quoteInput(text) + "应在0到10之间。");
    target = value;
}
}  // namespace

std::optional<std::filesystem::path> settingsFile(const CommonOptions& options) {
    if (!options.configFile.empty()) return std::filesystem::path(options.configFile);
    std::error_code ec;
    // The link names the running executable, so the search starts from the program's own
    // directory, whatever the working directory is. If it cannot be read, the command goes on
    // without a settings file.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return config::settingsFileToRead(config::settingsPlaces(self.parent_path()));
}

DecimalSettings decimalsFrom(const CommonOptions& options) {
    DecimalSettings dec;
    if (const auto file = settingsFile(options)) {
        try {
            // A file named with --config is read where a link leads; kf.ini never is.
            config::applyDecimalSettings(
                config::IniFile::load(*file,
                                      options.configFile.empty() ? config::Links::Refuse : config::Links::Follow),
                dec);
        } catch (const ConversionError& e) {
            // The file may be one the user did not name: say which it is.
            throw ConversionError(e.text(), std::string(e.what()) + "（" + config::pathText(*file) + "）");
        }
    }
    // Must follow the file, or its values would replace the typed ones. A file value that fails to
    // convert has already ended the command, even if an option here would have overridden it.
    applyDecimal(options.testDec, dec.test_dec);
    applyDecimal(options.pDec, dec.p_dec);
    applyDecimal(options.procDec, dec.proc_dec);
    dec.exact_p = options.exactP;
    return dec;
}

// As text, "a\r\nb" becomes "a\nb\n", while an empty text stays empty. HTML gets one more newline
// even if it already ends in one.
std::string printedReport(const std::string& report, const CommonOptions& options) {
    if (options.html) return report + "\n";
    std::string text;
    for (char ch : report::reportText(report))
        if (ch != '\r') text += ch;
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

void setCommandBody(CLI::App& command, CommandBody body, std::ostream& out) {
    // The body returns its whole text before anything is inserted, so an exception leaves the
    // stream untouched. The stream is held by reference and must outlive the command.
    command.callback([body = std::move(body), &out] { out << body(); });
}

void addFourCellCommand(CLI::App& app, std::ostream& out, const std::string& name, const std::string& description,
                        const std::array<std::string, 4>& cellHelp, FourCellAnalysis analysis) {
    struct Input {
        std::array<std::string, 4> cells;
        CommonOptions options;
    };
    // Parsing writes into this struct after the function has returned, so it cannot be a local.
    // The callback's copy of the pointer keeps it alive as long as the command may run.
    auto in = std::make_shared<Input>();
    CLI::App& cmd = *app.add_subcommand(name, description);
    const char* const positionals[] = {"A", "B", "C", "D"};
    for (std::size_t i = 0; i < 4; ++i) cmd.add_option(positionals[i], in->cells[i], cellHelp[i])->required();
    addCommonOptions(cmd, in->options);
    addExactPOption(cmd, in->options);
    setCommandBody(
        cmd,
        [in, analysis = std::move(analysis)] {
            const DecimalSettings dec = decimalsFrom(in->options);
            const auto& [a, b, c, d] = in->cells;
            // Braces evaluate left to right, so when several cells are bad, the error names the
            // first in the order A, B, C, D.
            const FourFoldCells cells{parseNumber(a), parseNumber(b), parseNumber(c), parseNumber(d)};
            return analysis(cells, dec, in->options);
        },
        out);
}

}  // namespace tallymere::cli
