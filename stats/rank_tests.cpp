/*
 * Runs the Wilcoxon signed-rank, Wilcoxon rank-sum and Kruskal–Wallis tests on sheet columns, each
 * in separate steps that gather samples, analyse them into a result struct, and render that struct
 * as report markup. The analyses pool or subtract the data, turn it into doubled mid-ranks, and
 * hand these whole-number scores to the exact distributions or, for larger data, to a normal, χ²
 * or simulated approximation. Rank sums are halved for the results, while the exact functions get
 * the doubled sums. Input that cannot be tested ends in a CheckError, so the render functions work
 * from a finished result and compute no statistics themselves.
 */
#include "stats/rank_tests.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "report/document.hpp"
#include "stats/checked.hpp"
#include "stats/kernels.hpp"
#include "stats/math_policy.hpp"
#include "stats/rank_exact.hpp"
#include "stats/rank_tables.hpp"

namespace tallymere {

namespace rep = report;

namespace {

// The 0.975 quantile of the standard normal, which leaves 2.5% in each tail of a 95% interval.
constexpr long double kZ975 = 1.959963984540054235524594430520551527955550L;

// Two-sided p of a standard normal z: 2·P(Z ≥ |z|).
long double normalTwoSidedP(long double z) {
    const boost::math::normal_distribution<long double, MathPolicy> dist;
    // The complement asks for the upper tail directly, so a tiny p keeps digits that 1 − cdf would
    // lose. Doubling is capped at 1 against rounding when z is near 0.
    return std::min(1.0L, 2 * finite(boost::math::cdf(boost::math::complement(dist, std::fabs(z)))));
}

// The continuity-corrected z of a statistic with its mean and variance:
// |S − E S| less ½ (not below 0), over the standard deviation, with the sign
// of S − E S.
long double correctedZ(long double s, long double mean, long double variance) {
    const long double d = s - mean;
    // Example: s = 12, mean = 20, variance = 16 gives d = −8, shrunk = 7.5 and z = −1.875. A
    // statistic within ½ of its mean gives z = 0, where the correction would otherwise push it
    // past the mean to the other side.
    const long double shrunk = std::max(std::fabs(d) - 0.5L, 0.0L);
    return std::copysign(divide(shrunk, checkedSqrt(variance)), d);
}

// The sorted values' order statistic k (from 1).
long double orderStat(const std::vector<long double>& sorted, long long k) {
    // There is no range check here: k must lie in 1 … sorted.size(), which shiftInterval ensures
    // by clamping.
    return sorted[static_cast<std::size_t>(k - 1)];
}

// The 95% interval from the sorted Walsh averages or differences: exact
// with the null counts of the untied statistic (as the textbooks' order
// statistics), or from the normal approximation: the limits are the shifts
// at which the continuity-corrected z of the shifted data crosses ±1.96,
// the order statistics k = ⌈M/2 − ½ − 1.96σ⌉ and M + 1 − k, with σ² the
// statistic's variance at a shift that makes no new ties (the ties within
// the data kept), as R's wilcox.test finds them by root search.
IntervalEstimate shiftInterval(const std::vector<long double>& sorted, const std::vector<std::uint64_t>* counts,
                               long double variance) {
    // M is the number of pairs, and the statistic takes the values 0 … M, so counts must have M +
    // 1 entries for q to match a place in sorted. At least one value is needed: with M = 0 the
    // clamp to 1 … M has no valid range.
    const auto M = static_cast<long long>(sorted.size());
    long long qu = 0;
    if (counts) {
        // The smallest q with P(X ≤ q) ≥ 0.025.
        long double all = 0, cum = 0;
        for (const std::uint64_t c : *counts) all += static_cast<long double>(c);
        for (std::size_t q = 0; q < counts->size(); ++q) {
            cum += static_cast<long double>((*counts)[q]);
            // 40·cum ≥ all is cum/all ≥ 0.025 without the inexact constant. Example: 8 untied
            // differences have 256 sign patterns and cumulated counts 1, 2, 3, 5, 7; 40·5 = 200
            // falls short and 40·7 = 280 does not, so q = 4. With M = 36 the limits are the 4th
            // and 33rd values.
            if (40 * cum >= all) {
                qu = static_cast<long long>(q);
                break;
            }
        }
    } else {
        // Example: 100 untied differences give M = 5050 and σ ≈ 290.84, so 2525 − 0.5 − 570.03 =
        // 1954.47 rounds up to 1955, and the limits are the 1955th and 3096th values.
        qu = static_cast<long long>(std::ceil(static_cast<long double>(M) / 2 - 0.5L - kZ975 * std::sqrt(variance)));
    }
    // Small samples can give 0 or less. With 5 differences q = 0 already holds 1/32 ≥ 0.025, so qu
    // becomes 1 and the interval is the whole range of sorted, the widest the data can give.
    qu = std::clamp(qu, 1LL, M);
    const long long ql = M - qu;
    IntervalEstimate e;
    e.lower = orderStat(sorted, qu);
    e.upper = orderStat(sorted, std::clamp(ql + 1, 1LL, M));
    const auto middle = static_cast<std::size_t>(M / 2);
    // The point estimate is the median of the sorted pairs, the Hodges–Lehmann estimate; it does
    // not depend on which way the limits were found.
    e.value = M % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    return e;
}

std::string pText(long double p, int p_dec) { return rep::pValueHtml(p, p_dec); }

}  // namespace

// Takes a copy because it sorts, and callers need their samples in the original order for pairing
// and ranking. The values must not be empty: the even branch reads values[m − 1]. Example: {1, 10,
// 2, 4} gives (2 + 4)/2 = 3.
long double medianOf(std::vector<long double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}

// ---- Signed-rank test ----

SignedRankInput gatherSignedRank(SheetColumns& sheet, SignedRankMode mode, const ColumnChoice& first,
                                 const ColumnChoice& second, std::string_view testValue) {
    SignedRankInput input;
    input.mode = mode;
    // The test value is checked before the column is gathered, so a bad one is reported first.
    // This mode leaves input.second unfilled, and the paired mode does not read testValue.
    if (mode == SignedRankMode::OneSample) {
        if (testValue.empty()) throw CheckError("请输入检验值");
        if (!readsAsNumber(testValue, &input.testValue)) throw CheckError("请输入有效检验值");
        input.first = gatherSample(sheet, first);
        return input;
    }
    auto samples = gatherTwoSamples(sheet, first, second);
    if (!samples) throw CheckError("所选的列没有数据。");
    // Pairs are formed by position, and analyseSignedRank indexes the second sample with the first
    // one's indices, so unequal lengths must stop here.
    if (samples->first.values.size() != samples->second.values.size())
        throw CheckError("两列行数不一致，不能计算配对资料的符号秩检验。");
    input.first = std::move(samples->first);
    input.second = std::move(samples->second);
    return input;
}

// Wraps the grid as SheetColumns so that both kinds of source go through the same checks.
SignedRankInput gatherSignedRank(const TextGrid& sheet, SignedRankMode mode, const ColumnChoice& first,
                                 const ColumnChoice& second, std::string_view testValue) {
    GridColumns columns(sheet);
    return gatherSignedRank(columns, mode, first, second, testValue);
}

// Works on the differences from the second sample or from the test value. r.count keeps the full
// sample size, while r.n counts the non-zero differences and drives everything after the ranking.
// Medians, z, p and the extras are rounded for display; T+, T− and T are exact halves and stay as
// they are.
SignedRankResult analyseSignedRank(const SignedRankInput& in, const DecimalSettings& dec) {
    SignedRankResult r;
    r.mode = in.mode;
    r.name1 = in.first.name;
    r.count = static_cast<int>(in.first.values.size());
    r.median1 = RoundFloat(dec.proc_dec, medianOf(in.first.values));
    r.testValue = in.testValue;
    const bool paired = in.mode == SignedRankMode::Paired;
    if (paired) {
        r.name2 = in.second.name;
        r.median2 = RoundFloat(dec.proc_dec, medianOf(in.second.values));
    }
    std::vector<long double> diffs;
    for (std::size_t i = 0; i < in.first.values.size(); ++i) {
        const long double d = finite(in.first.values[i] - (paired ? in.second.values[i] : in.testValue));
        if (d == 0)
            ++r.zeros;
        else
            diffs.push_back(d);
    }
    // Without this check n would be 0, leaving nothing to rank and a variance of 0.
    if (diffs.empty()) throw CheckError("差值全部为0，不能计算符号秩检验。");
    r.n = static_cast<int>(diffs.size());
    std::vector<long double> magnitudes;
    for (const long double d : diffs) magnitudes.push_back(std::fabs(d));
    const std::vector<long long> scores = doubledMidRanks(magnitudes);
    // Example: differences 3, −1, 1 and 0 drop the zero and rank 3, 1, 1 as doubled scores 6, 3,
    // 3. Then all2 = 12 and plus2 = 9, so T+ = 4.5, T− = 1.5 and T = 1.5.
    long long plus2 = 0, all2 = 0;
    for (std::size_t i = 0; i < diffs.size(); ++i) {
        all2 += scores[i];
        if (diffs[i] > 0) plus2 += scores[i];
    }
    r.tPlus = static_cast<long double>(plus2) / 2;
    r.tMinus = static_cast<long double>(all2 - plus2) / 2;
    r.T = std::min(r.tPlus, r.tMinus);

    const auto n = static_cast<long double>(r.n);
    const long double mean = n * (n + 1) / 4;
    // The ties term lowers the variance: for magnitudes 3, 1, 1 it is 3·4·7/24 − 6/48 = 3.375,
    // which equals the sum of the squared mid-ranks over 4.
    const long double variance = n * (n + 1) * (2 * n + 1) / 24 - tiesSum(magnitudes) / 48;
    r.p.p_dec = dec.p_dec;
    if (r.n <= kSignedRankExactMax) {
        r.p.exact = true;
        // Passes plus2 and not r.tPlus, since scores and observed sum must be on the same doubled
        // scale.
        r.p.p = roundP(dec.p_dec, signedRankExactP(scores, plus2));
    } else {
        const long double z = correctedZ(r.tPlus, mean, variance);
        r.p.z = RoundFloat(dec.test_dec, z);
        r.p.p = roundP(dec.p_dec, normalTwoSidedP(z));
    }
    // The range comes from T and n alone, so with ties it can disagree with the p computed above.
    // It is absent when n is outside the table.
    r.range = signedRankRange(r.T, r.n);
    if (dec.exact_p) {
        RankExtras x;
        // The effect size uses z without the continuity correction, so it can differ from
        // r.p.z/√n. Its sign is positive when the positive differences outweigh the negative ones.
        x.r = RoundFloat(dec.test_dec, divide(r.tPlus - mean, checkedSqrt(variance)) / std::sqrt(n));
        // Counts each pair i ≤ j, a value paired with itself included, and so matches the largest
        // T+. The number grows with n², hence the limit before the list is built; widening first
        // keeps the product out of int.
        const long long pairs = static_cast<long long>(r.n) * (r.n + 1) / 2;
        if (pairs <= kHodgesLehmannMaxPairs) {
            std::vector<long double> walsh;
            walsh.reserve(static_cast<std::size_t>(pairs));
            for (std::size_t i = 0; i < diffs.size(); ++i)
                for (std::size_t j = i; j < diffs.size(); ++j) walsh.push_back((diffs[i] + diffs[j]) / 2);
            std::sort(walsh.begin(), walsh.end());
            x.shiftExact = r.n <= kSignedRankExactMax;
            // These counts assume no ties, unlike signedRankExactP, so with tied data the interval
            // and the p need not agree exactly about the test value.
            const std::vector<std::uint64_t> counts =
                x.shiftExact ? signedRankCounts(r.n) : std::vector<std::uint64_t>{};
            // Shifted, the differences keep their own ties only.
            const long double shiftedVariance = n * (n + 1) * (2 * n + 1) / 24 - tiesSum(diffs) / 48;
            // The ties here are those of the signed differences: 2 and −2 tie in magnitude for the
            // test, but any shift other than 0 separates them.
            IntervalEstimate e = shiftInterval(walsh, x.shiftExact ? &counts : nullptr, shiftedVariance);
            if (!paired) {
                // The estimate of the median itself, not of its distance from M.
                e.value += in.testValue;
                e.lower += in.testValue;
                e.upper += in.testValue;
            }
            // Rounded after the test value is added back, so that rounding acts on the limits as
            // shown.
            x.shift = roundedEstimate(e, dec.proc_dec);
        }
        r.extras = x;
    }
    return r;
}

namespace {

// The rows shown after the rank sums of both rank tests.
void renderP(rep::ReportBuilder& out, const RankP& p, const std::optional<std::string>& range, int span) {
    // An exact p has no z, so that row appears with the normal approximation alone. The range text
    // already carries its markup escapes and goes in unchanged.
    if (p.exact) {
        out << rep::spanRow("p(双侧,精确)", pText(p.p, p.p_dec), span);
    } else {
        out << rep::spanRow("z(连续性校正)", formatNumber(p.z), span);
        out << rep::spanRow("p(双侧,正态近似)", pText(p.p, p.p_dec), span);
    }
    if (range) out << rep::spanRow("p值范围", *range, span);
}

void renderExtras(rep::ReportBuilder& out, const std::optional<RankExtras>& x, std::string_view what, int span) {
    if (!x) return;
    // The shift is missing when there were too many pairs to list; the effect size row still
    // appears then.
    if (x->shift) {
        out << rep::spanRow(std::string(what) + "的Hodges-Lehmann估计", formatNumber(x->shift->value), span);
        out << rep::spanRow(x->shiftExact ? "95%置信区间(精确)" : "95%置信区间(近似)",
                            rep::interval(formatNumber(x->shift->lower), formatNumber(x->shift->upper)), span);
    }
    out << rep::spanRow("效应量r=z/√N", formatNumber(x->r), span);
}

std::string halfText(long double v) { return formatNumber(v); }

}  // namespace

std::string renderSignedRank(const SignedRankResult& r) {
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    const bool paired = r.mode == SignedRankMode::Paired;
    if (paired) {
        out << rep::sampleNamesRow(r.name1, r.name2);
        out << rep::sampleRow("样本量", std::to_string(r.count), std::to_string(r.count));
        out << rep::sampleRow("中位数", formatNumber(r.median1), formatNumber(r.median2));
        out << rep::wideTitleRow("Wilcoxon符号秩检验(配对样本)");
    } else {
        out << rep::sampleRow(rep::kBlank, rep::nameMarkup(r.name1), "检验值");
        out << rep::sampleRow("样本量", std::to_string(r.count), rep::kBlank);
        out << rep::sampleRow("中位数", formatNumber(r.median1), formatNumber(r.testValue));
        out << rep::wideTitleRow("Wilcoxon符号秩检验(单样本)");
    }
    out << rep::sampleSpanRow("非零差值数n", std::to_string(r.n));
    out << rep::sampleRow("T+ / T-", halfText(r.tPlus), halfText(r.tMinus));
    out << rep::sampleSpanRow("T", halfText(r.T));
    renderP(out, r.p, r.range, 2);
    renderExtras(out, r.extras, paired ? "差值中位数" : "中位数", 2);
    if (r.zeros > 0)
        out << rep::wideTitleRow(
            rep::blue("差值为0的有" + std::to_string(r.zeros) + (paired ? "对" : "个") + "，已剔除，不参与编秩。"));
    // finish is called on an rvalue, so out must not be used afterwards.
    return std::move(out).finish();
}

// ---- Rank-sum test ----

RankSumResult analyseRankSum(const Sample& first, const Sample& second, const DecimalSettings& dec) {
    // The pooled values hold the first sample and then the second, and the scores keep that order,
    // so an index below the first sample's size identifies its scores.
    RankSumResult r;
    r.name1 = first.name;
    r.name2 = second.name;
    r.n1 = static_cast<int>(first.values.size());
    r.n2 = static_cast<int>(second.values.size());
    r.median1 = RoundFloat(dec.proc_dec, medianOf(first.values));
    r.median2 = RoundFloat(dec.proc_dec, medianOf(second.values));
    std::vector<long double> all = first.values;
    all.insert(all.end(), second.values.begin(), second.values.end());
    const long double ties = tiesSum(all);
    const auto N = static_cast<long double>(all.size());
    // One group of all N values gives exactly N³ − N, as 27 − 3 = 24 for three equal values. The
    // variance below would then be 0, because ties/(N(N − 1)) equals N + 1.
    if (ties == N * N * N - N) throw CheckError("所有数据都相同，不能计算秩和检验。");
    const std::vector<long long> scores = doubledMidRanks(all);
    long long sum1 = 0, sum2 = 0;
    // Example: {1, 2} against {2, 3, 4} has doubled scores 2, 5, 5, 8, 10, so sum1 = 7 and sum2 =
    // 23, or rank sums 3.5 and 11.5.
    for (std::size_t i = 0; i < scores.size(); ++i) (i < first.values.size() ? sum1 : sum2) += scores[i];
    const auto n1 = static_cast<long double>(r.n1), n2 = static_cast<long double>(r.n2);
    r.rankSum1 = static_cast<long double>(sum1) / 2;
    r.rankSum2 = static_cast<long double>(sum2) / 2;
    r.meanRank1 = RoundFloat(dec.proc_dec, r.rankSum1 / n1);
    r.meanRank2 = RoundFloat(dec.proc_dec, r.rankSum2 / n2);
    // T follows the smaller sample, the first one when sizes are equal, whereas U belongs to the
    // first sample whatever the sizes. In the example U = 3.5 − 3 = 0.5: no value of the first
    // sample exceeds one of the second, and one tied pair counts ½.
    r.T = r.n1 <= r.n2 ? r.rankSum1 : r.rankSum2;
    r.U = r.rankSum1 - n1 * (n1 + 1) / 2;

    const long double mean = n1 * n2 / 2;
    const long double variance = n1 * n2 / 12 * ((N + 1) - ties / (N * (N - 1)));
    r.p.p_dec = dec.p_dec;
    if (r.n1 + r.n2 <= kRankSumExactMax) {
        r.p.exact = true;
        // Uses the first sample's sum even when T comes from the second. The two sums have a fixed
        // total, so they lie equally far from their means and give the same two-sided p.
        r.p.p = roundP(dec.p_dec, rankSumExactP(scores, r.n1, sum1));
    } else {
        const long double z = correctedZ(r.U, mean, variance);
        r.p.z = RoundFloat(dec.test_dec, z);
        r.p.p = roundP(dec.p_dec, normalTwoSidedP(z));
    }
    // The sizes are swapped when needed because rankSumRange returns nothing if its second size is
    // below its first.
    r.range = r.n1 <= r.n2 ? rankSumRange(r.T, r.n1, r.n2) : rankSumRange(r.T, r.n2, r.n1);
    if (dec.exact_p) {
        RankExtras x;
        x.r = RoundFloat(dec.test_dec, divide(r.U - mean, checkedSqrt(variance)) / std::sqrt(N));
        // U counts the pairs in which the first sample's value is larger, so its null counts run
        // over 0 … n1·n2, matching the places in the sorted differences a − b. A positive shift
        // therefore means larger values in the first sample.
        const long long pairs = static_cast<long long>(r.n1) * r.n2;
        if (pairs <= kHodgesLehmannMaxPairs) {
            std::vector<long double> diffs;
            diffs.reserve(static_cast<std::size_t>(pairs));
            for (const long double a : first.values)
                for (const long double b : second.values) diffs.push_back(finite(a - b));
            std::sort(diffs.begin(), diffs.end());
            x.shiftExact = r.n1 + r.n2 <= kRankSumExactMax;
            const std::vector<std::uint64_t> counts =
                x.shiftExact ? rankSumCounts(r.n1, r.n2) : std::vector<std::uint64_t>{};
            // Shifted, the two samples keep the ties within each, none between them.
            const long double withinTies = tiesSum(first.values) + tiesSum(second.values);
            // For {1, 2} and {2, 3, 4} the test's ties term is 6, from the shared 2, but here it
            // is 0, since that tie disappears once one sample is shifted.
            const long double shiftedVariance = n1 * n2 / 12 * ((N + 1) - withinTies / (N * (N - 1)));
            x.shift =
                roundedEstimate(shiftInterval(diffs, x.shiftExact ? &counts : nullptr, shiftedVariance), dec.proc_dec);
        }
        r.extras = x;
    }
    return r;
}

std::string renderRankSum(const RankSumResult& r) {
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    out << rep::sampleNamesRow(r.name1, r.name2);
    out << rep::sampleRow("样本量", std::to_string(r.n1), std::to_string(r.n2));
    out << rep::sampleRow("中位数", formatNumber(r.median1), formatNumber(r.median2));
    out << rep::sampleRow("秩和", halfText(r.rankSum1), halfText(r.rankSum2));
    out << rep::sampleRow("平均秩", formatNumber(r.meanRank1), formatNumber(r.meanRank2));
    out << rep::wideTitleRow("Wilcoxon秩和检验(Mann-Whitney U检验)");
    out << rep::sampleSpanRow("T", halfText(r.T));
    out << rep::sampleSpanRow("U", halfText(r.U));
    renderP(out, r.p, r.range, 2);
    renderExtras(out, r.extras, "位置差值", 2);
    out << rep::wideTitleRow(rep::blue("T为样本量较小一组的秩和；U=R1-n1(n1+1)/2。"));
    return std::move(out).finish();
}

// ---- Kruskal–Wallis ----

std::vector<Sample> gatherKruskalWallis(SheetColumns& sheet, const std::vector<ColumnChoice>& choices) {
    const auto k = static_cast<int>(choices.size());
    // Checked before any column is gathered. The message spells the limits out, so it has to
    // change along with the constants.
    if (k < kKruskalWallisMinGroups || k > kKruskalWallisMaxGroups)
        throw CheckError("Kruskal-Wallis检验需要3至10列样本。");
    std::vector<Sample> samples;
    for (const ColumnChoice& choice : choices) samples.push_back(gatherSample(sheet, choice));
    return samples;
}

std::vector<Sample> gatherKruskalWallis(const TextGrid& sheet, const std::vector<ColumnChoice>& choices) {
    GridColumns columns(sheet);
    return gatherKruskalWallis(columns, choices);
}

namespace {

// The exact p of H is enumerated for 3 groups of at most 5 values.
bool kruskalWallisEnumerable(const std::vector<int>& sizes) {
    // The number of assignments grows quickly: three groups of 5 already have 15!/(5!)³ = 756,756.
    return sizes.size() == 3 &&
           std::all_of(sizes.begin(), sizes.end(), [](int n) { return n <= kKruskalWallisExactMaxGroupSize; });
}

std::vector<int> sizesOf(const std::vector<Sample>& samples) {
    std::vector<int> sizes;
    for (const Sample& s : samples) sizes.push_back(static_cast<int>(s.values.size()));
    return sizes;
}

}  // namespace

// Tells in advance whether analyseKruskalWallis will run the simulation. The condition must stay
// the same as the branches there, or the answer will not match what the analysis does.
bool kruskalWallisSimulates(const std::vector<Sample>& samples) {
    const std::vector<int> sizes = sizesOf(samples);
    long long all = 0;
    for (int n : sizes) all += n;
    return !kruskalWallisEnumerable(sizes) && all <= kKruskalWallisSimulatedMax;
}

// Every group must hold at least one value, since medians and mean ranks are taken per group.
// control reaches the simulation alone; a stop request there throws RankStopped out of this
// function, so no partial result is returned.
KruskalWallisResult analyseKruskalWallis(const std::vector<Sample>& samples, const DecimalSettings& dec,
                                         const RankRunControl& control) {
    KruskalWallisResult r;
    r.p_dec = dec.p_dec;
    std::vector<long double> all;
    std::vector<int> sizes;
    for (const Sample& s : samples) {
        all.insert(all.end(), s.values.begin(), s.values.end());
        sizes.push_back(static_cast<int>(s.values.size()));
    }
    const auto N = static_cast<long double>(all.size());
    if (tiesSum(all) == N * N * N - N) throw CheckError("所有数据都相同，不能计算秩和检验。");
    const std::vector<long long> scores = doubledMidRanks(all);
    // Runs on across the groups without a reset, so samples must be visited in the order in which
    // their values were pooled.
    std::size_t at = 0;
    for (const Sample& s : samples) {
        KruskalWallisGroup g;
        g.name = s.name;
        g.n = static_cast<int>(s.values.size());
        g.median = RoundFloat(dec.proc_dec, medianOf(s.values));
        long long sum = 0;
        for (std::size_t i = 0; i < s.values.size(); ++i) sum += scores[at++];
        g.rankSum = static_cast<long double>(sum) / 2;
        g.meanRank = RoundFloat(dec.proc_dec, g.rankSum / static_cast<long double>(g.n));
        r.groups.push_back(std::move(g));
    }
    const long double H = kruskalWallisH(scores, sizes);
    r.H = RoundFloat(dec.test_dec, H);
    r.df = static_cast<int>(samples.size()) - 1;
    const boost::math::chi_squared_distribution<long double, MathPolicy> chi(r.df);
    // The p uses the unrounded H. Rounding error could leave H slightly below 0 when the mean
    // ranks agree, and the χ² distribution does not accept a negative argument.
    r.chiP = roundP(dec.p_dec, finite(boost::math::cdf(boost::math::complement(chi, std::max(H, 0.0L)))));
    // At most one of exactP and simulated is set; data too large for both is left with the χ²
    // approximation.
    if (kruskalWallisEnumerable(sizes))
        r.exactP = roundP(dec.p_dec, kruskalWallisExactP(scores, sizes));
    else if (all.size() <= static_cast<std::size_t>(kKruskalWallisSimulatedMax)) {
        // The fixed seed gives the same p for the same data on every run. With a million draws, a
        // p of 0.05 has a standard error of about 0.0002.
        const RankSimulatedP sim =
            kruskalWallisSimulatedP(scores, sizes, kRankSimulations, kRankSimulationSeed, control);
        r.simulated =
            KruskalWallisResult::Simulated{roundP(dec.p_dec, sim.p), RoundFloat(dec.p_dec, sim.standardError)};
    }
    return r;
}

std::string renderKruskalWallis(const KruskalWallisResult& r) {
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    // The table has five columns, so the title spans 5 and each later row is a label plus a value
    // spanning 4.
    out << rep::cellsRow({std::string(rep::kBlank), "样本量", "中位数", "秩和", "平均秩"});
    for (const KruskalWallisGroup& g : r.groups)
        out << rep::cellsRow({rep::nameMarkup(g.name), std::to_string(g.n), formatNumber(g.median), halfText(g.rankSum),
                              formatNumber(g.meanRank)});
    out << rep::spanTitleRow("Kruskal-Wallis H检验", 5);
    out << rep::spanRow("H(校正)", formatNumber(r.H), 4);
    out << rep::spanRow("自由度", std::to_string(r.df), 4);
    out << rep::spanRow("p(χ²近似)", pText(r.chiP, r.p_dec), 4);
    if (r.exactP) out << rep::spanRow("p(精确)", pText(*r.exactP, r.p_dec), 4);
    if (r.simulated) {
        // The label states the number of draws in words, so it must follow kRankSimulations if
        // that changes.
        out << rep::spanRow("p(蒙特卡罗模拟100万次)", pText(r.simulated->p, r.p_dec), 4);
        out << rep::spanRow("模拟p的标准误", formatNumber(r.simulated->standardError), 4);
    }
    return std::move(out).finish();
}

}  // namespace tallymere
