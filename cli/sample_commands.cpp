// ttest, ftest and table: the sample data sheet and the critical value tables.

#include <algorithm>
#include <memory>
#include <optional>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "cli/common.hpp"
#include "cli/results_json.hpp"
#include "cli/tsv.hpp"
#include "stats/critical_tables.hpp"
#include "stats/ftest.hpp"
#include "stats/text_grid.hpp"
#include "stats/ttest.hpp"

namespace tallymere::cli {

namespace {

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

// The sheet of a tab-separated file or standard input with only the chosen
// columns (readSheetColumns), which addresses them afresh.
TextGrid readSheet(const std::string& file, ColumnChoice& first, ColumnChoice* second) {
    InputText input(file, kCannotOpenSheet);
    ColumnChoice* const choices[] = {&first, second};
    return readSheetColumns(input, std::span(choices, second ? 2 : 1));
}

// "I,J" (or "I" where one column is enough) as picker choices C I, C J.
std::pair<ColumnChoice, ColumnChoice> columnChoices(const std::string& text, bool secondNeeded) {
    const std::vector<std::string_view> parts = split(text, ',');
    if (parts.size() > 2 || (secondNeeded && parts.size() != 2))
        throw ConversionError(text, "列号" + quoteInput(text) + "应写成两个从1起的列号，如1,2。");
    std::pair<ColumnChoice, ColumnChoice> choices;
    choices.first.column = parseInteger(parts[0]);
    choices.second.column = parts.size() == 2 ? parseInteger(parts[1]) : 2;
    choices.first.pickerText = "C" + std::to_string(choices.first.column);
    choices.second.pickerText = "C" + std::to_string(choices.second.column);
    return choices;
}

// The page computes nothing for a column without data; the command says so.
template <typename Input>
Input withData(std::optional<Input> input) {
    if (!input) throw CheckError("所选的列没有数据。");
    return std::move(*input);
}

void addSheetOptions(CLI::App& cmd, SheetOptions& in) {
    cmd.add_option("FILE", in.file, "the sheet as tab-separated text: variable names, then data rows (default: stdin)");
    cmd.add_option("--columns", in.columns, "sample columns I,J, counted from 1 (default 1,2)");
    addCommonOptions(cmd, in.options);
    addExactPOption(cmd, in.options);
}

const EnumNames<TTestMode> kTTestModes = {
    {"one", TTestMode::OneSample}, {"independent", TTestMode::Independent}, {"paired", TTestMode::Paired}};

void registerTTest(CLI::App& app, std::ostream& out) {
    struct TTestOptions {
        TTestMode mode = TTestMode::OneSample;
        std::string value;
        SheetOptions sheet;
    };
    auto in = std::make_shared<TTestOptions>();
    CLI::App& cmd = *app.add_subcommand("ttest", "one-sample, independent-samples or paired t test on sheet columns");
    addEnumOption(cmd, "MODE", in->mode, kTTestModes, "one, independent or paired")->required();
    addSheetOptions(cmd, in->sheet);
    cmd.add_option("--value", in->value, "test value of the one-sample test");
    setCommandBody(cmd, [in] {
        const DecimalSettings dec = decimalsFrom(in->sheet.options);
        auto [first, second] = columnChoices(in->sheet.columns, in->mode != TTestMode::OneSample);
        TextGrid sheet = readSheet(in->sheet.file, first, in->mode != TTestMode::OneSample ? &second : nullptr);
        const auto input = withData(gatherTTest(sheet, in->mode, first, second, in->value));
        return printed(analyseTTest(input, dec), in->sheet.options, renderTTest,
                       [&](const TTestResult& r) { return tTestJson(input, r); });
    }, out);
}

void registerFTest(CLI::App& app, std::ostream& out) {
    auto in = std::make_shared<SheetOptions>();
    CLI::App& cmd = *app.add_subcommand("ftest", "F test of the variances of two sheet columns");
    addSheetOptions(cmd, *in);
    setCommandBody(cmd, [in] {
        const DecimalSettings dec = decimalsFrom(in->options);
        auto [first, second] = columnChoices(in->columns, true);
        TextGrid sheet = readSheet(in->file, first, &second);
        const auto input = withData(gatherFTest(sheet, first, second));
        return printed(analyseFTest(input, dec), in->options, renderFTest, fTestJson);
    }, out);
}

enum class TableName { ChiSquare, T, F05, F01, TLookup };

const EnumNames<TableName> kTableNames = {{"chi2", TableName::ChiSquare},
                                          {"t", TableName::T},
                                          {"f05", TableName::F05},
                                          {"f01", TableName::F01},
                                          {"t-lookup", TableName::TLookup}};

const CriticalTable& criticalTable(TableName name) {
    switch (name) {
        case TableName::ChiSquare: return kfzbStringGrid1();
        case TableName::T: return tzbStringGrid1();
        case TableName::F05: return fzbStringGrid1();
        case TableName::F01: return fzbStringGrid2();
        case TableName::TLookup: break;
    }
    return tjyjzGrid1();
}

void registerTable(CLI::App& app, std::ostream& out) {
    auto name = std::make_shared<TableName>(TableName::ChiSquare);
    CLI::App& cmd = *app.add_subcommand("table", "print a critical value table as tab-separated text");
    addEnumOption(cmd, "NAME", *name, kTableNames, "chi2, t, f05, f01 or t-lookup")->required();
    setCommandBody(cmd, [name] { return gridText(criticalTableGrid(criticalTable(*name))); }, out);
}

}  // namespace

void registerSampleCommands(CLI::App& app, std::ostream& out) {
    registerTTest(app, out);
    registerFTest(app, out);
    registerTable(app, out);
}

}  // namespace tallymere::cli
