// rxc, paired, rxr and batch: the contingency pages and the batch window of
// the desktop program.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

#include "cli/common.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/batch.hpp"
#include "stats/paired.hpp"
#include "stats/rxc.hpp"
#include "stats/rxr.hpp"
#include "stats/text_grid.hpp"

namespace tallymere::cli {

namespace {

std::istream& openInput(const std::string& file, std::ifstream& stream) {
    if (file.empty() || file == "-") return std::cin;
    stream.open(file, std::ios::binary);
    if (!stream) throw CheckError("无法打开文件“" + file + "”。");
    return stream;
}

// The data cells of a grid typed as text: one line per row, cells separated
// as in a paste into the grid. Lines without cells are skipped; short rows
// are filled up with empty cells, which the computations read as 0.
std::vector<std::vector<std::string>> readCells(const std::string& file) {
    std::ifstream stream;
    std::istream& in = openInput(file, stream);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::vector<std::string>> rows;
    for (std::string_view line : pasteLines(text)) {
        std::vector<std::string> fields = pasteFields(line);
        if (!fields.empty()) rows.push_back(std::move(fields));
    }
    if (rows.empty()) throw CheckError("表格中没有数据。");
    return rows;
}

std::size_t widest(const std::vector<std::vector<std::string>>& rows) {
    std::size_t cols = 0;
    for (const auto& row : rows) cols = std::max(cols, row.size());
    return cols;
}

void fill(TextGrid& grid, const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            grid.setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
}

// The whole grid, headers included, as TAB-separated lines.
std::string gridText(const TextGrid& grid) {
    std::string text;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            if (c > 0) text += '\t';
            text += grid.cell(c, r);
        }
        text += '\n';
    }
    return text;
}

struct GridInput {
    std::string file, format = "table";
    bool grid = false;
    CommonOptions options;
};

RxcFormat rxcFormat(const std::string& name) {
    if (name == "counts") return RxcFormat::Counts;
    if (name == "rates") return RxcFormat::Rates;
    return RxcFormat::Table;
}

std::string runRxc(const GridInput& in) {
    const DecimalSettings dec = decimalsFrom(in.options);
    const RxcFormat format = rxcFormat(in.format);
    const auto rows = readCells(in.file);
    const std::size_t cols = widest(rows);
    if (format == RxcFormat::Counts && cols != 2) throw CheckError("使用样本数、发生数格式时每行应有两个数值：样本数和发生数。");
    if (format == RxcFormat::Rates && cols != 2) throw CheckError("使用样本数、发生率格式时每行应有两个数值：样本数和发生率(%)。");
    TextGrid grid = rxcGrid(format, static_cast<int>(rows.size()), static_cast<int>(cols));
    fill(grid, rows);
    const std::string report = jshcl(grid, format, dec);
    return (in.grid ? gridText(grid) + "\n" : std::string()) + printedReport(report, in.options);
}

std::string runRxr(const GridInput& in) {
    const DecimalSettings dec = decimalsFrom(in.options);
    const auto rows = readCells(in.file);
    if (widest(rows) != rows.size()) throw CheckError("R×R列联表的行数和列数应相等。");
    TextGrid grid = rxrGrid(static_cast<int>(rows.size()));
    fill(grid, rows);
    const std::string report = jsrrpdzl(grid, dec);
    return (in.grid ? gridText(grid) + "\n" : std::string()) + printedReport(report, in.options);
}

BatchRule batchRule(const std::string& name) {
    if (name == "mcnemar") return BatchRule::McNemar;
    if (name == "fisher") return BatchRule::Fisher;
    return BatchRule::ChiSquare;
}

}  // namespace

void registerContingencyCommands(CLI::App& app, std::ostream& out) {
    {
        auto in = std::make_shared<GridInput>();
        CLI::App& cmd = *app.add_subcommand("rxc", "chi-square test of a row-by-column table");
        cmd.add_option("FILE", in->file, "data cells, one row per line, TAB-separated (default: standard input)");
        cmd.add_option("--format", in->format, "table: r x c counts; counts: group size and occurrences; "
                                               "rates: group size and rate in percent (default table)")
            ->check(CLI::IsMember({"table", "counts", "rates"}));
        cmd.add_flag("--grid", in->grid, "print the completed grid before the report");
        addCommonOptions(cmd, in->options);
        setCommandBody(cmd, [in] { return runRxc(*in); }, out);
    }
    {
        struct PairedInput {
            std::string a, b, c, d;
            CommonOptions options;
        };
        auto in = std::make_shared<PairedInput>();
        CLI::App& cmd = *app.add_subcommand("paired", "McNemar's test, Kappa and odds ratio of paired data a b / c d");
        cmd.add_option("A", in->a, "both positive")->required();
        cmd.add_option("B", in->b, "positive by variable 1, negative by variable 2")->required();
        cmd.add_option("C", in->c, "negative by variable 1, positive by variable 2")->required();
        cmd.add_option("D", in->d, "both negative")->required();
        addCommonOptions(cmd, in->options);
        setCommandBody(cmd, [in] {
            const DecimalSettings dec = decimalsFrom(in->options);
            const FourFoldCells cells{parseNumber(in->a), parseNumber(in->b), parseNumber(in->c), parseNumber(in->d)};
            return printedReport(jspdzl(cells, dec), in->options);
        }, out);
    }
    {
        auto in = std::make_shared<GridInput>();
        CLI::App& cmd = *app.add_subcommand("rxr", "Bowker's test of symmetry and Kappa of a k x k paired table");
        cmd.add_option("FILE", in->file, "k x k counts, one row per line, TAB-separated (default: standard input)");
        cmd.add_flag("--grid", in->grid, "print the completed grid before the report");
        addCommonOptions(cmd, in->options);
        setCommandBody(cmd, [in] { return runRxr(*in); }, out);
    }
    {
        struct BatchInput {
            std::string rule, file;
            CommonOptions options;
        };
        auto in = std::make_shared<BatchInput>();
        CLI::App& cmd = *app.add_subcommand("batch", "one 2x2 table a b c d per input line, one result line each");
        cmd.add_option("RULE", in->rule, "chisq: chi-square with Fisher's p; mcnemar: paired data with Kappa; "
                                         "fisher: Fisher's exact test")
            ->required()
            ->check(CLI::IsMember({"chisq", "mcnemar", "fisher"}));
        cmd.add_option("FILE", in->file, "tables, four numbers per line (default: standard input)");
        cmd.add_option("--test-dec", in->options.testDec, "decimals of test statistics and Kappa, 0 to 10 (default 3)");
        cmd.add_option("--p-dec", in->options.pDec, "decimals of p-values, 0 to 10 (default 4)");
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
            std::istream& input = openInput(in->file, stream);
            streamBatch(batchRule(in->rule), input, std::cout, dec);
        });
    }
}

}  // namespace tallymere::cli
