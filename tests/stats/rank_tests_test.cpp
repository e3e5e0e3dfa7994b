// The rank tests. Reference values:
// - R 4.2.2 (Debian r-base-core): wilcox.test and kruskal.test, exact where
//   there are no ties, otherwise the same normal/χ² approximation;
// - exact p-values with ties: full enumeration with exact fractions in
//   tools/rank_reference/enumerate.py, which agrees with R's coin 1.4-2
//   (wilcoxsign_test, wilcox_test, distribution = "exact") where coin has
//   them; both scripts are in tools/rank_reference/;
// - the T tables: the published tables (see RankTables.TextbookRows), each
//   value checked against R's psignrank and pwilcox.

#include "stats/rank_tests.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "stats/rank_exact.hpp"
#include "stats/rank_tables.hpp"

namespace tallymere {
namespace {

// Asks for so many decimals that rounding stays below the tolerances of the comparisons with
// reference values. Tests that read the effect size or the shift interval pass true; tests that
// need only the statistic and p leave the option off.
DecimalSettings fine(bool exact = false) {
    DecimalSettings dec;
    dec.p_dec = 12;
    dec.test_dec = 10;
    dec.proc_dec = 10;
    dec.exact_p = exact;
    return dec;
}

Sample named(std::string name, std::vector<long double> values) { return {std::move(name), std::move(values)}; }

// An empty x tells the test loop to generate the 60 values itself, and y stays empty for one
// sample. n counts the non-zero differences only, so tPlus + tMinus = n(n + 1)/2 in each row, for
// example 40 + 5 = 45 for n = 9.
struct SignedCase {
    const char* guards;
    SignedRankMode mode;
    std::vector<long double> x, y;
    long double value;
    long double tPlus, tMinus;
    int n, zeros;
    bool exact;
    long double p;
};

// Worked second case: subtracting 5 leaves −2, 2, −3, 3, 3, 5, −1, 1 after the two zeros are
// dropped. The absolute values get the mean ranks 1.5 (twice), 3.5 (twice), 6 (three times) and 8,
// so T+ = 3.5 + 6 + 6 + 8 + 1.5 = 25 and T− = 3.5 + 6 + 1.5 = 11.
TEST(SignedRank, StatisticsAndPAgainstIndependentReferences) {
    const std::vector<SignedCase> cases = {
        {"paired, no ties: exact as R's wilcox.test (V = 40, p = 0.0390625)",
         SignedRankMode::Paired,
         {1.83, 0.50, 1.62, 2.48, 1.68, 1.88, 1.55, 3.06, 1.30},
         {0.878, 0.647, 0.598, 2.05, 1.06, 1.29, 1.06, 3.14, 1.29},
         0,
         40,
         5,
         9,
         0,
         true,
         0.0390625L},
        {"one sample with ties and two zeros: enumeration and coin give 25/64",
         SignedRankMode::OneSample,
         {3, 5, 5, 7, 2, 8, 8, 10, 4, 6},
         {},
         5,
         25,
         11,
         8,
         2,
         true,
         25.0L / 64},
        {"every |d| tied, six + and two −: enumeration gives 37/128",
         SignedRankMode::OneSample,
         {1, 1, 1, 1, 1, 1, -1, -1},
         {},
         0,
         27,
         9,
         8,
         0,
         true,
         37.0L / 128},
        {"n = 60 with ties: normal approximation with ties and continuity corrections as R (V = 1149)",
         SignedRankMode::OneSample,
         {},
         {},
         0.5L,
         1149,
         681,
         60,
         0,
         false,
         0.0853729293976L},
    };
    // Each case is copied because the list is const and the last case has its x filled in here.
    for (SignedCase c : cases) {
        SCOPED_TRACE(c.guards);
        // The generated values are whole numbers from −9 to 13, repeating every 23 steps, which
        // makes the ties. Against the reference value 0.5 no difference can be zero, so n stays
        // 60.
        if (c.x.empty())
            for (int i = 1; i <= 60; ++i) c.x.push_back(static_cast<long double>((i * 7) % 23 - 9));
        SignedRankInput in{c.mode, c.value, named("x", c.x), named("y", c.y)};
        // The exact_p option is off, yet the small samples must still report an exact p: the
        // choice between exact and approximate p does not hang on that option.
        const SignedRankResult r = analyseSignedRank(in, fine());
        EXPECT_EQ(r.tPlus, c.tPlus);
        EXPECT_EQ(r.tMinus, c.tMinus);
        EXPECT_EQ(r.T, std::min(c.tPlus, c.tMinus));
        EXPECT_EQ(r.n, c.n);
        EXPECT_EQ(r.zeros, c.zeros);
        EXPECT_EQ(r.p.exact, c.exact);
        EXPECT_NEAR(static_cast<double>(r.p.p), static_cast<double>(c.p), 1e-11);
    }
}

TEST(SignedRank, HodgesLehmannAndIntervalAsR) {
    // R: wilcox.test(x, y, paired = TRUE, conf.int = TRUE): 0.46, 0.010 to 0.786.
    SignedRankInput in{SignedRankMode::Paired, 0, named("x", {1.83, 0.50, 1.62, 2.48, 1.68, 1.88, 1.55, 3.06, 1.30}),
                       named("y", {0.878, 0.647, 0.598, 2.05, 1.06, 1.29, 1.06, 3.14, 1.29})};
    // Three places lose nothing here, because the expected values are three-decimal averages of
    // differences: 0.46 = (0.43 + 0.49)/2, 0.786 = (0.952 + 0.620)/2, and 0.010 is the difference
    // 1.30 − 1.29.
    DecimalSettings dec = fine(true);
    dec.proc_dec = 3;
    const SignedRankResult r = analyseSignedRank(in, dec);
    ASSERT_TRUE(r.extras && r.extras->shift);
    EXPECT_TRUE(r.extras->shiftExact);
    EXPECT_NEAR(static_cast<double>(r.extras->shift->value), 0.46, 1e-12);
    EXPECT_NEAR(static_cast<double>(r.extras->shift->lower), 0.010, 1e-12);
    EXPECT_NEAR(static_cast<double>(r.extras->shift->upper), 0.786, 1e-12);
    // r = z/√n with z = (40 − 22.5)/√71.25 (no ties, no continuity correction).
    EXPECT_NEAR(static_cast<double>(r.extras->r), 17.5 / std::sqrt(71.25) / 3, 1e-9);
}

// Beyond the exact range the interval is R's: wilcox.test(..., conf.int =
// TRUE, exact = FALSE, correct = TRUE), whose limits are the roots of the
// continuity-corrected z with the variance of the shifted data (ties within
// the data kept). Heavy ties move them: without the ties correction the
// signed-rank interval below would start at 0.5 and the rank-sum one end at 1.
// R finds the roots to 1e-4; the estimates are the Walsh median and the
// median difference, which R's root search meets to 1e-4 too.
TEST(HodgesLehmann, LargeSampleIntervalsAsR) {
    // Each label quotes R's raw output, while the number fields hold the value that output
    // approaches: R's 0.999989 stands as 1.0. The comparison below is to 1e-9, far finer than R's
    // root search, so the raw figures could not serve as expected values.
    struct Case {
        const char* guards;
        std::vector<long double> a, b;  // b empty: one sample against 0
        long double estimate, lower, upper;  // R 4.2.2
    } cases[] = {
        {"signed-rank, n = 54, heavy ties: R 1.499921, 0.999989 to 1.999986",
         {4, 4,  3,  2, -2, 2, -1, 3, 1, -2, 1, 1, -1, 2, -2, 1, 2,  -2, 5, 1, 2, 2, -2, -2, 1, 4, -2,
          2, -2, -1, 1, 4,  3, 2,  1, 2, -2, 2, 2, 5,  1, 3,  2, -1, 4,  3, 1, 1, 4, -2, 5,  1, 3, 2},
         {},
         1.5,
         1.0,
         2.0},
        {"signed-rank, n = 59 non-zero of 60, values to 0.1: R 0.650000, 0.200057 to 1.049954",
         {0.8,  1.2,  1.5, 0.2,  -0.6, 0.1, 0.3,  2.6, 1.9, 0.9, 0,    0.7,  2.7,  2.1,  1.1,
          -1.9, -3.5, -2,  1.2,  -0.5, 0.2, 2.5,  1.8, -3,  1.7, -0.1, 0.7,  0.6,  -2.6, 1.3,
          1.1,  -0.2, 1.6, 0.3,  1.1,  0.8, -0.1, 0.7, 0.3, 1.9, 1,    -0.8, -1.2, 3,    -2.3,
          1.3,  0.3,  2.2, -0.9, -0.6, 1.5, 0.9,  2.6, 2.8, 0.8, 2.3,  -1.9, -0.9, 2.9,  -0.4},
         {},
         0.65,
         0.2,
         1.05},
        {"rank-sum, 26 + 28 scores 1 to 5: R −0.000030, −1.000075 to 0.000006",
         {3, 2, 4, 1, 2, 2, 1, 3, 4, 1, 1, 3, 1, 3, 3, 5, 4, 3, 3, 1, 4, 1, 5, 3, 4, 2},
         {3, 4, 3, 5, 4, 5, 1, 5, 2, 5, 3, 3, 1, 4, 1, 1, 1, 5, 3, 1, 3, 3, 1, 3, 5, 1, 3, 2},
         0,
         -1,
         0},
        {"rank-sum, 28 + 32 values to 0.1: R 0.499951, −0.700051 to 1.700002",
         {5.5, 4.5, 1.8, 9,   2.3, 7.4, 5.1, 7.3, 6, 4.1, 3.4, 3,   7.5, 1.2,
          5,   6.8, 5.5, 3.8, 7.4, 8.6, 3.4, 5.1, 3, 2,   6.8, 2.8, 3.9, 5.9},
         {3.9, 0.1, 1,   3.3, 1,   5.9, 4.3, 4.5, 3.3, 4.2, 3.1, 8.9, 7.2, 7.3, 3.5, 6.6,
          9.6, 2.9, 5.7, 6.5, 3.7, 7.7, 3.7, 5.7, 3.6, 4.5, 4.6, 2.5, 6.4, 0.9, 4.2, 2.7},
         0.5,
         -0.7,
         1.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        // The two analyses return different result types but share the type of their extras, so
        // these are copied out and checked once below.
        std::optional<RankExtras> x;
        if (c.b.empty()) {
            const SignedRankResult r =
                analyseSignedRank({SignedRankMode::OneSample, 0, named("x", c.a), {}}, fine(true));
            // Makes sure the sample really lies beyond the exact range. If the limit were raised
            // past 54, the case would otherwise exercise the exact interval unnoticed. The
            // non-zero count matters, not the sample size: the second case has 60 values but n =
            // 59.
            EXPECT_GT(r.n, kSignedRankExactMax);
            x = r.extras;
        } else {
            const RankSumResult r = analyseRankSum(named("a", c.a), named("b", c.b), fine(true));
            // The rank-sum limit applies to both samples together, here 54 and 60 values.
            EXPECT_GT(r.n1 + r.n2, kRankSumExactMax);
            x = r.extras;
        }
        ASSERT_TRUE(x && x->shift);
        // Distinguishes the approximate interval from the exact one, which the smaller paired
        // sample above must report.
        EXPECT_FALSE(x->shiftExact);
        EXPECT_NEAR(static_cast<double>(x->shift->value), static_cast<double>(c.estimate), 1e-9);
        EXPECT_NEAR(static_cast<double>(x->shift->lower), static_cast<double>(c.lower), 1e-9);
        EXPECT_NEAR(static_cast<double>(x->shift->upper), static_cast<double>(c.upper), 1e-9);
    }
}

// U belongs to the first sample, as R's W does: the rank sum of a less its smallest possible value
// n1(n1 + 1)/2. It is therefore not the smaller of the two U values.
struct RankSumCase {
    const char* guards;
    std::vector<long double> a, b;
    long double U;
    bool exact;
    long double p;
};

TEST(RankSum, StatisticsAndPAgainstIndependentReferences) {
    // Generates 28 whole numbers from 0 to 12 and 32 from 2 to 12. The overlapping narrow ranges
    // force heavy ties within and between the samples.
    std::vector<long double> la, lb;
    for (int i = 1; i <= 28; ++i) la.push_back(static_cast<long double>((i * 5) % 13));
    for (int i = 1; i <= 32; ++i) lb.push_back(static_cast<long double>((i * 3) % 11 + 2));
    const std::vector<RankSumCase> cases = {
        {"no ties: exact as R's wilcox.test (W = 35)",
         {0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46},
         {1.15, 0.88, 0.90, 0.74, 1.21},
         35,
         true,
         0.254412254412L},
        {"ties: enumeration and coin give 38/2431",
         {2, 3, 3, 5, 6, 6, 6, 9},
         {4, 6, 7, 7, 8, 9, 9, 10, 12},
         11.5L,
         true,
         38.0L / 2431},
        {"ties with a skewed score set (not symmetric): enumeration gives 13/126",
         {1, 1, 1, 2},
         {1, 2, 3, 3, 4},
         3,
         true,
         13.0L / 126},
        {"N = 60 with ties: normal approximation as R (W = 376)", la, lb, 376, false, 0.287771376847L},
    };
    for (const RankSumCase& c : cases) {
        SCOPED_TRACE(c.guards);
        const RankSumResult r = analyseRankSum(named("a", c.a), named("b", c.b), fine());
        EXPECT_EQ(r.U, c.U);
        const auto n1 = static_cast<long double>(c.a.size());
        // Worked third case: the four 1s share rank 2.5 and the two 2s share 5.5, so sample a sums
        // to 3·2.5 + 5.5 = 13, and 13 − 4·5/2 gives U = 3.
        EXPECT_EQ(r.rankSum1, c.U + n1 * (n1 + 1) / 2);
        const auto N = static_cast<long double>(c.a.size() + c.b.size());
        EXPECT_EQ(r.rankSum1 + r.rankSum2, N * (N + 1) / 2);
        // T is the rank sum of the smaller sample, and of the first one when the sizes are equal.
        // In the first case a has 10 values and b has 5: the sums are 35 + 55 = 90 and 120 − 90 =
        // 30, so T is 30.
        EXPECT_EQ(r.T, c.a.size() <= c.b.size() ? r.rankSum1 : r.rankSum2);
        EXPECT_EQ(r.p.exact, c.exact);
        EXPECT_NEAR(static_cast<double>(r.p.p), static_cast<double>(c.p), 1e-11);
    }
}

TEST(RankSum, HodgesLehmannAndIntervalAsR) {
    // R: wilcox.test(a, b, conf.int = TRUE): 0.305, −0.15 to 0.76.
    DecimalSettings dec = fine(true);
    // The data have two decimals, so the median of the 10·5 = 50 pairwise differences, a mean of
    // two of them, has at most three. Four places therefore keep the estimate 0.305 whole.
    dec.proc_dec = 4;
    const RankSumResult r = analyseRankSum(named("a", {0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46}),
                                           named("b", {1.15, 0.88, 0.90, 0.74, 1.21}), dec);
    ASSERT_TRUE(r.extras && r.extras->shift);
    EXPECT_NEAR(static_cast<double>(r.extras->shift->value), 0.305, 1e-12);
    EXPECT_NEAR(static_cast<double>(r.extras->shift->lower), -0.15, 1e-12);
    EXPECT_NEAR(static_cast<double>(r.extras->shift->upper), 0.76, 1e-12);
}

TEST(KruskalWallis, HAndPAgainstIndependentReferences) {
    // R kruskal.test: H = 8.74988962472, p = 0.0125888369714; exact by
    // enumeration: 241/63063.
    const KruskalWallisResult r =
        analyseKruskalWallis({named("a", {2.4, 3.1, 3.1, 4.0, 5.2}), named("b", {3.8, 4.4, 5.6, 6.1}),
                              named("c", {5.2, 6.3, 7.0, 7.7, 8.1})},
                             fine());
    EXPECT_NEAR(static_cast<double>(r.H), 8.74988962472, 1e-9);
    EXPECT_EQ(r.df, 2);
    EXPECT_NEAR(static_cast<double>(r.chiP), 0.0125888369714, 1e-11);
    // The exact and the simulated p are separate optional fields. This input must fill only the
    // exact one, next to the χ² value that is expected in both Kruskal-Wallis reference tests.
    ASSERT_TRUE(r.exactP);
    EXPECT_NEAR(static_cast<double>(*r.exactP), 241.0 / 63063, 1e-12);
    EXPECT_FALSE(r.simulated);
    EXPECT_EQ(r.groups[0].rankSum, 18.5L);  // ranks 1, 2.5, 2.5, 5, 7.5
}

// Twelve values in four groups of three can be arranged in 12!/(3!)⁴ = 369600 ways. This input is
// expected to take the simulation path, so p can only be compared with the enumerated value within
// its sampling error.
TEST(KruskalWallis, SimulatedPNearTheEnumeratedOne) {
    // Four groups of three: R kruskal.test H = 6.61286549708; the exact p by
    // enumeration (tools/rank_reference/enumerate.py) is 947/15400.
    const KruskalWallisResult r = analyseKruskalWallis(
        {named("a", {1, 4, 5}), named("b", {2, 8, 9}), named("c", {3, 3, 10}), named("d", {11, 12, 13})}, fine());
    EXPECT_NEAR(static_cast<double>(r.H), 6.61286549708, 1e-9);
    EXPECT_NEAR(static_cast<double>(r.chiP), 0.0853160759333, 1e-11);
    ASSERT_TRUE(r.simulated);
    EXPECT_FALSE(r.exactP);
    // Four standard errors leave an unbiased estimate roughly one chance in 16000 of missing the
    // true value of about 0.0615. A tighter band would fail by chance more often, and a fixed one
    // would ignore the number of draws.
    EXPECT_NEAR(static_cast<double>(r.simulated->p), 947.0 / 15400,
                4 * static_cast<double>(r.simulated->standardError));
    EXPECT_GT(r.simulated->standardError, 0);
}

TEST(KruskalWallis, SimulationCountsItsDrawsAndStopsOnRequest) {
    const std::vector<Sample> groups{named("a", {1, 4, 5}), named("b", {2, 8, 9}), named("c", {3, 3, 10}),
                                     named("d", {11, 12, 13})};
    ASSERT_TRUE(kruskalWallisSimulates(groups));
    // The three small groups must not be simulated. The predicate lets a caller learn this before
    // starting the analysis.
    EXPECT_FALSE(kruskalWallisSimulates({named("a", {1, 4, 5}), named("b", {2, 8}), named("c", {3, 3, 10})}));
    std::atomic<long long> done{0};
    // The third argument pairs a stop token with a progress counter. A default token never asks
    // for a stop, so the run goes to its end and the counter must equal the full number of draws.
    analyseKruskalWallis(groups, fine(), {{}, &done});
    EXPECT_EQ(done.load(), kRankSimulations);
    // The stop is requested before the call, so the outcome does not depend on timing. The
    // analysis must then leave by RankStopped instead of returning a result from too few draws,
    // and it must accept a null counter.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(analyseKruskalWallis(groups, fine(), {stop.get_token(), nullptr}), RankStopped);
}

TEST(RankTests, RefusedInputs) {
    const DecimalSettings dec;
    // Inputs without any spread. All differences from 2 are zero, so no ranks remain. In the next
    // two calls all pooled values tie, which makes the variance of the ranks zero and the
    // Kruskal-Wallis ties divisor 1 − (5³ − 5)/(5³ − 5) = 0.
    EXPECT_THROW(analyseSignedRank({SignedRankMode::OneSample, 2, named("x", {2, 2, 2}), {}}, dec), CheckError);
    EXPECT_THROW(analyseRankSum(named("a", {3, 3}), named("b", {3, 3, 3}), dec), CheckError);
    EXPECT_THROW(analyseKruskalWallis({named("a", {1, 1}), named("b", {1, 1}), named("c", {1})}, dec), CheckError);
    TextGrid g(101, 10);
    for (int c = 1; c <= 2; ++c)
        for (int r = 2; r <= 4; ++r) g.setCell(c, r, std::to_string(r + c));
    // Gives C1 a fourth value while C2 keeps three, so the paired mode meets a row with only one
    // of its two values.
    g.setCell(1, 5, "9");
    EXPECT_THROW(gatherSignedRank(g, SignedRankMode::Paired, {1, "C1"}, {2, "C2"}, ""), CheckError);
    EXPECT_THROW(gatherSignedRank(g, SignedRankMode::OneSample, {1, "C1"}, {2, "C2"}, ""), CheckError);
    EXPECT_THROW(gatherKruskalWallis(g, {{1, "C1"}, {2, "C2"}}), CheckError);
}

// ---- T tables ----

// Rows of the published tables: 孙振球、徐勇勇《医学统计学》(人民卫生出版社),
// 附表 "T界值表(配对比较的符号秩和检验用)" and "T界值表(两样本比较的秩和检验用)",
// whose rows are the classical Wilcoxon tables (Zar, Biostatistical Analysis,
// Appendix Tables B.11 and B.12, there as U; T = U + n1(n1 + 1)/2). Each
// value was checked against R 4.2.2: the largest t with psignrank(t, n) ≤
// α/2, or the largest u with pwilcox(u, n1, n2) ≤ α/2 plus n1(n1 + 1)/2.
TEST(RankTables, TextbookRows) {
    // The table is held by reference, so one list can mix cells of both tables. In the rank-sum
    // table the first two columns are size labels, which shifts its α columns by one.
    struct Cell {
        const char* guards;
        const CriticalTable& table;
        int row, column;  // column 1…4: two-sided α 0.10, 0.05, 0.02, 0.01 (rank-sum: 2…5)
        const char* text;
    };
    const CriticalTable& s = signedRankTTable();
    const CriticalTable& w = rankSumTTable();
    // Signed-rank rows: n − 4; rank-sum rows: (n1 − 2)·11 + (n2 − n1) + 1.
    const std::vector<Cell> cells = {
        {"n = 5: nothing at 0.05", s, 1, 2, "—"},
        {"n = 8, 0.05", s, 4, 2, "3～33"},
        {"n = 10, 0.10", s, 6, 1, "10～45"},
        {"n = 10, 0.05", s, 6, 2, "8～47"},
        {"n = 10, 0.02", s, 6, 3, "5～50"},
        {"n = 10, 0.01", s, 6, 4, "3～52"},
        {"n = 20, 0.05", s, 16, 2, "52～158"},
        {"n = 20, 0.01", s, 16, 4, "37～173"},
        {"n = 25, 0.01", s, 21, 4, "68～257"},
        {"n = 30, 0.05", s, 26, 2, "137～328"},
        {"n = 50, 0.10", s, 46, 1, "466～809"},
        {"n = 50, 0.05", s, 46, 2, "434～841"},
        {"n1 = n2 = 5, 0.10", w, 34, 2, "19～36"},
        {"n1 = n2 = 5, 0.05", w, 34, 3, "17～38"},
        {"n1 = n2 = 5, 0.02", w, 34, 4, "16～39"},
        {"n1 = n2 = 5, 0.01", w, 34, 5, "15～40"},
        {"n1 = 5, n2 = 10, 0.05", w, 39, 3, "23～57"},
        {"n1 = n2 = 8, 0.05", w, 67, 3, "49～87"},
        {"n1 = n2 = 10, 0.05", w, 89, 3, "78～132"},
        {"n1 = n2 = 10, 0.01", w, 89, 5, "71～139"},
    };
    for (const Cell& c : cells) EXPECT_EQ(c.table.cell(c.column, c.row), c.text) << c.guards;
    // Checks the size labels as well, so that a shifted row cannot pass: row 16 is n = 20 because
    // 16 + 4 = 20, and row 89 is n1 = n2 = 10 because (10 − 2)·11 + 0 + 1 = 89.
    EXPECT_EQ(s.cell(0, 16), "20");
    EXPECT_EQ(s.cell(0, 21), "25");
    EXPECT_EQ(w.cell(0, 89), "10");
    EXPECT_EQ(w.cell(1, 39), "5");
}

// Recomputes both tables from the counts of the exact distributions. The textbook rows above tie
// selected cells to outside sources, and this test extends the check to the whole grid.
TEST(RankTables, EveryCellFromTheExactDistribution) {
    // Two-sided α in thousandths, in column order: 100 is 0.10 and 10 is 0.01. For n = 8 and 50,
    // five of the 256 sign patterns give T ≤ 3, or 0.0195, while T ≤ 4 has seven, or 0.0273, above
    // 0.025. The bound is therefore 3.
    const int alphas[] = {100, 50, 20, 10};
    // A negative bound means that even the most extreme outcome is too likely, shown as a dash.
    // Otherwise the upper bound mirrors the lower one: for n = 8 a bound of 3 and a top of 36 give
    // 3～33.
    const auto text = [](int lower, int top) {
        return lower < 0 ? std::string("—") : std::to_string(lower) + "～" + std::to_string(top - lower);
    };
    for (int n = kSignedTableFirstN; n <= kSignedTableLastN; ++n) {
        const auto counts = signedRankCounts(n);
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(signedRankTTable().cell(a + 1, n - 4),
                      text(lowerCriticalValue(counts, alphas[a]), n * (n + 1) / 2))
                << n;
    }
    for (int n1 = kRankSumTableFirstN1; n1 <= kRankSumTableLastN1; ++n1)
        for (int d = 0; d <= kRankSumTableMostExtra; ++d) {
            // The counts are indexed by U, but the table shows rank sums, which are larger by the
            // smallest possible rank sum of the first sample.
            const int n2 = n1 + d, offset = n1 * (n1 + 1) / 2;
            const auto counts = rankSumCounts(n1, n2);
            for (int a = 0; a < 4; ++a) {
                const int u = lowerCriticalValue(counts, alphas[a]);
                // The −1 for "no bound" must be passed on before the offset is added: with n1 = 2
                // it would become −1 + 3 = 2 and print as a real bound. Lower and upper bound add
                // up to n1(n1 + n2 + 1), for example 78 + 132 = 210 for 10 and 10.
                EXPECT_EQ(rankSumTTable().cell(a + 2, (n1 - 2) * 11 + d + 1),
                          text(u < 0 ? -1 : u + offset, n1 * (n1 + n2 + 1)))
                    << n1 << "," << n2;
            }
        }
}

TEST(RankTables, RangesOnBothSidesOfTheBounds) {
    // For the signed-rank table n1 carries n and n2 is ignored. An empty range means the sizes are
    // outside the table, which differs from the text p>0.10 for a T inside all bounds.
    struct Case {
        const char* guards;
        bool signedTable;
        long double T;
        int n1, n2;
        std::optional<std::string> range;
    };
    // For n = 8 the lower bounds are 5, 3, 1 and 0 for α 0.10, 0.05, 0.02 and 0.01. A T equal to a
    // bound counts as reaching it, and half ranks fall between bounds: 1.5 is above 1 but not
    // above 3. The rank-sum T can be extreme on either side, so 132 must read like 78. The
    // expected strings carry &lt; because the ranges are HTML text.
    const std::vector<Case> cases = {
        {"n = 8, T at the 0.05 bound 3 counts as significant", true, 3, 8, 0, "0.02&lt;p≤0.05"},
        {"n = 8, T = 4 just inside 3～33, at or below the 0.10 bound 5", true, 4, 8, 0, "0.05&lt;p≤0.10"},
        {"n = 8, T = 6 inside every range", true, 6, 8, 0, "p>0.10"},
        {"n = 8, T = 0 at the 0.01 bound", true, 0, 8, 0, "p≤0.01"},
        {"n = 8, T = 0.5 (ties) between the 0.01 and 0.02 bounds", true, 0.5L, 8, 0, "0.01&lt;p≤0.02"},
        {"n = 8, T = 1.5 (ties) between the 0.02 and 0.05 bounds", true, 1.5L, 8, 0, "0.02&lt;p≤0.05"},
        {"n = 5 has only a 0.10 bound", true, 0, 5, 0, "0.05&lt;p≤0.10"},
        {"n = 4 is outside the table", true, 0, 4, 0, std::nullopt},
        {"n = 51 is outside the table", true, 0, 51, 0, std::nullopt},
        {"10 and 10, T at the lower 0.05 bound 78", false, 78, 10, 10, "0.02&lt;p≤0.05"},
        {"10 and 10, T at the upper 0.05 bound 132", false, 132, 10, 10, "0.02&lt;p≤0.05"},
        {"10 and 10, T = 79 just inside", false, 79, 10, 10, "0.05&lt;p≤0.10"},
        {"10 and 10, T = 131 just inside", false, 131, 10, 10, "0.05&lt;p≤0.10"},
        {"10 and 21 is outside the table", false, 100, 10, 21, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        EXPECT_EQ(c.signedTable ? signedRankRange(c.T, c.n1) : rankSumRange(c.T, c.n1, c.n2), c.range);
    }
}

TEST(RankTests, ReportRows) {
    const std::string report = renderSignedRank(analyseSignedRank(
        {SignedRankMode::OneSample, 5, named("x", {3, 5, 5, 7, 2, 8, 8, 10, 4, 6}), {}}, DecimalSettings{}));
    EXPECT_NE(report.find("T+ / T-</td><td width=\"105\">25</td><td width=\"105\">11</td>"), std::string::npos)
        << report;
    EXPECT_NE(report.find("p(双侧,精确)</td><td colspan=\"2\">0.3906</td>"), std::string::npos) << report;
    EXPECT_NE(report.find("p值范围</td><td colspan=\"2\">p>0.10</td>"), std::string::npos) << report;
    // The two values equal to 5 drop out of the ranking, and the report has to say so, since n is
    // then 8 and not 10.
    EXPECT_NE(report.find("差值为0的有2个"), std::string::npos) << report;
}

}  // namespace
}  // namespace tallymere
