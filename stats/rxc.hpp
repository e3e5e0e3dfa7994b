#pragma once
// Row-by-column contingency analysis: Pearson's chi-square test of an r × c
// table typed into a grid in one of three formats. The computation completes
// the grid itself (derived columns, "合计" row and column), so the user sees
// the table that was tested.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/decimals.hpp"
#include "stats/rxc_exact.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// The three input formats of the row-by-column page.
enum class RxcFormat {
    Table = 1,  // "行列表格式": r × c counts
    Counts = 2,  // "使用样本数、发生数格式": group size, occurrences
    Rates = 3,  // "使用样本数、发生率格式": group size, rate in percent
};

// What the report shows, already rounded.
struct RxcResult {
    RxcFormat format = RxcFormat::Table;
    int df = 0;
    long double chi = 0;  // rounded to test_dec
    long double p = 0;  // from the rounded statistic, rounded to p_dec
    long double pUnrounded = 0;  // the same unrounded: the p the range words are read from
    int count1 = 0;  // cells with an expected frequency below 1
    int count5 = 0;  // cells with an expected frequency below 5 (those below 1 included)
    int p_dec = 4;  // the decimals p was rounded to
    // With the exact results asked for (dec.exact_p): the exact p of the
    // tested table (counts made whole numbers), or the simulated p when the
    // exact one would take too long, rounded to p_dec (its standard error
    // too), and Cramér's V, √(χ²/(N·(min(r, c) − 1))), rounded to test_dec.
    std::optional<RxcExact> exact;
    std::optional<long double> cramersV;
    // With the exact results, a table format with empty rows or columns is
    // computed without them; the note names them.
    std::optional<std::string> emptyLinesNote;
};

// Completes the grid (header row 0 and column 0 included) and computes the
// test. Text that is not a number (ConversionError naming the cell) and a
// negative count, group size or rate are refused first, with the grid left
// exactly as it was. Then results of an earlier run ("合计" column and row)
// are removed and blank cells become "0". A row or column of the table
// format whose total is 0 is refused naming it ("第2列的合计为0，请删去该列后
// 再计算。"), except with dec.exact_p, which computes on the other rows and
// columns (at least two of each) with a note. Stops
// with CheckError ("被除数为0", "第i行发生数大于样本数") or a FloatFault,
// leaving in the grid what was written so far. On success the focus moves to
// cell (1, 1). A stop requested through `stop` while the exact results are
// computed ends it with RxcStopped.
RxcResult analyseRxc(TextGrid& grid, RxcFormat format, const DecimalSettings& dec, std::stop_token stop = {});
// The row-by-column report of an analysis.
std::string renderRxc(const RxcResult& result);

// The row-by-column computation: completes the grid and returns the report.
std::string jshcl(TextGrid& grid, RxcFormat format, const DecimalSettings& dec, std::stop_token stop = {});

// The title of data column col (from 1) in a format: "变量1"… in the table
// format; "样本数" then "发生数" (counts) or "%" (rates) in the others.
std::string rxcColumnTitle(RxcFormat format, int col);
// "变量" followed by i: a variable (column) of the table format, and a
// category of the R×R table.
std::string variableTitle(int i);

// The most rows, columns or categories a contingency grid page takes: a
// million cells, as the command line's tables.
inline constexpr int kMaxGridSize = 1000;
// A size typed into a grid page's size edit: a whole number (parseInteger)
// not above kMaxGridSize; a larger one is a CheckError saying the limit, so
// the grid is not changed.
int gridSize(std::string_view text);

// The refusal of a negative value in data row `row`, column `col` (from 1):
// "第2行第1列的数值不能为负数。", with the cell's name in brackets when the
// column number alone does not say it ("第1行第2列（%）…", "…（b）…").
std::string negativeCellMessage(int row, int col, std::string_view name = {});
// The refusal of a cell whose text is not a number, named as above and quoted:
// 第2行第3列“5O”不是有效的数值。
std::string notNumberCellMessage(int row, int col, std::string_view name, std::string_view text);

// A grid for r × c data cells, labelled as the page labels it: row numbers in
// column 0, and "变量1"… (table), "样本数", "发生数" (counts) or "样本数", "%"
// (rates) in row 0.
TextGrid rxcGrid(RxcFormat format, int rows, int cols);

}  // namespace tallymere
