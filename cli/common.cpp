#include "cli/common.hpp"

#include <filesystem>
#include <ostream>

#include "config/settings.hpp"
#include "base/errors.hpp"
#include "report/htmlcopy.hpp"
#include "base/numbers.hpp"

namespace tallymere::cli {

void addCommonOptions(CLI::App& command, CommonOptions& options) {
    command.add_option("--test-dec", options.testDec, "decimals of test statistics, 0 to 10 (default 3)");
    command.add_option("--p-dec", options.pDec, "decimals of p-values, 0 to 10 (default 4)");
    command.add_option("--proc-dec", options.procDec, "decimals of intermediate values, 0 to 10 (default 2)");
    command
        .add_option("--config", options.configFile,
                    "settings file (kf.ini) whose test_dec, p_dec and proc_dec are used; the options above win")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& file) {
                std::error_code ec;
                return std::filesystem::exists(std::filesystem::path(file), ec) ? std::string()
                                                                                    : "配置文件不存在：" + file;
            },
            "FILE"));
    command.add_flag("--html", options.html, "print the report's HTML instead of its text");
}

namespace {
void applyDecimal(const std::string& text, int& target) {
    if (text.empty()) return;
    const int value = parseInteger(text);
    if (value < 0 || value > 10)
        throw ConversionError(text, "小数位数“" + text + "”应在0到10之间。");
    target = value;
}
}  // namespace

DecimalSettings decimalsFrom(const CommonOptions& options) {
    DecimalSettings dec;
    if (!options.configFile.empty())
        config::applyDecimalSettings(config::IniFile::load(std::filesystem::path(options.configFile)), dec);
    applyDecimal(options.testDec, dec.test_dec);
    applyDecimal(options.pDec, dec.p_dec);
    applyDecimal(options.procDec, dec.proc_dec);
    return dec;
}

std::string printedReport(const std::string& report, const CommonOptions& options) {
    if (options.html) return report + "\n";
    std::string text;
    for (char ch : report::reportText(report))
        if (ch != '\r') text += ch;
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

void setCommandBody(CLI::App& command, CommandBody body, std::ostream& out) {
    command.callback([body = std::move(body), &out] { out << body(); });
}

}  // namespace tallymere::cli
