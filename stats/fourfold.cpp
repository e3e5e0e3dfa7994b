/*
 * Turns the four cells of a table into a rounded FourFoldResult and, as a separate step, turns
 * that result into report rows. The analysis takes the margins first, then the expected counts,
 * and lets the smallest of these and n pick the branch; rendering reads the stored branch and
 * flags and decides nothing afresh. Small helpers build cells from sample sizes with counts or
 * rates. Two further entries stand apart from the branch choice: one gives the p-value of a typed
 * chi-square, the other runs Fisher's test on whole-number cells.
 */
#include "stats/fourfold.hpp"

#include <cmath>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"

namespace tallymere {

namespace rep = report;

// Both limits are built from the unrounded ratio, so rounding never feeds back into the logarithm.
// For cells 10 5 / 4 12 the ratio is 6 and se about 0.796, which gives limits of about 1.26 and
// 28.55 at two decimals.
Torrec oddsRatioWithInterval(long double odds, long double se, int test_dec) {
    const long double lnOr = checkedLog(odds);
    Torrec r;
    r.orv = RoundFloat(test_dec, odds);
    r.lower = RoundFloat(test_dec, finite(std::exp(lnOr - 1.96L * se)));
    r.upper = RoundFloat(test_dec, finite(std::exp(lnOr + 1.96L * se)));
    r.ci = formatNumber(r.lower) + "-" + formatNumber(r.upper);
    return r;
}

Torrec jsor(const FourFoldCells& t, int test_dec) {
    const long double odds = divide(finite(t.a * t.d), finite(t.b * t.c));
    // Each cell is a divisor here, which is why analyseFourFold calls this only when none is 0.
    const long double se = checkedSqrt(divide(1, t.a) + divide(1, t.b) + divide(1, t.c) + divide(1, t.d));
    return oddsRatioWithInterval(odds, se, test_dec);
}

FourFoldResult analyseFourFold(const FourFoldCells& t, const DecimalSettings& dec) {
    // Must come before the margins: a negative cell could hide inside a positive row or column
    // total.
    if (firstNegativeCell(t)) throw CheckError(kNegativeFourFoldCell);
    FourFoldResult r;
    const FourFoldMargins m = fourFoldMargins(t);
    r.n = m.n;
    const std::array<long double, 4> expected = expectedCounts(m);
    const long double minT = smallestExpected(m);

    r.smallN = smallSample(m.n);
    r.minTBelow1 = expectedBelowOne(minT);
    // The branch is chosen on the unrounded smallest count. A min(T) of 4.996 takes the corrected
    // branch although two decimals would show it as 5.
    r.branch = fourFoldBranch(m.n, minT);
    r.p_dec = dec.p_dec;
    // The Fisher branch shows its expected counts to test_dec, the chi-square
    // branches to proc_dec.
    const int tDec = r.branch == FourFoldBranch::Fisher ? dec.test_dec : dec.proc_dec;
    for (std::size_t i = 0; i < expected.size(); ++i) r.expected[i] = RoundFloat(tDec, expected[i]);

    // In the Fisher branch both sections keep their zero defaults, and renderFourFold does not
    // read them there.
    if (r.branch != FourFoldBranch::Fisher) {
        // Each p-value is that of the statistic as shown.
        const long double chi = RoundFloat(dec.test_dec, fourFoldChiSquare(t, m, false));
        const long double chic = RoundFloat(dec.test_dec, fourFoldChiSquare(t, m, true));
        const long double p = chiSquareTail(1, chi), pc = chiSquareTail(1, chic);
        // The third value is the same p before rounding, kept so that the range row does not
        // depend on p_dec.
        r.uncorrected = {chi, roundP(dec.p_dec, p), p};
        r.corrected = {chic, roundP(dec.p_dec, pc), pc};
    }
    r.fisherP = roundedFisher(t, dec.p_dec);
    // A zero cell would make a term of the standard error 1/0, so the odds ratio stays empty and
    // its rows drop out of the report.
    if (t.a != 0 && t.b != 0 && t.c != 0 && t.d != 0) r.oddsRatio = jsor(t, dec.test_dec);
    if (dec.exact_p) r.effects = fourFoldEffects(t, dec);
    return r;
}

namespace {

// Ta and Tb side by side on one line of the cell, Tc and Td on the next.
std::string expectedCountsText(const std::array<long double, 4>& e) {
    return rep::line(rep::sideBySide("Ta=" + formatNumber(e[0]), "Tb=" + formatNumber(e[1]))) +
           rep::sideBySide("Tc=" + formatNumber(e[2]), "Td=" + formatNumber(e[3]));
}

// The shown p and the range row can look different at a boundary: 0.0496 shown to two decimals is
// 0.05, while the range is still read from 0.0496.
std::string section(std::string_view title, const ChiSquareSection& s, int p_dec) {
    return rep::titleRow(title) + rep::labelRow("卡方", formatNumber(s.chi)) +
           rep::labelRow("p(双侧)", rep::pValueHtml(s.p, p_dec)) + rep::pRangeRow(s.pUnrounded);
}

}  // namespace

std::string renderFourFold(const FourFoldResult& r) {
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    if (r.branch == FourFoldBranch::Fisher) {
        out << rep::titleRow("卡方检验") << rep::titleRow(expectedCountsText(r.expected));
        // At least one of the two notes applies, since the same two conditions lead to this
        // branch; with both, the n line comes first.
        std::string note;
        if (r.smallN) note += rep::line(rep::blue("n=" + formatNumber(r.n) + "，n<40"));
        if (r.minTBelow1) note += rep::blue("min(T)<1");
        out << rep::titleRow(note);
        out << rep::titleRow(rep::blue("请使用Fisher精确检验法检验"));
    } else {
        // Both statistics are printed either way; the branch settles which comes first and which
        // one the closing advice names.
        const bool uncorrectedFirst = r.branch == FourFoldBranch::Uncorrected;
        out << rep::labelRow("自由度", "1");
        out << (uncorrectedFirst ? section("卡方检验", r.uncorrected, r.p_dec)
                                 : section("卡方检验(校正)", r.corrected, r.p_dec));
        out << (uncorrectedFirst ? section("卡方检验(校正)", r.corrected, r.p_dec)
                                 : section("卡方检验", r.uncorrected, r.p_dec));
        out << rep::titleRow(rep::line(expectedCountsText(r.expected)) + "n=" + formatNumber(r.n) + "，n≥40，" +
                             (uncorrectedFirst ? rep::line("min(T)≥5") + "*建议卡方取非校正值"
                                               : rep::line("1≤min(T)<5") + "*建议卡方取校正值"));
    }
    if (r.fisherP) {
        out << rep::labelRow("Fisher(双侧)p", rep::pValueHtml(r.fisherP->p2, r.p_dec));
        out << rep::labelRow("Fisher(单侧)p", rep::pValueHtml(r.fisherP->p1, r.p_dec));
    }
    if (r.oddsRatio) {
        out << rep::labelRow("OR", formatNumber(r.oddsRatio->orv));
        out << rep::labelRow("OR 95% CI", r.oddsRatio->ci);
    }
    if (r.effects) out << fourFoldEffectRows(*r.effects);
    // The builder is given up to finish(), so no row can be added after this.
    return std::move(out).finish();
}

std::string sgbkf(const FourFoldCells& cells, const DecimalSettings& dec) {
    return renderFourFold(analyseFourFold(cells, dec));
}

// An occurrence count above its sample size gives a negative cell, as n1 = 10 and a = 12 give b =
// −2; analyseFourFold then refuses the table.
FourFoldCells cellsFromCounts(long double n1, long double a, long double n2, long double c) {
    return {a, finite(n1 - a), c, finite(n2 - c)};
}

FourFoldCells cellsFromRates(long double n1, long double rate1, long double n2, long double rate2) {
    // Only the occurrences are rounded and the rest is taken by subtraction, so each row still
    // adds up to its sample size: 25% of 50 is 12.5, which becomes a = 13 and b = 37.
    const long double a = RoundFloat(0, finite(rate1 * n1 / 100));
    const long double c = RoundFloat(0, finite(rate2 * n2 / 100));
    return {a, finite(n1 - a), c, finite(n2 - c)};
}

long double jskfpz(std::string_view chiText, std::string_view dfText, int p_dec) {
    // Blanks alone count as an empty field.
    const auto empty = [](std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; };
    // The chi-square text is checked and parsed before the other field is looked at, and the range
    // checks come last. A value of -1 with a blank second field therefore reports the missing
    // degrees of freedom.
    if (empty(chiText)) throw CheckError("请输入卡方值。");
    const long double chi = parseNumber(chiText);
    if (empty(dfText)) throw CheckError("请输入自由度。");
    const int df = parseInteger(dfText);
    if (chi < 0) throw CheckError("卡方值不能为负数。");
    if (df < 1) throw CheckError("自由度不能小于1。");
    return kf2p(df, chi, p_dec);
}

FisherPageResult jszjgl(const FourFoldCells& t, const DecimalSettings& dec) {
    FisherPageResult r;
    r.cells = {wholeCount(t.a), wholeCount(t.b), wholeCount(t.c), wholeCount(t.d)};
    const auto [a, b, c, d] = r.cells;
    // Summed from the whole cells, not from the input, so the totals agree with the cells shown:
    // 1.4 and 1.4 count as 1 + 1 = 2.
    r.totals = {a + b, c + d, a + c, b + d, a + b + c + d};
    const Tfisherrec f = fisher(a, b, c, d);
    r.p = Tfisherrec{roundP(dec.p_dec, f.p1), roundP(dec.p_dec, f.p2)};
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    out << rep::titleRow("Fisher精确检验");
    out << rep::labelRow("p(双侧)", rep::pValueHtml(r.p->p2, dec.p_dec));
    out << rep::labelRow("p(单侧)", rep::pValueHtml(r.p->p1, dec.p_dec));
    if (dec.exact_p) {
        // Takes the original cells, but fourFoldEffects applies the same wholeCount, so these rows
        // describe the same table as the p-values above.
        r.effects = fourFoldEffects(t, dec, FourFoldEffectSet::FisherOnly);
        out << fourFoldEffectRows(*r.effects);
    }
    r.report = std::move(out).finish();
    return r;
}

}  // namespace tallymere
