// ttest, ftest and table: the sample data sheet and the critical value tables.

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "cli/common.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/critical_tables.hpp"
#include "stats/ftest.hpp"
#include "stats/text_grid.hpp"
#include "stats/ttest.hpp"

namespace tallymere::cli {

namespace {

// The data sheet starts with 100 sample columns, like the page's.
constexpr int kSheetColumns = 101;

struct SheetOptions {
    std::string file;  // empty: standard input
    std::string columns = "1,2";
    CommonOptions options;
};

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Tab-separated text as the sheet: the first line holds the variable names
// (row 1), every further line a data row (rows 2, 3, ...); field k goes to
// sample column k. A final line break starts no further row.
TextGrid sheetFromText(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark from Windows editors
    std::vector<std::vector<std::string_view>> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(split(line, '\t'));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    int columns = kSheetColumns;
    for (const auto& fields : lines) columns = std::max(columns, static_cast<int>(fields.size()) + 1);
    TextGrid sheet(columns, std::max(2, static_cast<int>(lines.size()) + 1));
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t k = 0; k < lines[i].size(); ++k)
            sheet.setCell(static_cast<int>(k) + 1, static_cast<int>(i) + 1, std::string(lines[i][k]));
    return sheet;
}

TextGrid readSheet(const std::string& file) {
    std::ostringstream text;
    if (file.empty()) {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw CheckError("无法读取文件“" + file + "”。");
        text << in.rdbuf();
    }
    return sheetFromText(text.str());
}

// "I,J" (or "I" where one column is enough) as picker choices C I, C J.
std::pair<ColumnChoice, ColumnChoice> columnChoices(const std::string& text, bool secondNeeded) {
    const std::vector<std::string_view> parts = split(text, ',');
    if (parts.size() > 2 || (secondNeeded && parts.size() != 2))
        throw ConversionError(text, "列号“" + text + "”应写成两个从1起的列号，如1,2。");
    std::pair<ColumnChoice, ColumnChoice> choices;
    choices.first.column = parseInteger(parts[0]);
    choices.second.column = parts.size() == 2 ? parseInteger(parts[1]) : 2;
    choices.first.pickerText = "C" + std::to_string(choices.first.column);
    choices.second.pickerText = "C" + std::to_string(choices.second.column);
    return choices;
}

std::string printedOrNoData(const std::optional<std::string>& report, const CommonOptions& options) {
    if (!report) throw CheckError("所选的列没有数据。");
    return printedReport(*report, options);
}

void addSheetOptions(CLI::App& cmd, SheetOptions& in) {
    cmd.add_option("FILE", in.file, "the sheet as tab-separated text: variable names, then data rows (default: stdin)");
    cmd.add_option("--columns", in.columns, "sample columns I,J, counted from 1 (default 1,2)");
    addCommonOptions(cmd, in.options);
}

void registerTTest(CLI::App& app, std::ostream& out) {
    struct TTestInput {
        std::string mode;
        std::string value;
        SheetOptions sheet;
    };
    auto in = std::make_shared<TTestInput>();
    CLI::App& cmd = *app.add_subcommand("ttest", "one-sample, independent-samples or paired t test on sheet columns");
    cmd.add_option("MODE", in->mode, "one, independent or paired")
        ->required()
        ->check(CLI::IsMember({"one", "independent", "paired"}));
    addSheetOptions(cmd, in->sheet);
    cmd.add_option("--value", in->value, "test value of the one-sample test");
    setCommandBody(cmd, [in] {
        const DecimalSettings dec = decimalsFrom(in->sheet.options);
        const int mode = in->mode == "one" ? kOneSampleT : in->mode == "independent" ? kIndependentT : kPairedT;
        const auto [first, second] = columnChoices(in->sheet.columns, mode != kOneSampleT);
        TextGrid sheet = readSheet(in->sheet.file);
        return printedOrNoData(jstjy(sheet, mode, first, second, in->value, dec), in->sheet.options);
    }, out);
}

void registerFTest(CLI::App& app, std::ostream& out) {
    auto in = std::make_shared<SheetOptions>();
    CLI::App& cmd = *app.add_subcommand("ftest", "F test of the variances of two sheet columns");
    addSheetOptions(cmd, *in);
    setCommandBody(cmd, [in] {
        const DecimalSettings dec = decimalsFrom(in->options);
        const auto [first, second] = columnChoices(in->columns, true);
        TextGrid sheet = readSheet(in->file);
        return printedOrNoData(jsfjy(sheet, first, second, dec), in->options);
    }, out);
}

void registerTable(CLI::App& app, std::ostream& out) {
    auto name = std::make_shared<std::string>();
    CLI::App& cmd = *app.add_subcommand("table", "print a critical value table as tab-separated text");
    cmd.add_option("NAME", *name, "chi2, t, f05, f01 or t-lookup")
        ->required()
        ->check(CLI::IsMember({"chi2", "t", "f05", "f01", "t-lookup"}));
    setCommandBody(cmd, [name] {
        const CriticalTable& table = *name == "chi2"  ? kfzbStringGrid1()
                                     : *name == "t"   ? tzbStringGrid1()
                                     : *name == "f05" ? fzbStringGrid1()
                                     : *name == "f01" ? fzbStringGrid2()
                                                      : tjyjzGrid1();
        std::string text;
        for (int row = 0; row < table.RowCount(); ++row) {
            for (int col = 0; col < table.ColCount(); ++col) {
                if (col > 0) text += '\t';
                text += table.cell(col, row);
            }
            text += '\n';
        }
        return text;
    }, out);
}

}  // namespace

void registerSampleCommands(CLI::App& app, std::ostream& out) {
    registerTTest(app, out);
    registerFTest(app, out);
    registerTable(app, out);
}

}  // namespace tallymere::cli
