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
#include "sheetfile/sheet_file.hpp"
#include "stats/critical_tables.hpp"
#include "stats/ftest.hpp"
#include "stats/rank_tables.hpp"
#include "stats/text_grid.hpp"
#include "stats/ttest.hpp"

namespace tallymere::cli {

namespace {

// Turns the command line into samples for the t and F tests, and prints the critical value tables.
// A test command splits the column text into requests, and readSheet resolves them to column
// choices while reading the input. The cells it collects go to a gather function, then to the
// analysis and the printer. The choices have to be settled before data rows are read, because
// cells are kept by column as they stream past. The options of a command live in a shared object
// that its parser fills and its body reads later.
struct SheetOptions {
    std::string file;  // empty: standard input
    std::string columns = "1,2";
    CommonOptions options;
};

// The parts are views into the caller's text, so that text must outlive them. There is at least
// one part: an empty text gives one empty part, and "1," gives "1" and "".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A column of --columns: its number, or the variable name to find.
struct ColumnRequest {
    // Stays 0 where a name is given; choiceOf then sets the column from the name row.
    int column = 0;
    std::optional<std::string> name;
};

// "I,J" (or "I" where one column is enough): column numbers from 1, or
// variable names of the name row (a part that reads as a whole number is a
// number).
std::pair<ColumnRequest, ColumnRequest> columnRequests(const std::string& text, bool secondNeeded) {
    // Each comma separates, so a variable whose name holds a comma can only be asked for by its
    // number.
    const std::vector<std::string_view> parts = split(text, ',');
    // Two parts are accepted even where one is enough, so the default "1,2" also serves the
    // one-sample test; its second request is then not used. "1,2,3" is refused in either case.
    if (parts.size() > 2 || (secondNeeded && parts.size() != 2))
        throw ConversionError(text, "列号" + quoteInput(text) + "应写成两个从1起的列号或两个变量名，如1,2。");
    const auto request = [](std::string_view part) {
        long double value = 0;
        // Numbers win over names: a variable called 2020 is not looked up, the part asks for
        // column 2020. A name is copied out of the view, so the request does not depend on the
        // option text.
        if (readsAsNumber(part, &value)) return ColumnRequest{parseInteger(part), std::nullopt};
        return ColumnRequest{0, std::string(part)};
    };
    return {request(parts[0]), parts.size() == 2 ? request(parts[1]) : ColumnRequest{2, std::nullopt}};
}

// The picker choice of a request; a name is looked up in the name row.
ColumnChoice choiceOf(const ColumnRequest& request, const std::vector<std::string>* nameRow) {
    // A number is taken as it stands, without a check against the width of the name row.
    int column = request.column;
    if (request.name) {
        const std::string& name = *request.name;
        // Tab-separated text is chosen from by number only, as it always was.
        if (!nameRow) return {parseInteger(name), "C" + name};
        const std::vector<std::string>& names = *nameRow;
        // The first of several equal names is chosen; a later one can be reached by its number.
        const auto found = std::find(names.begin(), names.end(), name);
        // An empty name is refused before the match counts, since it would otherwise match a blank
        // cell in the name row.
        if (name.empty() || found == names.end()) throw CheckError("文件的变量名行中没有" + quoteInput(name) + "。");
        // Positions count from 0 and columns from 1: with the names id, x, y, the request "y" is
        // found at position 2 and becomes column 3, labelled "C3".
        column = static_cast<int>(found - names.begin()) + 1;
    }
    return {column, "C" + std::to_string(column)};
}

// The chosen columns of a .csv or .xlsx file's table, passed to `columns`
// cell by cell; the table is let go of row by row as it is read.
void readColumnsOfRows(sheetfile::Rows& rows, ReadSheetColumns& columns) {
    std::size_t width = 0;
    // Raised to 0 before the cast, as a negative column would turn into a huge unsigned bound.
    const auto last = static_cast<std::size_t>(std::max(columns.lastColumn(), 0));
    columns.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::string>& row = rows[r];
        // Measured over the whole row, cells right of the last chosen column included, and before
        // the row is emptied below.
        width = std::max(width, row.size());
        // Rows may differ in length, hence the smaller bound. Blank cells are passed on in the
        // name row only; in data rows they are left out, while the row numbers still count them.
        for (std::size_t c = 0; c < std::min(row.size(), last); ++c)
            if (!row[c].empty() || r == 0) columns.add(static_cast<int>(c) + 1, static_cast<int>(r) + 1, row[c]);
        // Swapping with an empty vector gives the row's memory back at once, which clear() would
        // not do. After this loop the rows hold nothing to read.
        std::vector<std::string>().swap(row);
    }
    columns.setColumnCount(sheetColumnCount(width));
}

// The chosen columns of a .csv file, read in one pass as the data sheet
// reads the file (its encoding, separator and quoting, and its limits),
// keeping only the cells of the chosen columns.
ReadSheetColumns readCsvColumns(InputText& input, const std::pair<ColumnRequest, ColumnRequest>& requests,
                                ColumnChoice& first, ColumnChoice* second) {
    // A second round happens only after Reread. The converted text is then held whole and is not
    // converted again, so the loop ends. Everything gathered in the first round is local to the
    // try block and is built anew; both choices are assigned again.
    for (;;) {
        try {
            const char separator = input.guessSeparator(sheetfile::FileKind::Csv);
            SheetInputCheck limits(PasteRule::Text, SheetSource::File);
            std::vector<std::string> record;
            const auto next = [&] {
                // Kept outside the inner try: reading errors already name the input, and Reread
                // has to reach the outer handler.
                if (!input.nextCsvRecord(record, separator)) return false;
                try {
                    // The limits count the fields of every record read, not just the chosen
                    // columns, so a sheet that is too large is refused whichever columns are asked
                    // for.
                    limits.startLine();
                    for (const std::string& field : record) limits.addField(field);
                } catch (const CheckError& e) {
                    throw CheckError(std::string(kCannotOpenSheet) + quoteInput(input.name()) + "：" + e.what());
                }
                return true;
            };
            const bool any = next();
            // A copy, because the next call of the lambda overwrites the record. An empty input
            // gives an empty name row, in which no name can be found.
            const std::vector<std::string> names = any ? record : std::vector<std::string>{};
            first = choiceOf(requests.first, &names);
            if (second) *second = choiceOf(requests.second, &names);
            std::vector<ColumnChoice> choices{first};
            if (second) choices.push_back(*second);
            ReadSheetColumns columns(choices);
            const auto last = static_cast<std::size_t>(std::max(columns.lastColumn(), 0));
            // A data record holds a value and its line end, two bytes at
            // least, and the sheet holds at most so many cells.
            if (const std::optional<std::size_t> bytes = input.fileSize())
                columns.reserve(std::min(*bytes / 2 + 1, kSheetInputMaxCells));
            // The width follows the longest record, beyond the chosen columns too.
            // sheetColumnCount then adds one, with 101 as the least: a width of 3 gives 101, a
            // width of 150 gives 151.
            std::size_t width = names.size();
            for (std::size_t c = 0; c < std::min(names.size(), last); ++c)
                columns.add(static_cast<int>(c) + 1, 1, names[c]);
            // Data starts in row 2, after the names, and a record without values still takes a row
            // number. That keeps the values of two columns lined up by row. When there was no
            // first record, nothing more is read.
            for (int row = 2; any && next(); ++row) {
                width = std::max(width, record.size());
                // With 1 and 3 chosen, the record "5,,7" in row 2 adds "5" to column 1 and "7" to
                // column 3; the blank between them is skipped.
                for (std::size_t c = 0; c < std::min(record.size(), last); ++c)
                    if (!record[c].empty()) columns.add(static_cast<int>(c) + 1, row, record[c]);
            }
            columns.setColumnCount(sheetColumnCount(width));
            return columns;
        } catch (const InputText::Reread&) {
            // The input starts again, converted.
        }
    }
}

// The chosen columns of a file or standard input: a .csv file read in one
// pass as the data sheet opens it, an .xlsx file as the data sheet opens it,
// anything else as tab-separated text read in one pass (readSheetColumns).
ReadSheetColumns readSheet(const std::string& file, const std::pair<ColumnRequest, ColumnRequest>& requests,
                           ColumnChoice& first, ColumnChoice* second) {
    // Reads both choices by reference, so it may be called only after choiceOf has set them.
    const auto chosen = [&] {
        std::vector<ColumnChoice> choices{first};
        if (second) choices.push_back(*second);
        return ReadSheetColumns(choices);
    };
    const std::optional<sheetfile::FileKind> kind = sheetfile::fileKindOf(file);
    if (kind == sheetfile::FileKind::Csv) {
        // The last argument marks a data file: its bytes are checked as UTF-8 while they are read,
        // and a failed check makes the reader start again with converted text.
        InputText input(file, kCannotOpenSheet, true);
        return readCsvColumns(input, requests, first, second);
    }
    if (kind == sheetfile::FileKind::Xlsx) {
        sheetfile::Rows rows;
        try {
            rows = sheetfile::readDataFile(file);
        } catch (const CheckError& e) {
            throw CheckError(std::string(kCannotOpenSheet) + quoteInput(file) + "：" + e.what());
        }
        const std::vector<std::string> none;
        // An empty workbook gives an empty name row rather than null, as null tells choiceOf that
        // the text is tab-separated.
        const std::vector<std::string>* names = rows.empty() ? &none : &rows.front();
        // Names must be resolved before readColumnsOfRows, which empties the row that the pointer
        // refers to.
        first = choiceOf(requests.first, names);
        if (second) *second = choiceOf(requests.second, names);
        ReadSheetColumns columns = chosen();
        readColumnsOfRows(rows, columns);
        return columns;
    }
    // Null, since tab-separated text has no name row to search. The choices are known before the
    // input is opened, so one pass is enough, even for standard input.
    first = choiceOf(requests.first, nullptr);
    if (second) *second = choiceOf(requests.second, nullptr);
    InputText input(file, kCannotOpenSheet);
    ReadSheetColumns columns = chosen();
    readSheetColumns(input, columns);
    return columns;
}

// The page computes nothing for a column without data; the command says so.
template <typename Input>
Input withData(std::optional<Input> input) {
    if (!input) throw CheckError("所选的列没有数据。");
    // The move is needed: the dereferenced optional is an lvalue and would be copied.
    return std::move(*input);
}

// The parser keeps references to these fields and writes to them when it parses, so the options
// object must still exist by then.
void addSheetOptions(CLI::App& cmd, SheetOptions& in) {
    cmd.add_option("FILE", in.file,
                   "the sheet: a .csv or .xlsx file, or tab-separated text; variable names, then data rows "
                   "(default: stdin)");
    cmd.add_option("--columns", in.columns,
                   "sample columns I,J, counted from 1, or variable names of a .csv or .xlsx file (default 1,2)");
    addCommonOptions(cmd, in.options);
    addExactPOption(cmd, in.options);
}

// The t tests of the command: the sheet's three, and the test of typed
// summary statistics.
enum class TTestCommand { OneSample, Independent, Paired, Summary };
const EnumNames<TTestCommand> kTTestModes = {{"one", TTestCommand::OneSample},
                                             {"independent", TTestCommand::Independent},
                                             {"paired", TTestCommand::Paired},
                                             {"summary", TTestCommand::Summary}};

// registerTTest handles Summary before it calls this; the case is listed so that the switch names
// each command.
TTestMode sheetMode(TTestCommand command) {
    switch (command) {
        case TTestCommand::Independent: return TTestMode::Independent;
        case TTestCommand::Paired: return TTestMode::Paired;
        case TTestCommand::OneSample:
        case TTestCommand::Summary: break;
    }
    return TTestMode::OneSample;
}

void registerTTest(CLI::App& app, std::ostream& out) {
    struct TTestOptions {
        TTestCommand mode = TTestCommand::OneSample;
        std::string value;
        TTestSummaryTexts summary;
        SheetOptions sheet;
    };
    // Shared with the body below, whose copy of the pointer keeps the options alive after this
    // function returns.
    auto in = std::make_shared<TTestOptions>();
    CLI::App& cmd = *app.add_subcommand(
        "ttest",
        "one-sample, independent-samples or paired t test on sheet columns, or a t test from summary statistics");
    addEnumOption(cmd, "MODE", in->mode, kTTestModes,
                  "one, independent or paired (sheet columns), or summary (--mean, --sd, --n, and --mean2, --sd2, "
                  "--n2 for two independent samples)")
        ->required();
    addSheetOptions(cmd, in->sheet);
    cmd.add_option("--value", in->value, "test value of the one-sample test");
    cmd.add_option("--mean", in->summary.mean, "summary: the mean of the (first) sample");
    cmd.add_option("--sd", in->summary.sd, "summary: its standard deviation");
    cmd.add_option("--n", in->summary.n, "summary: its size");
    cmd.add_option("--mean2", in->summary.mean2, "summary: the mean of the second sample");
    cmd.add_option("--sd2", in->summary.sd2, "summary: its standard deviation");
    cmd.add_option("--n2", in->summary.n2, "summary: its size");
    setCommandBody(
        cmd,
        [in] {
            const DecimalSettings dec = decimalsFrom(in->sheet.options);
            // Typed statistics need no sheet: this branch returns before any input is opened, so
            // FILE and --columns have no effect here.
            if (in->mode == TTestCommand::Summary) {
                TTestSummaryTexts texts = in->summary;
                // --value is one option for both the one-sample test and the summary test, so it
                // is put into a copy of the summary texts here.
                texts.testValue = in->value;
                const TTestSummaryInput input = gatherTTestSummary(texts);
                return printed(analyseTTestSummary(input, dec), in->sheet.options, renderTTest,
                               [&](const TTestResult& r) { return tTestSummaryJson(input, r); });
            }
            const TTestMode mode = sheetMode(in->mode);
            const bool two = mode != TTestMode::OneSample;
            // In the one-sample test readSheet gets a null pointer and leaves the second choice as
            // it was built.
            ColumnChoice first, second;
            ReadSheetColumns sheet =
                readSheet(in->sheet.file, columnRequests(in->sheet.columns, two), first, two ? &second : nullptr);
            const auto input = withData(gatherTTest(sheet, mode, first, second, in->value));
            return printed(analyseTTest(input, dec), in->sheet.options, renderTTest,
                           [&](const TTestResult& r) { return tTestJson(input, r); });
        },
        out);
}

void registerFTest(CLI::App& app, std::ostream& out) {
    auto in = std::make_shared<SheetOptions>();
    CLI::App& cmd = *app.add_subcommand("ftest", "F test of the variances of two sheet columns");
    addSheetOptions(cmd, *in);
    setCommandBody(
        cmd,
        [in] {
            const DecimalSettings dec = decimalsFrom(in->options);
            ColumnChoice first, second;
            // Two columns are required here, so "--columns 1" is refused, while the one-sample t
            // test accepts it.
            ReadSheetColumns sheet = readSheet(in->file, columnRequests(in->columns, true), first, &second);
            const auto input = withData(gatherFTest(sheet, first, second));
            // fTestJson needs the result alone and is passed directly; the t test's JSON also
            // takes the input, hence the lambdas there.
            return printed(analyseFTest(input, dec), in->options, renderFTest, fTestJson);
        },
        out);
}

enum class TableName { ChiSquare, T, F05, F01, TLookup, TSigned, TRankSum };

const EnumNames<TableName> kTableNames = {{"chi2", TableName::ChiSquare},    {"t", TableName::T},
                                          {"f05", TableName::F05},           {"f01", TableName::F01},
                                          {"t-lookup", TableName::TLookup},  {"t-signed", TableName::TSigned},
                                          {"t-ranksum", TableName::TRankSum}};

const CriticalTable& criticalTable(TableName name) {
    switch (name) {
        case TableName::ChiSquare: return kfzbStringGrid1();
        case TableName::T: return tzbStringGrid1();
        case TableName::F05: return fzbStringGrid1();
        case TableName::F01: return fzbStringGrid2();
        case TableName::TSigned: return signedRankTTable();
        case TableName::TRankSum: return rankSumTTable();
        // Leaves the switch for the return below it, which also gives the function a value on
        // every path.
        case TableName::TLookup: break;
    }
    return tjyjzGrid1();
}

void registerTable(CLI::App& app, std::ostream& out) {
    // The starting value is only a placeholder, as NAME is required and replaces it.
    auto name = std::make_shared<TableName>(TableName::ChiSquare);
    CLI::App& cmd = *app.add_subcommand("table", "print a critical value table as tab-separated text");
    addEnumOption(cmd, "NAME", *name, kTableNames, "chi2, t, f05, f01, t-lookup, t-signed or t-ranksum")->required();
    setCommandBody(
        cmd, [name] { return gridText(criticalTableGrid(criticalTable(*name))); }, out);
}

}  // namespace

void registerSampleCommands(CLI::App& app, std::ostream& out) {
    registerTTest(app, out);
    registerFTest(app, out);
    registerTable(app, out);
}

}  // namespace tallymere::cli
