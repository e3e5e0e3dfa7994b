#include "stats/kernels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <vector>

#include "base/errors.hpp"
#include "base/numbers.hpp"

namespace tallymere {
namespace {

TEST(RoundFloat, RoundsTheFifteenDigitDecimalHalvesAway) {
    struct Case {
        int decimals;
        long double x;
        const char* text;
    } cases[] = {
        {2, 0.125L, "0.13"},
        {2, -0.125L, "-0.13"},
        {2, 1.005L, "1.01"},  // decimal, not binary, halves
        {0, 2.5L, "3"},
        {0, -2.5L, "-3"},
        {0, -2.4L, "-2"},
        {4, 0.00004L, "0"},
        {4, 0.00005L, "0.0001"},
        {3, 7.03351L, "7.034"},
        {2, 9.995L, "10"},
        {4, 0.0500L, "0.05"},
        {3, 123456789.12345L, "123456789.123"},
        {-1, 2.5L, "3"},
        {5, 2e-6L, "0"},
        {2, -0.001L, "0"},
        {2147483647, 7.0335L, "7.0335"},  // a huge setting keeps all 15 digits, no wrap-around
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(RoundFloat(c.decimals, c.x)), c.text) << c.decimals << " " << (double)c.x;
}

TEST(Kf2p, ReferenceValues) {
    struct Case {
        int df;
        long double chi;
        int p_dec;
        const char* p;
    } cases[] = {
        {1, 3.841459L, 4, "0.05"},
        {1, 6.634897L, 4, "0.01"},
        {2, 5.991465L, 4, "0.05"},
        {1, 0.5L, 4, "0.4795"},
        {5, 11.0705L, 4, "0.05"},
        {1, 100, 4, "1.52397060483211E-23"},
        {3, 0, 4, "1"},
        {1, 7.033L, 4, "0.008"},
        {1, 5.607L, 4, "0.0179"},
        {30, 40.256L, 4, "0.1"},
        {1, 0.5L, 8, "0.47950012"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(kf2p(c.df, c.chi, c.p_dec)), c.p) << c.df << " " << (double)c.chi;
}

// A p that would round to 0 keeps its unrounded value, so that it is shown
// as "<0.0001" and written to JSON as itself, never as 0.
TEST(Kf2p, FarTailIsAccurateNotFloored) {
    // The true upper tail at chi-square 100 with 1 df is 1.52397060483211e-23 (mpmath erfc(√50)).
    for (int p_dec = 0; p_dec <= 10; ++p_dec)
        EXPECT_NEAR(static_cast<double>(kf2p(1, 100, p_dec) / 1.52397060483211e-23L), 1.0, 1e-12) << p_dec;
    EXPECT_EQ(formatNumber(kf2p(1, 30, 10)), "4.32E-8");  // 4.3205e-8
    EXPECT_EQ(kf2p(1, 1e6L, 4), 0);  // no overflow for huge statistics
    EXPECT_EQ(kf2p(1, 22800, 4), 0);
}

TEST(Kf2p, TinyStatisticWithManyDegreesOfFreedomIsOne) {
    // Boost's default policy throws an overflow from tgamma here (from df =
    // 3510 on); a 61-column row-by-column table with --test-dec 10 gets there.
    struct Case {
        int df;
        long double chi;
    } cases[] = {{3510, 1e-10L}, {3510, 5e-10L}, {3509, 1e-20L}, {100000, 0.5L}, {2000000000, 1e-300L}};
    for (const Case& c : cases) {
        EXPECT_EQ(kf2p(c.df, c.chi, 4), 1) << c.df << " " << static_cast<double>(c.chi);
        EXPECT_EQ(kf2p(c.df, c.chi, 10), 1) << c.df << " " << static_cast<double>(c.chi);
    }
    EXPECT_EQ(formatNumber(kf2p(3510, 3510, 4)), "0.4968");  // the middle of the same distribution (mpmath: 0.496826)
}

TEST(Kf2p, DegenerateAndInvalidArguments) {
    EXPECT_EQ(kf2p(0, 0, 4), 1);
    EXPECT_THROW(kf2p(1, -0.5L, 4), FloatFault);
    EXPECT_THROW(kf2p(-1, 2, 4), FloatFault);
}

// Exact values computed independently in rational arithmetic.
TEST(Fisher, MatchesExactValues) {
    struct Case {
        long long a, b, c, d;
        double p1, p2;
        const char* guards;
    } cases[] = {
        {3, 1, 1, 3, 2.428571428571e-01, 4.857142857143e-01, "reference"},
        {1, 9, 11, 3, 1.379728092610e-03, 2.759456185220e-03, "reference, negative determinant"},
        {0, 5, 5, 0, 3.968253968254e-03, 7.936507936508e-03, "zero cells"},
        {5, 0, 0, 5, 3.968253968254e-03, 7.936507936508e-03, "mirror"},
        {10, 2, 3, 15, 4.651809433629e-04, 5.367241191434e-04, "reference"},
        {12, 5, 6, 17, 6.271031877261e-03, 9.521197418861e-03, "reference"},
        {80, 20, 92, 8, 1.183276598413e-02, 2.366553196826e-02, "mirror table tie with equal margins"},
        {168, 223, 246, 356, 2.771675872444e-01, 5.110497966437e-01,
         "a table within 1e-7 of the observed probability but not within 1e-12 is more probable"},
        {7, 3, 3, 7, 8.944770399879e-02, 1.788954079976e-01, "symmetric ties"},
        {3, 3, 3, 3, 7.164502164502e-01, 1, "det0 = 0 counts as positive"},
        {1, 2, 3, 6, 7.454545454545e-01, 1, "det0 = 0 one-sided takes det >= 0, not det <= 0 (0.7636)"},
        {1, 6, 8, 6, 7.832817337461e-02, 1.588235294118e-01, "a = 5 ties exactly: counted although its bits differ"},
        {1, 8, 6, 6, 7.832817337461e-02, 1.588235294118e-01, "the transpose, tie reached from the other side"},
        {1, 1, 1, 997, 3.997997997998e-03, 3.997997997998e-03, "unbalanced n = 1000 does not overflow"},
        {1, 1, 1, 1011, 3.942826100925e-03, 3.942826100925e-03, "unbalanced n = 1014"},
        {500, 1, 1, 512, 6.273862149292e-299, 6.273862149292e-299, "extreme tail"},
        {250, 260, 240, 264, 3.507286583912e-01, 6.605343086381e-01, "balanced n ≈ 1000"},
        {0, 0, 5, 5, 1, 1, "a zero margin has one table"},
        {168, 223, 246, 356, 2.771675872444e-01, 5.110497966437e-01,
         "a = 158 lies 9.1e-9 (relative) above the observed probability: not a tie"},
    };
    for (const Case& c : cases) {
        const Tfisherrec r = fisher(c.a, c.b, c.c, c.d);
        EXPECT_NEAR(static_cast<double>(r.p1) / c.p1, 1.0, 1e-11) << c.guards;
        EXPECT_NEAR(static_cast<double>(r.p2) / c.p2, 1.0, 1e-11) << c.guards;
    }
}

TEST(Fisher, ExactHalfShowsAsOneAtNoDecimals) {
    // p1 of 14 2 / 13 3 is exactly 1/2 in rational arithmetic; rounded to 0
    // places (halves away from zero) it must show as 1, so the sums may not
    // come out a last bit below one half.
    EXPECT_EQ(RoundFloat(0, fisher(14, 2, 13, 3).p1), 1);
}

TEST(Fisher, RefusesNegativeCells) {
    EXPECT_THROW(fisher(-1, 2, 3, 4), CheckError);
    EXPECT_THROW(fisherEstimate(1, 2, -3, 4), CheckError);
}

// The quick pass must lie within its stated bound of fisher() on every
// table it answers for: all tables up to n = 40, and random ones up to the
// batch's limit of 1014, balanced and lopsided.
TEST(FisherEstimate, LiesWithinItsBoundOfTheExactKernel) {
    std::vector<std::array<long long, 4>> tables;
    for (long long n = 0; n <= 40; ++n)
        for (long long a = 0; a <= n; ++a)
            for (long long b = 0; a + b <= n; ++b)
                for (long long c = 0; a + b + c <= n; ++c) tables.push_back({a, b, c, n - a - b - c});
    std::mt19937_64 rng(26);
    for (int k = 0; k < 20000; ++k) {
        const long long n = std::uniform_int_distribution<long long>(41, 1014)(rng);
        std::uniform_int_distribution<long long> cut(0, n);
        std::array<long long, 3> cuts{cut(rng), cut(rng), k % 2 ? cut(rng) : n};
        std::sort(cuts.begin(), cuts.end());
        tables.push_back({cuts[0], cuts[1] - cuts[0], cuts[2] - cuts[1], n - cuts[2]});
    }
    std::size_t answered = 0;
    for (const auto& [a, b, c, d] : tables) {
        const std::optional<FisherEstimate> e = fisherEstimate(a, b, c, d);
        if (!e) continue;
        ++answered;
        const Tfisherrec exact = fisher(a, b, c, d);
        ASSERT_LE(std::fabs(e->p1.value - exact.p1), e->p1.error) << a << ' ' << b << ' ' << c << ' ' << d;
        ASSERT_LE(std::fabs(e->p2.value - exact.p2), e->p2.error) << a << ' ' << b << ' ' << c << ' ' << d;
    }
    // Only tables with a near tie are left to fisher().
    EXPECT_GT(answered, tables.size() * 9 / 10);
}

// Where a table ties with the observed one the pass cannot judge the tie
// rule within its bound and answers nothing; beyond its size limit too.
TEST(FisherEstimate, LeavesNearTiesAndLargeTablesToTheExactKernel) {
    struct Case {
        long long a, b, c, d;
        bool answered;
        const char* guards;
    } cases[] = {
        {7, 3, 3, 7, false, "equal margins: the mirror table ties exactly"},
        {80, 20, 92, 8, false, "mirror tie with equal margins"},
        {1, 6, 8, 6, false, "a = 5 ties exactly"},
        {1, 2, 2, 1, false, "observed ties the mode next to it"},
        {168, 223, 246, 356, true, "9.1e-9 apart is no tie: judged"},
        {10, 2, 3, 15, true, "reference table"},
        {2000, 100, 100, 1896, true, "n = 4096, the limit"},
        {2000, 100, 100, 1897, false, "n = 4097"},
    };
    for (const Case& c : cases) EXPECT_EQ(fisherEstimate(c.a, c.b, c.c, c.d).has_value(), c.answered) << c.guards;
}

TEST(WholeCount, RoundsAndStaysInThe32BitRange) {
    EXPECT_EQ(wholeCount(2.5L), 3);
    EXPECT_EQ(wholeCount(-2.5L), -3);
    EXPECT_THROW(wholeCount(3e9L), ConversionError);
}

}  // namespace
}  // namespace tallymere
