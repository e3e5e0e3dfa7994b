/*
 * Completes a square grid of paired counts with its totals, then tests its symmetry and measures
 * agreement on the diagonal. Input is checked in full first, so a refused cell leaves the grid as
 * it was; only then are totals added and counts copied into numbers. The statistics are computed
 * from that copy, and the rendering step reads nothing but the rounded result. A grid completed
 * once can be analysed again after its counts are edited.
 */
#include "stats/rxr.hpp"

#include <vector>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"
#include "stats/kernels.hpp"
#include "stats/rxc.hpp"

namespace tallymere {

namespace rep = report;

namespace {
constexpr const char* kTotal = "合计";
}

RxrResult analyseRxr(TextGrid& g, const DecimalSettings& dec) {
    if (g.ColCount() != g.RowCount()) throw CheckError("R×R列联表的行数和列数应相等。");
    // The label at the foot of column 0 marks a grid that already has totals, so a second run
    // overwrites them instead of counting them as a category. Three categories take 4 rows without
    // totals and 5 with them; both give categories = 3.
    const bool hasTotals = g.RowCount() >= 2 && g.cell(0, g.RowCount() - 1) == kTotal;
    // Text that is not a number and a negative count stop the run before the
    // grid changes; a blank cell is a count of 0 (rewritten "0" below).
    const int categories = g.RowCount() - (hasTotals ? 2 : 1);
    for (int i = 1; i <= categories; ++i)
        for (int j = 1; j <= categories; ++j) {
            if (blankCell(g, j, i)) continue;
            long double value = 0;
            if (!readsAsNumber(g.cell(j, i), &value))
                throw ConversionError(g.cell(j, i), notNumberCellMessage(i, j, {}, g.cell(j, i)));
            if (value < 0) throw CheckError(negativeCellMessage(i, j));
        }
    if (!hasTotals) {
        g.setColCount(g.ColCount() + 1);
        g.setRowCount(g.RowCount() + 1);
        g.setCell(g.ColCount() - 1, 0, kTotal);
        g.setCell(0, g.RowCount() - 1, kTotal);
    }
    const int k = g.RowCount() - 2;
    // counts[i][j]: row i, column j, from 0.
    std::vector<std::vector<long double>> counts(static_cast<std::size_t>(k));
    // Grid cells are addressed column first, counts row first, hence the swapped indices.
    for (int i = 1; i <= k; ++i)
        for (int j = 1; j <= k; ++j) counts[static_cast<std::size_t>(i - 1)].push_back(countOrZero(g, j, i));
    auto n = [&](int i, int j) { return counts[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]; };

    std::vector<long double> rowTotal(static_cast<std::size_t>(k) + 1), colTotal(static_cast<std::size_t>(k) + 1);
    long double total = 0;
    for (int i = 1; i <= k; ++i) {
        long double r = 0, c = 0;
        // One pass sums row i and column i together by swapping the indices of n.
        for (int j = 1; j <= k; ++j) {
            r = finite(r + n(i, j));
            c = finite(c + n(j, i));
        }
        rowTotal[static_cast<std::size_t>(i)] = r;
        colTotal[static_cast<std::size_t>(i)] = c;
        g.setCell(k + 1, i, formatNumber(r));
        g.setCell(i, k + 1, formatNumber(c));
        total = finite(total + r);
    }
    g.setCell(k + 1, k + 1, formatNumber(total));

    // Bowker: pairs with no off-diagonal subjects take no part in the test.
    RxrResult result;
    long double chi = 0;
    int emptyPairs = 0;
    for (int i = 1; i < k; ++i) {
        // Each pair above the diagonal adds (difference squared) / sum: counts 10 and 4 give 36 /
        // 14, about 2.571. An empty pair would divide by zero, so it is skipped and costs a degree
        // of freedom: k = 4 with one empty pair leaves 6 - 1 = 5.
        for (int j = i + 1; j <= k; ++j) {
            const long double d = finite(n(i, j) + n(j, i));
            if (d == 0) {
                ++emptyPairs;
                continue;
            }
            const long double diff = finite(n(i, j) - n(j, i));
            chi = finite(chi + divide(finite(diff * diff), d));
        }
    }
    result.chi = RoundFloat(dec.test_dec, chi);
    result.df = k * (k - 1) / 2 - emptyPairs;
    // With every pair empty df is 0 and chi 0: the upper tail at 0 is 1.
    result.pUnrounded = chiSquareTail(result.df, result.chi);
    result.p = roundP(dec.p_dec, result.pUnrounded);
    result.p_dec = dec.p_dec;

    long double diagonal = 0, chance = 0;
    for (int i = 1; i <= k; ++i) {
        diagonal = finite(diagonal + n(i, i));
        chance = finite(chance + finite(rowTotal[static_cast<std::size_t>(i)] * colTotal[static_cast<std::size_t>(i)]));
    }
    // Rows 20, 5 and 10, 15 give po = 35 / 50 = 0.7, pe = (25 × 30 + 25 × 20) / 2500 = 0.5 and a
    // kappa of 0.4. With all subjects in one diagonal cell pe is 1, and kappa stays absent.
    if (total != 0) {
        const long double po = divide(diagonal, total);
        const long double pe = divide(chance, finite(total * total));
        if (1 - pe != 0) result.kappa = RoundFloat(dec.test_dec, finite((po - pe) / (1 - pe)));
    }
    if (dec.exact_p && result.kappa)
        if (const auto kappa = kappaWithInterval(counts)) result.kappaInterval = roundedEstimate(*kappa, dec.test_dec);
    return result;
}

std::string renderRxr(const RxrResult& r) {
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    out << rep::titleRow("卡方检验");
    out << rep::chiSquareRows(r.df, r.chi, r.p, r.pUnrounded, r.p_dec);
    if (r.kappa) out << rep::labelRow("Kappa", formatNumber(*r.kappa));
    if (r.kappaInterval)
        out << rep::labelRow("Kappa 95% CI",
                             rep::interval(formatNumber(r.kappaInterval->lower), formatNumber(r.kappaInterval->upper)));
    return std::move(out).finish();
}

std::string jsrrpdzl(TextGrid& grid, const DecimalSettings& dec) { return renderRxr(analyseRxr(grid, dec)); }

// The grid starts without totals, its corner and counts unset; analyseRxr adds the last row and
// column.
TextGrid rxrGrid(int k) {
    TextGrid g(k + 1, k + 1);
    for (int i = 1; i <= k; ++i) {
        g.setCell(0, i, variableTitle(i));
        g.setCell(i, 0, variableTitle(i));
    }
    return g;
}

}  // namespace tallymere
