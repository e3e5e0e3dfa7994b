// rxc, paired, rxr and batch: the contingency pages and the batch window of
// the desktop program.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "cli/batch_stream.hpp"
#include "cli/common.hpp"
#include "cli/results_json.hpp"
#include "cli/tsv.hpp"
#include "stats/batch.hpp"
#include "stats/paired.hpp"
#include "stats/rxc.hpp"
#include "stats/rxr.hpp"
#include "stats/text_grid.hpp"

namespace tallymere::cli {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The data cells of a contingency table file (readTableRows); short rows are
// filled up with empty cells, which the computations read as 0.
Rows readTableCells(const std::string& file) {
    // The file is opened first, and readTableRows then reads from the open input. An input that
    // yields no rows is refused here, so the callers can size a grid from rows.size() knowing that
    // it is at least 1.
    InputText input(file, kCannotOpenTable);
    Rows rows = readTableRows(input);
    if (rows.empty()) throw CheckError("表格中没有数据。");
    return rows;
}

// The length of the longest row, or 0 for no rows. It decides the column count of the whole table,
// so rows of 3, 2 and 3 cells make a table of 3 columns, and one extra cell in a single row makes
// every row wider.
std::size_t widest(const Rows& rows) {
    std::size_t cols = 0;
    for (const auto& row : rows) cols = std::max(cols, row.size());
    return cols;
}

// Copies the cells into a grid that already has its size. setCell takes the column before the row
// and both count from 1 here, so rows[0][2] goes to column 3, row 1. Cells that a short row lacks
// are not set and stay as the grid was made.
void fill(TextGrid& grid, const Rows& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            grid.setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
}

// What rxc and rxr take from the command line. CLI11 writes into these fields while it parses, and
// the command body reads them afterwards. Only runRxc looks at format.
struct GridInput {
    std::string file;
    RxcFormat format = RxcFormat::Table;
    bool grid = false;
    CommonOptions options;
};

// The completed grid (with --grid) and a blank line, then what the analysis
// prints (printed).
std::string gridAndPrinted(const GridInput& in, const TextGrid& grid, const std::string& printedResult) {
    // Both callers run the analysis on the grid before they come here, so the grid is printed as
    // the analysis left it.
    return (in.grid ? gridText(grid) + "\n" : std::string()) + printedResult;
}

// Reads the table, checks its width against the format, lays it out as a grid and analyses that.
// The grid has to be filled before analyseRxc, which works from the grid and not from rows.
std::string runRxc(const GridInput& in) {
    const DecimalSettings dec = decimalsFrom(in.options);
    const Rows rows = readTableCells(in.file);
    const std::size_t cols = widest(rows);
    // The check looks at the widest row only: among rows of two cells, one with a single cell
    // passes and its second value counts as empty, while one row of three cells refuses the table.
    if (in.format == RxcFormat::Counts && cols != 2)
        throw CheckError("使用样本数、发生数格式时每行应有两个数值：样本数和发生数。");
    if (in.format == RxcFormat::Rates && cols != 2)
        throw CheckError("使用样本数、发生率格式时每行应有两个数值：样本数和发生率(%)。");
    TextGrid grid = rxcGrid(in.format, static_cast<int>(rows.size()), static_cast<int>(cols));
    fill(grid, rows);
    const RxcResult result = analyseRxc(grid, in.format, dec);
    return gridAndPrinted(in, grid, printed(result, in.options, renderRxc, rxcJson));
}

std::string runRxr(const GridInput& in) {
    const DecimalSettings dec = decimalsFrom(in.options);
    const Rows rows = readTableCells(in.file);
    // The longest row is compared with the number of rows, so 3 rows of 3, 2 and 3 cells pass as a
    // 3 x 3 table, while 3 rows of 4 cells are refused. The row count alone can then size the
    // grid.
    if (widest(rows) != rows.size()) throw CheckError("R×R列联表的行数和列数应相等。");
    TextGrid grid = rxrGrid(static_cast<int>(rows.size()));
    fill(grid, rows);
    const RxrResult result = analyseRxr(grid, dec);
    return gridAndPrinted(in, grid, printed(result, in.options, renderRxr, rxrJson));
}

// One batch thread per processor core, or one where the count is unknown.
int defaultBatchJobs() {
    // hardware_concurrency gives 0 when it cannot tell. The bound by the largest int is applied
    // before the cast, so the result is at least 1 and fits the range that --jobs accepts.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, std::numeric_limits<int>::max()));
}

const EnumNames<RxcFormat> kRxcFormats = {
    {"table", RxcFormat::Table}, {"counts", RxcFormat::Counts}, {"rates", RxcFormat::Rates}};
const EnumNames<BatchRule> kBatchRules = {
    {"chisq", BatchRule::ChiSquare}, {"mcnemar", BatchRule::McNemar}, {"fisher", BatchRule::Fisher}};

}  // namespace

// Each command keeps its input in a shared_ptr that its body captures by value. CLI11 holds
// references to those fields and parses after this function has returned, so plain local variables
// would be gone by then. The reports go to out, but batch writes straight to std::cout.
void registerContingencyCommands(CLI::App& app, std::ostream& out) {
    {
        auto in = std::make_shared<GridInput>();
        CLI::App& cmd = *app.add_subcommand("rxc", "chi-square test of a row-by-column table");
        cmd.add_option("FILE", in->file, "data cells, one row per line, TAB-separated (default: standard input)");
        addEnumOption(cmd, "--format", in->format, kRxcFormats,
                      "table: r x c counts; counts: group size and occurrences; "
                      "rates: group size and rate in percent (default table)");
        CLI::Option* grid = cmd.add_flag("--grid", in->grid, "print the completed grid before the report");
        addCommonOptions(cmd, in->options);
        addExactPOption(cmd, in->options);
        // --json is looked up by name, so this must come after addCommonOptions has added it. Grid
        // text in front of the JSON would leave output that no JSON parser could read.
        cmd.get_option("--json")->excludes(grid);
        setCommandBody(
            cmd, [in] { return runRxc(*in); }, out);
    }
    addFourCellCommand(app, out, "paired", "McNemar's test, Kappa and odds ratio of paired data a b / c d",
                       {"both positive", "positive by variable 1, negative by variable 2",
                        "negative by variable 1, positive by variable 2", "both negative"},
                       [](const FourFoldCells& cells, const DecimalSettings& dec, const CommonOptions& options) {
                           return printed(analysePaired(cells, dec), options, renderPaired,
                                          [&](const PairedResult& r) { return pairedJson(cells, r); });
                       });
    {
        // An input of its own, apart from the one for rxc. The format field keeps its default and
        // has no option here.
        auto in = std::make_shared<GridInput>();
        CLI::App& cmd = *app.add_subcommand("rxr", "Bowker's test of symmetry and Kappa of a k x k paired table");
        cmd.add_option("FILE", in->file, "k x k counts, one row per line, TAB-separated (default: standard input)");
        CLI::Option* grid = cmd.add_flag("--grid", in->grid, "print the completed grid before the report");
        addCommonOptions(cmd, in->options);
        addExactPOption(cmd, in->options);
        cmd.get_option("--json")->excludes(grid);
        setCommandBody(
            cmd, [in] { return runRxr(*in); }, out);
    }
    {
        struct BatchInput {
            BatchRule rule = BatchRule::ChiSquare;
            std::string file;
            CommonOptions options;
            // Taken when the command is registered, before parsing; a --jobs on the command line
            // overwrites it.
            int jobs = defaultBatchJobs();
        };
        auto in = std::make_shared<BatchInput>();
        CLI::App& cmd = *app.add_subcommand("batch", "one 2x2 table a b c d per input line, one result line each");
        addEnumOption(cmd, "RULE", in->rule, kBatchRules,
                      "chisq: chi-square with Fisher's p; mcnemar: paired data with Kappa; fisher: Fisher's exact test")
            ->required();
        cmd.add_option("FILE", in->file, "tables, four numbers per line (default: standard input)");
        addBatchOptions(cmd, in->options);
        addExactPOption(cmd, in->options);
        cmd.add_option("--jobs", in->jobs,
                       "threads that compute, at least 1 (default: the number of processor cores); "
                       "the lines come out in input order either way")
            ->type_name("N")
            ->check(CLI::Range(1, std::numeric_limits<int>::max()).description(""));
        // Results stream to standard output as the lines are read.
        cmd.callback([in] {
            // Nothing has been read or written through the standard streams
            // yet, so they can leave C stdio's buffering for their own, which
            // reads and writes in blocks instead of character by character.
            std::ios::sync_with_stdio(false);
            // Reading a line need not flush the lines written so far.
            std::cin.tie(nullptr);
            const DecimalSettings dec = decimalsFrom(in->options);
            std::ifstream stream;
            // stream is declared outside the call because the returned reference may refer to it
            // and has to stay valid until the last line is read.
            std::istream& input = openInput(in->file, stream, kCannotOpenTable);
            // The lines bypass the gathered output, so those written before a failure stay written
            // even though the command then ends with an error.
            streamBatch(in->rule, input, std::cout, dec, in->jobs, kBatchChunkLines,
                        in->options.json ? BatchOutput::Json : BatchOutput::Tab);
            // A read error ends the stream like the end of the input does.
            if (input.bad()) throw CheckError(unreadableInput(in->file));
        });
    }
}

}  // namespace tallymere::cli
