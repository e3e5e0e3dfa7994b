#include "stats/rxc.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "stats/checked.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

namespace rep = report;

namespace {

constexpr const char* kTotal = "合计";

long double valueAt(const TextGrid& g, int col, int row) { return parseNumber(g.cell(col, row)); }

void writeValue(TextGrid& g, int col, int row, long double value) { g.setCell(col, row, formatNumber(value)); }

// Appends a "合计" row (header in column 0) and returns its index.
int appendTotalRow(TextGrid& g) {
    g.setRowCount(g.RowCount() + 1);
    const int row = g.RowCount() - 1;
    g.setCell(0, row, kTotal);
    return row;
}

// Sums of squares over the tested cells: the expected frequency of each cell
// is R·C/N, and chi-square = (Σ A²/(R·C) − 1)·N.
struct Accumulator {
    long double n = 0;
    long double s = 0;
    int count1 = 0, count5 = 0;
    std::vector<long double> tested;  // the tested cells, row by row

    void add(long double a, long double rowTotal, long double colTotal) {
        const long double d = finite(rowTotal * colTotal);
        if (d == 0) throw CheckError("被除数为0");
        const long double t = divide(d, n);
        if (t < 1) ++count1;
        if (t < 5) ++count5;
        s = finite(s + divide(finite(a * a), d));
        tested.push_back(a);
    }
};

// The exact results of the tested table of `cols` columns.
void addExact(RxcResult& r, const Accumulator& acc, std::size_t cols, const DecimalSettings& dec,
              std::stop_token stop) {
    CountTable table;
    for (std::size_t k = 0; k < acc.tested.size(); ++k) {
        if (k % cols == 0) table.emplace_back();
        table.back().push_back(wholeCount(acc.tested[k]));
    }
    RxcExact exact = rxcExactOrSimulated(table, kRxcExactBudget, std::move(stop));
    exact.p = roundP(dec.p_dec, exact.p);
    exact.standardError = RoundFloat(dec.p_dec, exact.standardError);
    r.exact = exact;
    const std::size_t smaller = std::min(table.size(), cols);
    const long double chi = std::max(0.0L, (acc.s - 1) * acc.n);  // unrounded
    if (smaller > 1)
        r.cramersV = RoundFloat(dec.test_dec, std::sqrt(chi / (acc.n * static_cast<long double>(smaller - 1))));
}

RxcResult finish(RxcFormat format, const Accumulator& acc, int df, const DecimalSettings& dec, std::size_t cols,
                 std::stop_token stop) {
    RxcResult r;
    r.format = format;
    r.df = df;
    // S is at least 1 in exact arithmetic; for counts near 10^8 its rounding
    // can leave (S − 1)·N a tiny negative number, which is 0.
    r.chi = RoundFloat(dec.test_dec, std::max(finite((acc.s - 1) * acc.n), 0.0L));
    r.pUnrounded = chiSquareTail(df, r.chi);
    r.p = roundP(dec.p_dec, r.pUnrounded);
    r.p_dec = dec.p_dec;
    r.count1 = acc.count1;
    r.count5 = acc.count5;
    if (dec.exact_p) addExact(r, acc, cols, dec, std::move(stop));
    return r;
}

RxcResult tableFormat(TextGrid& g, const DecimalSettings& dec, std::stop_token stop) {
    const int rows = g.RowCount() - 1, cols = g.ColCount() - 1;
    g.setColCount(cols + 2);
    g.setCell(cols + 1, 0, kTotal);
    const int totalRow = appendTotalRow(g);

    Accumulator acc;
    for (int i = 1; i <= rows; ++i) {
        long double sum = 0;
        for (int k = 1; k <= cols; ++k) sum = finite(sum + valueAt(g, k, i));
        writeValue(g, cols + 1, i, sum);
        acc.n = finite(acc.n + sum);
    }
    for (int k = 1; k <= cols; ++k) {
        long double sum = 0;
        for (int i = 1; i <= rows; ++i) sum = finite(sum + valueAt(g, k, i));
        writeValue(g, k, totalRow, sum);
    }
    writeValue(g, cols + 1, totalRow, acc.n);

    // The totals are taken from the cells just written, as the user sees them.
    // A row or column with a total of 0 has expected counts of 0: the test is
    // refused naming it, except that the exact results are computed on the
    // table without such lines (as exact tests elsewhere leave them out), the
    // statistic too, with a note saying so.
    std::vector<int> keptRows, keptCols;
    for (int i = 1; i <= rows; ++i)
        if (valueAt(g, cols + 1, i) != 0) keptRows.push_back(i);
    for (int k = 1; k <= cols; ++k)
        if (valueAt(g, k, totalRow) != 0) keptCols.push_back(k);
    std::optional<std::string> note;
    if (static_cast<int>(keptRows.size()) < rows || static_cast<int>(keptCols.size()) < cols) {
        std::string dropped;
        int firstRow = 0, firstCol = 0;
        for (int i = 1; i <= rows; ++i)
            if (std::find(keptRows.begin(), keptRows.end(), i) == keptRows.end()) {
                if (!firstRow) firstRow = i;
                dropped += (dropped.empty() ? "第" : "、第") + std::to_string(i) + "行";
            }
        for (int k = 1; k <= cols; ++k)
            if (std::find(keptCols.begin(), keptCols.end(), k) == keptCols.end()) {
                if (!firstCol) firstCol = k;
                dropped += (dropped.empty() ? "第" : "、第") + std::to_string(k) + "列";
            }
        if (!dec.exact_p || keptRows.size() < 2 || keptCols.size() < 2)
            throw CheckError(firstRow ? "第" + std::to_string(firstRow) + "行的合计为0，请删去该行后再计算。"
                                      : "第" + std::to_string(firstCol) + "列的合计为0，请删去该列后再计算。");
        note = "合计为0的" + dropped + "已略去，卡方和Fisher精确检验按其余的行和列计算";
    }
    for (int i : keptRows)
        for (int k : keptCols) acc.add(valueAt(g, k, i), valueAt(g, cols + 1, i), valueAt(g, k, totalRow));
    const int df = (static_cast<int>(keptRows.size()) - 1) * (static_cast<int>(keptCols.size()) - 1);
    RxcResult r = finish(RxcFormat::Table, acc, df, dec, keptCols.size(), std::move(stop));
    r.emptyLinesNote = note;
    return r;
}

std::string tooManyOccurrences(int row) { return "第" + std::to_string(row) + "行发生数大于样本数"; }

RxcResult countsFormat(TextGrid& g, const DecimalSettings& dec, std::stop_token stop) {
    const int rows = g.RowCount() - 1;
    g.setColCount(4);
    g.setCell(3, 0, "未发生数");
    for (int i = 1; i <= rows; ++i)
        if (valueAt(g, 2, i) > valueAt(g, 1, i)) throw CheckError(tooManyOccurrences(i));

    const int totalRow = appendTotalRow(g);
    for (int i = 1; i <= rows; ++i) writeValue(g, 3, i, finite(valueAt(g, 1, i) - valueAt(g, 2, i)));
    for (int k = 1; k <= 3; ++k) {
        long double sum = 0;
        for (int i = 1; i <= rows; ++i) sum = finite(sum + valueAt(g, k, i));
        writeValue(g, k, totalRow, sum);
    }

    Accumulator acc;
    acc.n = valueAt(g, 1, totalRow);
    for (int i = 1; i <= rows; ++i)
        for (int k = 2; k <= 3; ++k) acc.add(valueAt(g, k, i), valueAt(g, 1, i), valueAt(g, k, totalRow));
    return finish(RxcFormat::Counts, acc, rows - 1, dec, 2, std::move(stop));
}

RxcResult ratesFormat(TextGrid& g, const DecimalSettings& dec, std::stop_token stop) {
    const int rows = g.RowCount() - 1;
    g.setColCount(5);
    g.setCell(3, 0, "发生数");
    g.setCell(4, 0, "未发生数");

    // Occurrences are the rate applied to the group size, as whole numbers. A
    // rate above 100 % would give more occurrences than subjects and a
    // negative count in the tested table, so it is refused like an occurrence
    // count above the group size.
    std::vector<long double> sizes, occurrences;
    for (int i = 1; i <= rows; ++i) {
        const long double n = valueAt(g, 1, i);
        const long double x = RoundFloat(0, finite(n * valueAt(g, 2, i) / 100));
        if (x > n) throw CheckError(tooManyOccurrences(i));
        sizes.push_back(n);
        occurrences.push_back(x);
    }

    const int totalRow = appendTotalRow(g);
    long double sumN = 0, sumX = 0;
    for (int i = 1; i <= rows; ++i) {
        const long double n = sizes[static_cast<std::size_t>(i - 1)], x = occurrences[static_cast<std::size_t>(i - 1)];
        writeValue(g, 3, i, x);
        writeValue(g, 4, i, finite(n - x));
        sumN = finite(sumN + n);
        sumX = finite(sumX + x);
    }
    writeValue(g, 1, totalRow, sumN);
    writeValue(g, 3, totalRow, sumX);
    writeValue(g, 4, totalRow, finite(sumN - sumX));

    Accumulator acc;
    acc.n = sumN;
    for (int i = 1; i <= rows; ++i)
        for (int k = 3; k <= 4; ++k) acc.add(valueAt(g, k, i), valueAt(g, 1, i), valueAt(g, k, totalRow));
    return finish(RxcFormat::Rates, acc, rows - 1, dec, 2, std::move(stop));
}

bool hasTotalColumn(const TextGrid& g) { return g.ColCount() > 1 && g.cell(g.ColCount() - 1, 0) == kTotal; }
bool hasTotalRow(const TextGrid& g) { return g.RowCount() > 1 && g.cell(0, g.RowCount() - 1) == kTotal; }

// The data columns the run reads: every column but an earlier run's totals
// in the table format, group size and count or rate in the others (their
// derived columns are rewritten).
int typedColumns(const TextGrid& g, RxcFormat format) {
    const int cols = g.ColCount() - 1 - (hasTotalColumn(g) ? 1 : 0);
    return format == RxcFormat::Table ? cols : std::min(cols, 2);
}

// A chi-square on text, a negative count, group size or rate is meaningless,
// so such a cell stops the run before anything in the grid changes. A blank
// cell is a count of 0.
void refuseBadCells(const TextGrid& g, RxcFormat format) {
    const int rows = g.RowCount() - 1 - (hasTotalRow(g) ? 1 : 0);
    const int cols = typedColumns(g, format);
    for (int i = 1; i <= rows; ++i)
        for (int k = 1; k <= cols; ++k) {
            if (blankCell(g, k, i)) continue;
            const std::string name = format == RxcFormat::Table ? std::string() : rxcColumnTitle(format, k);
            long double value = 0;
            if (!readsAsNumber(g.cell(k, i), &value))
                throw ConversionError(g.cell(k, i), notNumberCellMessage(i, k, name, g.cell(k, i)));
            if (value < 0) throw CheckError(negativeCellMessage(i, k, name));
        }
}

}  // namespace

RxcResult analyseRxc(TextGrid& g, RxcFormat format, const DecimalSettings& dec, std::stop_token stop) {
    refuseBadCells(g, format);
    const int cols = typedColumns(g, format);
    // Results of an earlier run go first, so that repeated runs agree.
    if (hasTotalColumn(g)) g.deleteCol(g.ColCount() - 1);
    if (hasTotalRow(g)) g.deleteRow(g.RowCount() - 1);

    for (int row = 1; row < g.RowCount(); ++row)
        for (int col = 1; col <= cols; ++col) countOrZero(g, col, row);

    const int neededCols = format == RxcFormat::Table ? 1 : 2;
    if (g.RowCount() < 2 || g.ColCount() - 1 < neededCols) throw CheckError("表格中没有数据。");

    RxcResult r;
    switch (format) {
        case RxcFormat::Table: r = tableFormat(g, dec, stop); break;
        case RxcFormat::Counts: r = countsFormat(g, dec, stop); break;
        case RxcFormat::Rates: r = ratesFormat(g, dec, stop); break;
    }
    g.setFocus(1, 1);
    return r;
}

std::string renderRxc(const RxcResult& r) {
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    out << rep::titleRow("卡方检验");
    out << rep::chiSquareRows(r.df, r.chi, r.p, r.pUnrounded, r.p_dec);
    if (r.count1 > 0 || r.count5 > 0) {
        // The counts-format page writes its two count texts without the blank
        // after the line break.
        const auto countLine = [&r](int count, std::string_view text) {
            const std::string item = formatNumber(count) + std::string(text);
            return r.format == RxcFormat::Counts ? rep::tightLine(item) : rep::line(item);
        };
        std::string note;
        if (r.count1 > 0) note += countLine(r.count1, "个理论频数小于1");
        if (r.count5 > 0) note += countLine(r.count5, "个理论频数小于5");
        note +=
            "行乘列卡方检验时，要求不能有20%以上的单元格理论频数小于5，或者不能有任意一个单元格理论频数小于1，"
            "否则容易出现偏差。";
        out << rep::titleRow(note);
    }
    if (r.exact) {
        if (r.exact->simulated) {
            out << rep::labelRow("Fisher精确检验p(蒙特卡罗模拟100万次)", exactPText(r.exact->p, r.p_dec));
            out << rep::labelRow("模拟p的标准误", formatNumber(r.exact->standardError));
        } else {
            out << rep::labelRow("Fisher精确检验p(Freeman-Halton)", exactPText(r.exact->p, r.p_dec));
        }
    }
    if (r.cramersV) out << rep::labelRow("Cramér's V", formatNumber(*r.cramersV));
    if (r.emptyLinesNote) out << rep::titleRow(rep::blue(*r.emptyLinesNote));
    return std::move(out).finish();
}

std::string jshcl(TextGrid& grid, RxcFormat format, const DecimalSettings& dec, std::stop_token stop) {
    return renderRxc(analyseRxc(grid, format, dec, std::move(stop)));
}

namespace {
std::string cellName(int row, int col, std::string_view name) {
    std::string cell = "第" + std::to_string(row) + "行第" + std::to_string(col) + "列";
    if (!name.empty()) cell += "（" + std::string(name) + "）";
    return cell;
}
}  // namespace

std::string negativeCellMessage(int row, int col, std::string_view name) {
    return cellName(row, col, name) + "的数值不能为负数。";
}

std::string notNumberCellMessage(int row, int col, std::string_view name, std::string_view text) {
    return cellName(row, col, name) + quoteInput(text) + "不是有效的数值。";
}

int gridSize(std::string_view text) {
    const int size = parseInteger(text);
    if (size > kMaxGridSize)
        throw CheckError("表格最多" + std::to_string(kMaxGridSize) + "行、" + std::to_string(kMaxGridSize) + "列，" +
                         quoteInput(text) + "超出了这个范围。");
    return size;
}

std::string variableTitle(int i) { return "变量" + std::to_string(i); }

std::string rxcColumnTitle(RxcFormat format, int col) {
    if (format == RxcFormat::Table) return variableTitle(col);
    if (col == 1) return "样本数";
    return format == RxcFormat::Counts ? "发生数" : "%";
}

TextGrid rxcGrid(RxcFormat format, int rows, int cols) {
    TextGrid g(cols + 1, rows + 1);
    for (int i = 1; i <= rows; ++i) g.setCell(0, i, std::to_string(i));
    const int titled = format == RxcFormat::Table ? cols : 2;
    for (int k = 1; k <= titled; ++k) g.setCell(k, 0, rxcColumnTitle(format, k));
    return g;
}

}  // namespace tallymere
