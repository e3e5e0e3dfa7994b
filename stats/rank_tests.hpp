#pragma once
// The rank tests on columns of the sample data sheet: Wilcoxon's signed-rank
// test (one sample against a value, or paired samples), Wilcoxon's rank-sum
// test (Mann–Whitney) and the Kruskal–Wallis H test. Gather, compute,
// render, as the t tests.
//
// Exact p-values count the permutation distribution of the mid-ranks, ties
// included; their two-sided p is P(|S − E S| ≥ |s − E S|) for the statistic
// S (T+, or the first sample's rank sum), which for the signed-rank test is
// twice its smaller tail.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimals.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/rank_exact.hpp"
#include "stats/sample_sheet.hpp"
#include "stats/samples.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// The largest number of non-zero differences (signed-rank) or of values in
// both samples (rank-sum) with an exact p; beyond, the normal approximation.
inline constexpr int kSignedRankExactMax = 50;
inline constexpr int kRankSumExactMax = 50;
// Kruskal–Wallis: groups taken, and the largest number of values in all with
// a simulated p when the exact enumeration (3 groups of at most 5) does not apply.
inline constexpr int kKruskalWallisMinGroups = 3, kKruskalWallisMaxGroups = 10;
inline constexpr int kKruskalWallisExactMaxGroupSize = 5;
inline constexpr int kKruskalWallisSimulatedMax = 50;
// The most Walsh averages or differences the Hodges–Lehmann estimate sorts.
inline constexpr long long kHodgesLehmannMaxPairs = 2'000'000;

// How a two-sided p was found.
struct RankP {
    long double p = 1;  // rounded to p_dec (roundP)
    bool exact = false;  // from the exact distribution; else the normal approximation
    long double z = 0;  // continuity-corrected z of the approximation, rounded to test_dec
    int p_dec = 4;
};

// With exact p on: the Hodges–Lehmann estimate of the shift with its 95%
// interval (exact order statistics for small samples, their normal
// approximation otherwise), rounded to proc_dec, and r = z/√N (z without
// continuity correction), rounded to test_dec.
struct RankExtras {
    std::optional<IntervalEstimate> shift;  // nothing beyond kHodgesLehmannMaxPairs
    bool shiftExact = false;
    long double r = 0;
};

// ---- Signed-rank test ----

enum class SignedRankMode { OneSample, Paired };

struct SignedRankInput {
    SignedRankMode mode = SignedRankMode::OneSample;
    long double testValue = 0;
    Sample first, second;  // paired: as many values in each
};

// Gathers the test value (one sample: "请输入检验值" when empty,
// "请输入有效检验值" when not a number) and the chosen column(s); paired
// columns of different lengths are refused.
SignedRankInput gatherSignedRank(SheetColumns& sheet, SignedRankMode mode, const ColumnChoice& first,
                                 const ColumnChoice& second, std::string_view testValue);
SignedRankInput gatherSignedRank(const TextGrid& sheet, SignedRankMode mode, const ColumnChoice& first,
                                 const ColumnChoice& second, std::string_view testValue);

struct SignedRankResult {
    SignedRankMode mode = SignedRankMode::OneSample;
    std::string name1, name2;
    int count = 0;  // values (pairs)
    long double median1 = 0, median2 = 0;  // rounded to proc_dec
    long double testValue = 0;
    int zeros = 0;  // differences of 0, left out
    int n = 0;  // non-zero differences
    long double tPlus = 0, tMinus = 0, T = 0;  // rank sums (halves possible), T the smaller
    RankP p;
    std::optional<std::string> range;  // from the T table, 5 ≤ n ≤ 50
    std::optional<RankExtras> extras;
};

// The signed-rank test of the differences x − M (one sample) or x − y
// (pairs); all differences 0 are refused.
SignedRankResult analyseSignedRank(const SignedRankInput& input, const DecimalSettings& dec);
std::string renderSignedRank(const SignedRankResult& result);

// ---- Rank-sum test ----

struct RankSumResult {
    std::string name1, name2;
    int n1 = 0, n2 = 0;
    long double median1 = 0, median2 = 0;  // rounded to proc_dec
    long double rankSum1 = 0, rankSum2 = 0;
    long double meanRank1 = 0, meanRank2 = 0;  // rounded to proc_dec
    long double T = 0;  // rank sum of the smaller sample (of the first when equal)
    long double U = 0;  // Mann–Whitney U of the first sample, R1 − n1(n1 + 1)/2
    RankP p;
    std::optional<std::string> range;  // from the T table
    std::optional<RankExtras> extras;  // shift: first minus second
};

// Wilcoxon's rank-sum test of two samples; values all equal are refused.
RankSumResult analyseRankSum(const Sample& first, const Sample& second, const DecimalSettings& dec);
std::string renderRankSum(const RankSumResult& result);

// ---- Kruskal–Wallis ----

// Reads 3 to 10 chosen columns.
std::vector<Sample> gatherKruskalWallis(SheetColumns& sheet, const std::vector<ColumnChoice>& choices);
std::vector<Sample> gatherKruskalWallis(const TextGrid& sheet, const std::vector<ColumnChoice>& choices);

struct KruskalWallisGroup {
    std::string name;
    int n = 0;
    long double median = 0;  // rounded to proc_dec
    long double rankSum = 0;
    long double meanRank = 0;  // rounded to proc_dec
};

struct KruskalWallisResult {
    std::vector<KruskalWallisGroup> groups;
    long double H = 0;  // with the ties correction, rounded to test_dec
    int df = 0;
    long double chiP = 1;  // rounded to p_dec
    std::optional<long double> exactP;  // 3 groups of at most 5
    struct Simulated {
        long double p = 1, standardError = 0;
    };
    std::optional<Simulated> simulated;  // other samples of at most kKruskalWallisSimulatedMax values
    int p_dec = 4;
};

// Whether the H test of these samples draws a simulated p (which takes a
// second or more): not 3 groups of at most 5, and at most
// kKruskalWallisSimulatedMax values in all.
bool kruskalWallisSimulates(const std::vector<Sample>& samples);
// The H test of 3 to 10 samples; values all equal are refused. A window
// running it off its thread follows and stops the simulation through
// control (RankStopped when stopped).
KruskalWallisResult analyseKruskalWallis(const std::vector<Sample>& samples, const DecimalSettings& dec,
                                         const RankRunControl& control = {});
std::string renderKruskalWallis(const KruskalWallisResult& result);

// The median of values (at least one).
long double medianOf(std::vector<long double> values);

}  // namespace tallymere
