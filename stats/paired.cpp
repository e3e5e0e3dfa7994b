/*
 * Works out the paired four-fold analysis and lays it out as report rows. analysePaired refuses
 * unusable tables first, then fills a PairedResult with rounded values; renderPaired computes no
 * statistic, but formats that result, orders the two chi-square blocks and adds notes. jspdzl runs
 * the two in turn, so a refused table throws before any report text exists.
 */
#include "stats/paired.hpp"

#include <cmath>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"
#include "stats/kernels.hpp"
#include "stats/rxc.hpp"

namespace tallymere {

namespace rep = report;

std::array<long double, 5> pairedTotals(const FourFoldCells& t) {
    const FourFoldMargins m = fourFoldMargins(t);
    return {finite(m.r1), finite(m.r2), finite(m.c1), finite(m.c2), m.n};
}

namespace {

// The p-value is taken from the statistic after rounding, with 1 degree of freedom, so the two
// printed figures agree: at 2 decimals a chi of 3.8416 becomes 3.84 and p belongs to 3.84.
// pUnrounded is that same p before roundP.
McNemarSection mcNemar(const FourFoldCells& t, bool corrected, const DecimalSettings& dec) {
    const long double chi = RoundFloat(dec.test_dec, mcNemarChiSquare(t, corrected));
    const long double p = chiSquareTail(1, chi);
    return {chi, roundP(dec.p_dec, p), p};
}

}  // namespace

PairedResult analysePaired(const FourFoldCells& t, const DecimalSettings& dec) {
    // Counts cannot be negative, and McNemar's test compares the two kinds of
    // discordant pairs, so it needs at least one of them.
    if (const std::optional<std::size_t> i = firstNegativeCell(t)) {
        static const char* const kLetters[] = {"a", "b", "c", "d"};
        // The cell index runs row by row: 2 gives row 2, column 1 and the letter c.
        throw CheckError(negativeCellMessage(static_cast<int>(*i / 2) + 1, static_cast<int>(*i % 2) + 1, kLetters[*i]));
    }
    PairedResult r;
    r.discordant = discordantPairs(t);
    r.p_dec = dec.p_dec;
    if (r.discordant == 0) throw CheckError("b+c=0，即没有结果不一致的对子，无法进行配对卡方检验。");
    r.uncorrected = mcNemar(t, false, dec);
    r.corrected = mcNemar(t, true, dec);
    r.kappa = RoundFloat(dec.test_dec, fourFoldKappa(t, fourFoldMargins(t)));

    // The paired odds ratio b/c with the logit interval that belongs to it:
    // exp(ln(b/c) ± 1.96·√(1/b + 1/c)).
    if (t.b * t.c != 0) {
        const long double odds = divide(t.b, t.c);
        // For b = 20 and c = 10 the odds are 2 and se is √(0.05 + 0.1) ≈ 0.387.
        const long double se = checkedSqrt(divide(1, t.b) + divide(1, t.c));
        r.oddsRatio = oddsRatioWithInterval(odds, se, dec.test_dec);
    }
    if (dec.exact_p) {
        // The binomial results need whole counts, so b and c are rounded here. The check for c = 0
        // then uses the rounded count: c = 0.4 has a logit interval but no exact one, while b = 0
        // with c = 5 has only the exact one.
        const long long b = wholeCount(t.b), c = wholeCount(t.c);
        r.exactP = roundP(dec.p_dec, mcNemarExactP(b, c));
        if (c != 0) r.exactOddsRatio = roundedEstimate(pairedOddsRatioExact(b, c), dec.test_dec);
    }
    return r;
}

namespace {

// withDf is false where the caller has already put out one df row for both blocks. The range row
// gets the unrounded p, so a p of 0.0496 shown as 0.05 is still judged as 0.0496.
std::string section(std::string_view title, bool withDf, const McNemarSection& s, int p_dec) {
    std::string rows = rep::titleRow(title);
    if (withDf) rows += rep::labelRow("自由度", "1");
    return rows + rep::labelRow("卡方", formatNumber(s.chi)) + rep::labelRow("p(双侧)", rep::pValueHtml(s.p, p_dec)) +
           rep::pRangeRow(s.pUnrounded);
}

}  // namespace

std::string renderPaired(const PairedResult& r) {
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    if (mcNemarCorrectionAdvised(r.discordant)) {
        // Few discordant pairs: the corrected statistic first, one df row on top.
        out << rep::labelRow("自由度", "1");
        out << section("卡方检验(校正)", false, r.corrected, r.p_dec)
            << section("卡方检验", false, r.uncorrected, r.p_dec);
        out << rep::titleRow("(b+c)<40，*建议取校正值");
    } else {
        out << section("卡方检验", true, r.uncorrected, r.p_dec)
            << section("卡方检验(校正)", true, r.corrected, r.p_dec);
        out << rep::titleRow("(b+c)≥40，*建议取非校正值");
    }
    out << rep::labelRow("Kappa", formatNumber(r.kappa));
    if (r.oddsRatio) {
        out << rep::labelRow("OR (OR=b/c)", formatNumber(r.oddsRatio->orv));
        out << rep::labelRow("OR 95% CI", r.oddsRatio->ci);
    }
    if (r.exactP) {
        out << rep::labelRow("McNemar精确p(二项分布,双侧)", exactPText(*r.exactP, r.p_dec));
        // The recommendation stays; the reader is told when the exact p would conclude otherwise.
        const long double advised = mcNemarCorrectionAdvised(r.discordant) ? r.corrected.p : r.uncorrected.p;
        // Both p-values are compared as rounded to p_dec, and 0.05 itself counts as not below: at
        // 2 decimals 0.0496 is on the upper side.
        if ((*r.exactP < 0.05L) != (advised < 0.05L))
            out << rep::titleRow("注：精确p与建议的卡方检验p分处0.05两侧，结论不同；精确p不依赖大样本近似。");
        if (r.exactOddsRatio)
            out << rep::labelRow("OR (OR=b/c) 95% CI(精确)", ratioIntervalText(*r.exactOddsRatio));
        else
            out << rep::titleRow("c=0，无法给出OR (OR=b/c)及其精确95% CI");
    }
    return std::move(out).finish();
}

std::string jspdzl(const FourFoldCells& cells, const DecimalSettings& dec) {
    return renderPaired(analysePaired(cells, dec));
}

}  // namespace tallymere
