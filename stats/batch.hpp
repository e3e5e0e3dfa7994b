#pragma once
// Batch computation of four-fold tables: the three row rules that turn one
// table into the four texts of its result row, and the run over the batch
// window's input and result grids. The command line's stream of lines is in
// cli/batch_stream.hpp.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/decimals.hpp"
#include "stats/fourfold_rules.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// The four result texts of one table (result columns 5 to 8); a column the
// rule does not fill is empty.
using BatchTexts = std::array<std::string, 4>;

// Chi-square of a four-fold table with Fisher's two-sided p beside it.
BatchTexts jssgbkf(const FourFoldCells& cells, const DecimalSettings& dec);
// McNemar's chi-square of paired data, with Cohen's Kappa. A table with
// b + c = 0 has no statistic: its chi-square, p and range texts are empty
// (Kappa is given where it is defined).
BatchTexts jspdzlkf(const FourFoldCells& cells, const DecimalSettings& dec);
// Fisher's exact test alone, two-sided and one-sided.
BatchTexts jsqqglkf(const FourFoldCells& cells, const DecimalSettings& dec);

// The exact values a table adds under Fisher's rule with the exact results
// asked for (dec.exact_p): the conditional maximum-likelihood odds ratio, its
// exact 95% interval (rounded to test_dec; absent when infinite or when one
// table alone has the margins) and the two-sided mid-P value (rounded to
// p_dec); each absent where it cannot be computed.
struct BatchExact {
    std::optional<long double> oddsRatio, lower, upper, midP;
    int p_dec = 4;  // the decimals midP was rounded to
};
BatchExact batchFisherExact(const FourFoldCells& cells, const DecimalSettings& dec);
// The titles of the exact columns: "条件MLE OR", "OR 95% CI(精确)", "mid-P(双侧)".
const std::array<std::string_view, 3>& batchExactTitles();

// Which rule a batch run applies.
enum class BatchRule {
    ChiSquare,  // jssgbkf, command jsplsgb
    McNemar,  // jspdzlkf, command jsplpdzl
    Fisher,  // jsqqglkf, command jsplqqgl
};

// The result texts of one table under a rule.
BatchTexts applyBatchRule(BatchRule rule, const FourFoldCells& cells, const DecimalSettings& dec);
// The titles of result columns 5 to 8 for a rule.
const std::array<std::string_view, 4>& batchTitles(BatchRule rule);

// Size of the batch window's grids: 200 input rows hold 100 tables, whose
// result blocks of three rows fill the 300 result rows.
inline constexpr int kBatchInputRows = 200;
inline constexpr int kBatchResultRows = 300;

// The input grid as the window shows it: "组数", "", "变量1", "变量2" over
// 200 data rows, no fixed column, group numbers and row labels written.
TextGrid batchInputGrid();
// Writes the group number k into column 0 of row 2k − 1 and the labels "1"
// and "2" into column 1 of rows 2k − 1 and 2k.
void labelBatchInput(TextGrid& input);
// What a paste into the input grid held and kept.
struct BatchPaste {
    bool asTables = false;  // lines of four fields laid out as tables
    int lines = 0;  // lines pasted (tables when asTables)
    int linesKept = 0;  // of them, those that fit below the focused cell
    int firstRow = 1;  // the row the paste started in
    bool fieldsDropped = false;  // a line had more fields than the columns right of the focus
};

// Pastes text into the input grid. When every non-blank line of a text from
// outside (PasteRule::Text) holds four numbers (a b c d, one table a line as
// the command line's batch reads them), the lines become tables a b / c d
// from the focused cell's table on; any other text, and block text copied
// from this program's grids, is pasted cell by cell from the focused cell
// (StringGridPasteText). Nothing is written beyond the grid.
BatchPaste pasteBatchInput(TextGrid& input, std::string_view text, PasteRule rule = PasteRule::Text);
// What the user is told when a paste did not keep every field: how many
// tables or lines were kept and why; nothing when all of it was kept.
std::optional<std::string> batchPasteMessage(const BatchPaste& paste);

// The result grid: "组数", "", "变量1", "变量2", "合计", "卡方值", "p值",
// "p值范围", "Fisher" over 300 data rows, no fixed column.
TextGrid batchResultGrid();

// One batch run: sets the rule's titles, empties the result grid, then
// computes table after table (a, b from one input row, c, d from the next)
// until the first row whose 变量1 is blank, writing a block of three result
// rows per table. Empty value cells of a table are set to "0" in the input
// grid first. An empty first cell is a CheckError ("请从第一个单元格开始输入数据。");
// a value that is not a number (ConversionError) ends the run at that table
// before its rows are written, a fault of the rule after its count and total
// rows are written.
// Returns the number of tables computed.
int runBatch(BatchRule rule, TextGrid& input, TextGrid& result, const DecimalSettings& dec);

// What the batch window writes in the statistic cell of a McNemar table with
// b + c = 0, which has no statistic: the reason, as short as the cell.
inline constexpr const char* kNoDiscordantPairsNote = "b+c=0";

// The batch window's run: runBatch, with a refusal before a table's rows
// are written — a negative count under any rule (CheckError naming the
// text); Fisher's rule rounds fractional counts — and the
// error of a failing table prefixed with its group number ("第3组数据：“abc”不是
// 有效的数值。"). The message of an empty first cell stays as it is.
int runBatchChecked(BatchRule rule, TextGrid& input, TextGrid& result, const DecimalSettings& dec);

}  // namespace tallymere
