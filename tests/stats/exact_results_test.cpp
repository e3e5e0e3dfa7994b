// The exact results and effect sizes the reports add with the switch
// "显示精确p值和置信区间": their values against independent references, the rows
// they add, and the reports left byte for byte as they were without it.
//
// References: hand enumeration (exact fractions); mpmath at 50 digits from the
// documented formulas (tools/exact_p/effect_sizes_reference.py,
// noncentral_t_reference.py, rxc_enumeration.py, which enumerates every table
// with the margins); Newcombe (1998), Statistics in Medicine 17:873, method 10;
// R 4 fisher.test where named.

#include <cmath>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "report/htmlcopy.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/exact_fourfold.hpp"
#include "stats/fourfold.hpp"
#include "stats/ftest.hpp"
#include "stats/paired.hpp"
#include "stats/rxc.hpp"
#include "stats/rxc_exact.hpp"
#include "stats/rxr.hpp"
#include "stats/ttest.hpp"
#include "grid_cells.hpp"

namespace tallymere {
namespace {

using ::testing::HasSubstr;

DecimalSettings exactOn() {
    DecimalSettings dec;
    dec.exact_p = true;
    return dec;
}

void expectRelative(long double actual, double expected, double tolerance, const std::string& what) {
    if (expected == 0)
        EXPECT_NEAR(static_cast<double>(actual), 0.0, tolerance) << what;
    else
        EXPECT_NEAR(static_cast<double>(actual) / expected, 1.0, tolerance) << what;
}

// The report with the switch on is the report without it plus `added`,
// inserted just before the tail.
void expectAddedBeforeTail(const std::string& off, const std::string& on, const std::string& added) {
    const std::string tail = "</table></body></html>";
    ASSERT_TRUE(off.ends_with(tail));
    EXPECT_EQ(on, off.substr(0, off.size() - tail.size()) + added + tail);
}

std::string row(const std::string& label, const std::string& value) {
    return "<tr><td width=\"150\">" + label + "</td><td width=\"150\">" + value + "</td></tr>";
}

// The note lines that say which p to read, as spanning rows.
const std::string kFisherNote =
    "<tr><td colspan=\"2\">注：Fisher双侧p合计概率不大于本表且|ad-bc|不小于本表的表；"
    "概率法合计概率不大于本表的全部表，与R等多数软件相同。</td></tr>";
const std::string kPairedNote =
    "<tr><td colspan=\"2\">注：精确p与建议的卡方检验p分处0.05两侧，结论不同；精确p不依赖大样本近似。</td></tr>";

TEST(FourFoldExact, ProbabilityRuleAndMidP) {
    struct Case {
        long long a, b, c, d;
        double p, midP;
        const char* source;
    } cases[] = {
        {3, 1, 1, 3, 34.0 / 70, 18.0 / 70, "hand: P(a) = 1, 16, 36, 16, 1 over 70"},
        {0, 5, 5, 0, 2.0 / 252, 1.0 / 252, "hand: the two extreme tables, 1/252 each"},
        {0, 123, 10, 867, 0.6210153301871842, 0.4872922840906297, "mpmath; skewed margins"},
        {30, 10, 8, 12, 0.011317840673717581, 0.007545843949598235, "mpmath"},
        {1, 9, 11, 3, 0.0027594561852200836, 0.0014133799973078476, "mpmath"},
    };
    for (const Case& c : cases) {
        const FisherProbabilityRule f = fisherProbabilityRule(c.a, c.b, c.c, c.d);
        expectRelative(f.p, c.p, 1e-12, c.source);
        expectRelative(f.midP, c.midP, 1e-12, c.source);
    }
    // The report's own rule also asks |ad − bc| to be no smaller, so on skewed
    // margins the two differ (R's fisher.test gives 0.621 for this table).
    EXPECT_NEAR(static_cast<double>(fisher(0, 123, 10, 867).p2), 0.3816, 5e-5);
    // One table alone: nothing to compare, p = 1.
    EXPECT_EQ(fisherProbabilityRule(0, 0, 4, 6).p, 1.0L);
}

// Large and strongly associated tables, whose p lies far below the range
// of a double (down to 1e-432), and n far beyond a thousand: every table with
// the margins summed at 60 digits by tools/exact_p/fisher_large_reference.py.
TEST(FourFoldExact, LargeAndStronglyAssociatedTables) {
    struct Case {
        long long a, b, c, d;
        long double p2, p1, prob, midP;
        const char* guards;
    } cases[] = {
        {0, 75, 147, 25, 6.132946400460472383769478e-42L, 6.132946400460472383769478e-42L,
         6.132946400460472383769478e-42L, 3.066473200230236191884739e-42L, "failed with an invalid operation"},
        {9, 279, 116, 69, 1.363695957346440143332112e-49L, 1.363695957346440143332112e-49L,
         1.363695957346440143332112e-49L, 6.947397285427354585905182e-50L, "stopped the batch"},
        {589, 218, 155, 53, 0.6620954150165487925712894L, 0.3629747205003797523987648L, 0.725242320407368303668952L,
         0.6932102402403919522505761L, "n = 1015"},
        {1500, 1000, 1100, 1400, 1.060732776447783117866035e-29L, 5.303663882238915589330174e-30L,
         1.060732776447783117866035e-29L, 8.068125330860483079043787e-30L, "n = 5000"},
        {2000, 500, 480, 2020, 1.414010628819490291308968e-432L, 7.07005314409745145654484e-433L,
         1.414010628819490291308968e-432L, 7.489504624449842868590037e-433L, "n = 5000, p below double's range"},
        {25050, 24950, 24800, 25200, 0.1152972357775510378556187L, 0.05764861788877551892780933L,
         0.1152972357775510378556187L, 0.1138514486239406825752773L, "n = 100000"},
    };
    for (const Case& c : cases) {
        const Tfisherrec f = fisher(c.a, c.b, c.c, c.d);
        EXPECT_NEAR(static_cast<double>(f.p2 / c.p2), 1.0, 1e-9) << c.guards;
        EXPECT_NEAR(static_cast<double>(f.p1 / c.p1), 1.0, 1e-9) << c.guards;
        const FisherProbabilityRule r = fisherProbabilityRule(c.a, c.b, c.c, c.d);
        EXPECT_NEAR(static_cast<double>(r.p / c.prob), 1.0, 1e-9) << c.guards;
        EXPECT_NEAR(static_cast<double>(r.midP / c.midP), 1.0, 1e-9) << c.guards;
        // The whole report, with the exact results: every row given.
        const FourFoldCells cells{static_cast<long double>(c.a), static_cast<long double>(c.b),
                                  static_cast<long double>(c.c), static_cast<long double>(c.d)};
        const std::string report = report::reportText(sgbkf(cells, exactOn()));
        EXPECT_THAT(report, HasSubstr("Fisher mid-P(双侧)")) << c.guards;
        EXPECT_THAT(report, HasSubstr("条件最大似然OR 95% CI(精确)")) << c.guards;
        EXPECT_THAT(report, ::testing::Not(HasSubstr("无法给出：条件"))) << c.guards;
    }
    // The conditional MLE odds ratio of the tables that failed, against the
    // noncentral hypergeometric distribution summed in full in mpmath
    // (tools/exact_p/large_t_reference.py).
    const auto zero = conditionalOddsRatio(0, 75, 147, 25);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->estimate, 0);
    expectRelative(zero->upper, 0.0095920869147357788306, 1e-9, "0 75 147 25 upper");
    const auto strong = conditionalOddsRatio(9, 279, 116, 69);
    ASSERT_TRUE(strong);
    expectRelative(strong->estimate, 0.019408534236622600238, 1e-9, "9 279 116 69");
    expectRelative(strong->lower, 0.0082329065741284844599, 1e-9, "9 279 116 69 lower");
    expectRelative(strong->upper, 0.040607961767355668112, 1e-9, "9 279 116 69 upper");
    // The observed table alone with its margins: p = 1, mid-P = ½ (the
    // observed table counted by half, as the definition says).
    const FisherProbabilityRule alone = fisherProbabilityRule(0, 0, 3, 4);
    EXPECT_EQ(alone.p, 1.0L);
    EXPECT_EQ(alone.midP, 0.5L);
}

TEST(FourFoldExact, ConditionalOddsRatioWithExactInterval) {
    // mpmath (the mean and tails of the noncentral hypergeometric
    // distribution). R's fisher.test prints 6.408309, 0.2117329-621.9337 for
    // the first table: its root finder stops early; the mpmath roots are these.
    struct Case {
        long long a, b, c, d;
        double estimate, lower, upper;
    } cases[] = {
        {3, 1, 1, 3, 6.4083196582, 0.211735595447, 626.243530589},
        {30, 10, 8, 12, 4.37371854324, 1.24271484165, 16.5606077318},
        {10, 2, 3, 15, 21.3053175568, 2.75338278825, 301.462337972},
    };
    for (const Case& c : cases) {
        const auto r = conditionalOddsRatio(c.a, c.b, c.c, c.d);
        ASSERT_TRUE(r);
        expectRelative(r->estimate, c.estimate, 1e-9, "estimate");
        expectRelative(r->lower, c.lower, 1e-9, "lower");
        expectRelative(r->upper, c.upper, 1e-9, "upper");
    }
    // a at the bottom of its range: estimate and lower limit 0; at the top: +∞.
    const auto low = conditionalOddsRatio(0, 10, 5, 5);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->estimate, 0);
    EXPECT_EQ(low->lower, 0);
    EXPECT_TRUE(std::isfinite(low->upper));
    const auto high = conditionalOddsRatio(5, 0, 3, 4);
    ASSERT_TRUE(high);
    EXPECT_TRUE(std::isinf(high->estimate) && std::isinf(high->upper));
    EXPECT_GT(high->lower, 0);
    EXPECT_FALSE(conditionalOddsRatio(0, 0, 3, 4)) << "one table with these margins";
}

TEST(EffectSizes, RiskRatioRiskDifferencePhi) {
    // mpmath with z = 1.959963984540054; Newcombe's own example 56/70 − 48/80
    // has the interval 0.0524 to 0.3339 in his paper.
    struct Case {
        FourFoldCells cells;
        double rr, rrLow, rrHigh, rd, rdLow, rdHigh;
    } cases[] = {
        {{30, 10, 8, 12}, 1.875, 1.06483067124, 3.30158127009, 0.35, 0.0880207981872, 0.561004533229},
        {{56, 14, 48, 32}, 4.0 / 3, 1.07662642276, 1.65124851127, 0.2, 0.0524314724024, 0.333872654037},
        {{10, 2, 3, 15}, 5, 1.72617476716, 14.4828904209, 2.0 / 3, 0.306055673178, 0.828090145761},
    };
    for (const Case& c : cases) {
        const auto rr = relativeRisk(c.cells);
        const auto rd = riskDifference(c.cells);
        ASSERT_TRUE(rr && rd);
        expectRelative(rr->value, c.rr, 1e-10, "RR");
        expectRelative(rr->lower, c.rrLow, 1e-10, "RR lower");
        expectRelative(rr->upper, c.rrHigh, 1e-10, "RR upper");
        expectRelative(rd->value, c.rd, 1e-10, "RD");
        expectRelative(rd->lower, c.rdLow, 1e-10, "RD lower");
        expectRelative(rd->upper, c.rdHigh, 1e-10, "RD upper");
    }
    expectRelative(phiCoefficient({30, 10, 8, 12}).value(), 0.342381191631, 1e-10, "φ");
    expectRelative(phiCoefficient({0, 10, 5, 5}).value(), -0.57735026919, 1e-10, "φ with a zero cell");

    EXPECT_FALSE(relativeRisk({0, 10, 5, 5})) << "RR = 0 has no log interval";
    EXPECT_FALSE(relativeRisk({5, 5, 0, 10})) << "RR infinite";
    EXPECT_TRUE(riskDifference({0, 10, 5, 5})) << "Newcombe's interval needs no non-zero cell";
    EXPECT_FALSE(riskDifference({0, 0, 5, 5})) << "an empty row has no risk";
    EXPECT_FALSE(phiCoefficient({0, 0, 5, 5}));
}

TEST(FourFoldExact, ReportRowsOnlyWithTheSwitch) {
    const std::string off = sgbkf({30, 10, 8, 12}, {});
    expectAddedBeforeTail(off, sgbkf({30, 10, 8, 12}, exactOn()),
                          row("Fisher(双侧)p(概率法)", "0.0113") + row("Fisher mid-P(双侧)", "0.0075") + kFisherNote +
                              row("条件最大似然OR", "4.374") + row("条件最大似然OR 95% CI(精确)", "1.243-16.561") +
                              row("相对危险度RR", "1.875") + row("RR 95% CI", "1.065-3.302") + row("率差RD", "0.35") +
                              row("RD 95% CI(Newcombe)", "0.088～0.561") + row("φ系数", "0.342"));

    // A zero cell: the values it leaves without a finite answer are named.
    const std::string skewed = report::reportText(sgbkf({0, 123, 10, 867}, exactOn()));
    EXPECT_THAT(skewed, HasSubstr("Fisher(双侧)p\t0.3816\r\n"));
    EXPECT_THAT(skewed, HasSubstr("Fisher(双侧)p(概率法)\t0.621\r\n"));
    EXPECT_THAT(skewed, HasSubstr("条件最大似然OR\t0\r\n"));
    EXPECT_THAT(skewed, HasSubstr("\t有格子或合计为0，无法给出：RR\r\n"));
    EXPECT_THAT(skewed, ::testing::Not(HasSubstr("inf")));
    const std::string top = report::reportText(sgbkf({5, 0, 3, 4}, exactOn()));
    EXPECT_THAT(top, HasSubstr("\t有格子或合计为0，无法给出：条件最大似然OR\r\n"));
    EXPECT_THAT(top, ::testing::Not(HasSubstr("条件最大似然OR\t")));

    // n = 2000: the Fisher-based values are given at any n.
    const std::string large = report::reportText(sgbkf({600, 400, 500, 500}, exactOn()));
    EXPECT_THAT(large, HasSubstr("Fisher mid-P(双侧)\t"));  // Fisher at any n
    EXPECT_THAT(large, HasSubstr("相对危险度RR\t"));

    // The Fisher page adds the Fisher-based values alone.
    const std::string page = jszjgl({3, 1, 1, 3}, {}).report;
    expectAddedBeforeTail(page, jszjgl({3, 1, 1, 3}, exactOn()).report,
                          row("Fisher(双侧)p(概率法)", "0.4857") + row("Fisher mid-P(双侧)", "0.2571") + kFisherNote +
                              row("条件最大似然OR", "6.408") + row("条件最大似然OR 95% CI(精确)", "0.212-626.244"));
}

TEST(PairedExact, McNemarBinomialPAndExactInterval) {
    // Hand: 2·P(X ≤ 4 | 17, ½) = 2·3214/2^17; 2·P(X = 0 | 10, ½) = 2/1024.
    // mpmath for the rest (Clopper–Pearson limits from the incomplete beta
    // function, turned into odds).
    EXPECT_EQ(mcNemarExactP(13, 4), 2.0L * 3214 / 131072);
    EXPECT_EQ(mcNemarExactP(10, 0), 2.0L / 1024);
    expectRelative(mcNemarExactP(25, 20), 0.5514843298025198, 1e-12, "b = 25, c = 20");
    EXPECT_EQ(mcNemarExactP(5, 5), 1.0L) << "capped at 1";

    const IntervalEstimate a = pairedOddsRatioExact(13, 4);
    expectRelative(a.lower, 1.00403503153, 1e-9, "13/4 lower");
    expectRelative(a.upper, 13.6826189443, 1e-9, "13/4 upper");
    const IntervalEstimate zero = pairedOddsRatioExact(0, 7);
    EXPECT_EQ(zero.lower, 0);
    expectRelative(zero.upper, 0.693813980096, 1e-9, "0/7 upper");

    const FourFoldCells t{30, 13, 4, 53};
    expectAddedBeforeTail(
        jspdzl(t, {}), jspdzl(t, exactOn()),
        row("McNemar精确p(二项分布,双侧)", "0.049") + kPairedNote + row("OR (OR=b/c) 95% CI(精确)", "1.004-13.683"));
    const std::string noC = report::reportText(jspdzl({10, 10, 0, 20}, exactOn()));
    EXPECT_THAT(noC, HasSubstr("McNemar精确p(二项分布,双侧)\t0.002\r\n"));
    EXPECT_THAT(noC, HasSubstr("\tc=0，无法给出OR (OR=b/c)及其精确95% CI\r\n"));
}

// The note under the McNemar exact p appears exactly when the exact p and the
// recommended chi-square p (corrected below 40 discordant pairs, else
// uncorrected) fall on different sides of 0.05. References: the exact p as a
// fraction 2·Σ C(b+c, i)/2^(b+c), i ≤ min(b, c); the chi-square p of 1 df as
// erfc(√(χ²/2)) in Python's math module.
TEST(PairedExact, NoteWhenExactAndAdvisedPDisagree) {
    const struct {
        long double b, c;
        bool note;
        const char* why;
    } cases[] = {
        {13, 4, true, "exact 0.049042 < 0.05 <= corrected 0.052345"},
        {27, 14, true, "uncorrected 0.042330 < 0.05 <= exact 0.059584 (41 pairs)"},
        {25, 12, false, "exact 0.047031 and corrected 0.048520 both below"},
        {26, 14, false, "exact 0.080690 and uncorrected 0.057780 both above (40 pairs)"},
    };
    for (const auto& c : cases) {
        const std::string shown = jspdzl({20, c.b, c.c, 20}, exactOn());
        EXPECT_EQ(shown.find(kPairedNote) != std::string::npos, c.note) << c.why;
        EXPECT_NE(shown.find(c.b + c.c < 40 ? "(b+c)<40，*建议取校正值" : "(b+c)≥40，*建议取非校正值"),
                  std::string::npos)
            << "the recommendation stays: " << c.why;
    }
}

TEST(RxrExact, KappaInterval) {
    // mpmath with the variance of Fleiss, Cohen and Everitt (1969).
    const auto k = kappaWithInterval({{20, 5, 3}, {2, 30, 4}, {1, 6, 25}});
    ASSERT_TRUE(k);
    expectRelative(k->value, 0.667984189723, 1e-10, "κ");
    expectRelative(k->lower, 0.542517401182, 1e-10, "κ lower");
    expectRelative(k->upper, 0.793450978265, 1e-10, "κ upper");
    const auto two = kappaWithInterval({{30, 13}, {4, 53}});
    ASSERT_TRUE(two);
    expectRelative(two->lower, 0.493050777019, 1e-10, "2 × 2 lower");
    expectRelative(two->upper, 0.795056425661, 1e-10, "2 × 2 upper");
    EXPECT_FALSE(kappaWithInterval({{0, 0}, {0, 0}}));

    const test_grid::Rows data{{"20", "5", "3"}, {"2", "30", "4"}, {"1", "6", "25"}};
    TextGrid g1 = test_grid::withData(rxrGrid(3), data), g2 = test_grid::withData(rxrGrid(3), data);
    expectAddedBeforeTail(jsrrpdzl(g1, {}), jsrrpdzl(g2, exactOn()), row("Kappa 95% CI", "0.543～0.793"));
}

TEST(RxcExact, SmallTablesAgainstFullEnumeration) {
    // rxc_enumeration.py lists every table with the margins and sums, in exact
    // fractions, those no more probable than the observed one.
    struct Case {
        CountTable table;
        double p;
    } cases[] = {
        {{{2, 0, 1}, {0, 3, 1}}, 1.0 / 7},
        {{{3, 1, 0}, {1, 2, 3}, {0, 1, 2}}, 3.0 / 11},
        {{{1, 2}, {3, 0}, {0, 4}}, 1.0 / 30},  // more rows than columns
        {{{5, 0}, {0, 5}}, 1.0 / 126},
        {{{2, 2, 2}, {2, 2, 2}}, 1},  // the most probable table: every table counts
        {{{0, 123}, {10, 867}}, 0.6210153301871842},  // 2 × 2: the probability rule
        {{{4, 0, 2}, {0, 0, 0}, {1, 3, 0}}, 0},  // an empty row takes no part
        {{{7, 1, 2}}, 1},  // one row: one table
        // Rows with equal totals: the network lists one fill of each set of
        // equal rows and counts its orderings.
        {{{1, 2, 0}, {0, 1, 2}, {2, 0, 1}}, 41.0 / 140},
        {{{2, 1, 1}, {1, 2, 1}, {1, 1, 2}, {0, 2, 2}}, 32443.0 / 35035},
        {{{3, 0, 1, 0}, {0, 3, 0, 1}, {1, 1, 1, 1}}, 293.0 / 1925},
        // Once the first row is placed the rest is forced, and every other
        // table ties with the observed one: all of them count, none is
        // dropped by a bound that only just reaches the observed weight.
        {{{1, 0, 0, 0, 0}, {0, 2, 2, 4, 4}}, 1.0 / 13},
        // Many tables tie with the observed one, reached by paths whose
        // weights differ only by rounding: the tie rule must still count them.
        {{{3, 0, 1, 2}, {1, 2, 3, 0}, {2, 1, 0, 3}}, 158.0 / 833},
    };
    cases[6].p = static_cast<double>(rxcExactP({{4, 0, 2}, {1, 3, 0}}, std::chrono::seconds(5)).value());
    for (const Case& c : cases) {
        const std::optional<long double> p = rxcExactP(c.table, std::chrono::seconds(5));
        ASSERT_TRUE(p);
        expectRelative(*p, c.p, 1e-12, "table of " + std::to_string(c.table.size()) + " rows");
    }
}

TEST(RxcExact, TwoRowTablesAgainstBothHalvesListed) {
    // tools/exact_p/two_row_halves.py lists every fill of each half of the
    // columns, without bounds or shortcuts, from ln of exact binomials, and
    // counts the pairs no more probable than the observed table. Tables of
    // two rows are summed by pairing the open fills of two halves here, so
    // these check the shortcuts that add whole subtrees and the tails of the
    // last two columns.
    struct Case {
        CountTable table;
        double p;
        double tolerance;
    } cases[] = {
        {{{12, 5, 9, 14, 3, 11, 8, 6}, {4, 13, 10, 2, 12, 7, 9, 15}}, 2.656991871684404087e-04, 1e-12},
        // Equal columns: many tables tie with the observed one exactly.
        {{{6, 2, 6, 2, 5, 5, 1}, {2, 6, 2, 6, 3, 3, 7}}, 4.43324663966267623e-02, 1e-12},
        {{{9, 1}, {7, 3}, {2, 8}, {5, 5}, {0, 6}, {4, 4}}, 2.137583929348298447e-03, 1e-12},  // six rows of two
        {{{3, 0, 2, 1, 0, 4, 1, 2, 0, 3, 1, 2}, {0, 2, 1, 3, 2, 0, 2, 1, 3, 0, 2, 1}}, 3.22195500490223967e-02, 1e-12},
        {{{5, 5, 5}, {5, 5, 5}}, 1, 1e-15},  // the most probable table
    };
    for (const Case& c : cases) {
        const std::optional<long double> p = rxcExactP(c.table, std::chrono::seconds(60));
        ASSERT_TRUE(p);
        expectRelative(*p, c.p, c.tolerance, "2 × " + std::to_string(c.table[0].size()));
    }
    // Far beyond double's range: p = 9.647947941227046544e-828, whose
    // weights need extended precision throughout (the script's ln weights
    // are doubles, good to about 1e-13 here).
    const std::optional<long double> tiny = rxcExactP({{1000, 0, 0}, {0, 1000, 1000}}, std::chrono::seconds(60));
    ASSERT_TRUE(tiny);
    EXPECT_NEAR(static_cast<double>(*tiny / 9.647947941227046544e-828L), 1, 1e-12);
}

TEST(RxcExact, LargerTablesAgainstR) {
    // R 4.2 fisher.test(x, workspace = 2e8), run for this table by
    // bench/rxc_exact_r.R. R's network works in double precision with
    // tolerances of its own, so the two agree to about 1e-10, not to the last
    // digit.
    const CountTable t3x4{{21, 15, 27, 11}, {23, 17, 10, 20}, {7, 27, 6, 16}};
    const std::optional<long double> p = rxcExactP(t3x4, std::chrono::seconds(60));
    ASSERT_TRUE(p);
    expectRelative(*p, 3.4866422899560871e-05, 1e-9, "3 × 4, n = 200");

    // The 5 × 5 table with n = 100 (about 8 s of processor time here): R
    // gives 0.074775513261985338 in about a minute, and the simulated p
    // agrees within 4 of its standard errors.
    const CountTable t5x5{{4, 4, 5, 4, 2}, {1, 7, 3, 4, 1}, {9, 5, 8, 8, 2}, {0, 3, 3, 3, 7}, {2, 2, 8, 2, 3}};
    const std::optional<long double> p5 = rxcExactP(t5x5, std::chrono::minutes(10));
    ASSERT_TRUE(p5);
    expectRelative(*p5, 0.074775513261985338, 1e-9, "5 × 5, n = 100");
    const SimulatedP s = rxcSimulatedP(t5x5);
    EXPECT_NEAR(static_cast<double>(s.p), static_cast<double>(*p5), 4 * static_cast<double>(s.standardError));
}

TEST(RxcExact, TwoByTenAgainstBothHalvesListed) {
    // 2 × 10 with n = 500, far in the tail: R stops on it (FEXACT error 7,
    // its workspace too small), and 10^6 random tables hold no table as
    // improbable as this one. tools/exact_p/two_row_halves.py, listing every
    // fill of both halves (5 × 10^8 of them), gives 7.998118617551097147e-09.
    const CountTable t{{43, 29, 16, 14, 54, 28, 32, 15, 9, 32}, {20, 11, 22, 26, 36, 6, 32, 9, 37, 29}};
    const std::optional<long double> p = rxcExactP(t, std::chrono::minutes(10));
    ASSERT_TRUE(p);
    expectRelative(*p, 7.998118617551097147e-09, 1e-12, "2 × 10, n = 500");
}

TEST(RxcExact, SimulatedPRepeatsAndAgreesWithTheExactOne) {
    const CountTable t{{3, 1, 0}, {1, 2, 3}, {0, 1, 2}};
    const SimulatedP a = rxcSimulatedP(t, 200000), b = rxcSimulatedP(t, 200000);
    EXPECT_EQ(a.p, b.p) << "a fixed seed repeats";
    EXPECT_NEAR(static_cast<double>(a.p), 3.0 / 11, 4 * static_cast<double>(a.standardError));
    EXPECT_NEAR(static_cast<double>(a.standardError), std::sqrt(3.0 / 11 * 8.0 / 11 / 200000), 1e-5);

    // Far in the tail no random table is as improbable as the observed one
    // (exactly 2 / C(40, 20) = 1.5e-11 of them are, by enumeration), yet the
    // share counts the observed table itself: 1/1001, never a p of 0.
    EXPECT_DOUBLE_EQ(static_cast<double>(rxcSimulatedP({{20, 0}, {0, 20}}, 1000).p), 1.0 / 1001);

    // No time for the exact p: the simulated one, marked as such.
    const CountTable big{{12, 3, 5, 9, 4, 7},  {6, 11, 2, 8, 10, 3}, {4, 9, 13, 2, 6, 8},
                         {10, 2, 7, 12, 3, 9}, {3, 8, 6, 5, 11, 4},  {9, 5, 3, 7, 2, 12}};
    EXPECT_FALSE(rxcExactP(big, std::chrono::milliseconds(1)));
    const RxcExact fallback = rxcExactOrSimulated(big, std::chrono::milliseconds(1));
    EXPECT_TRUE(fallback.simulated);
    EXPECT_GT(fallback.standardError, 0);

    // Asked to stop (a window that no longer waits), neither p is given.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(rxcExactOrSimulated(big, kRxcExactBudget, stop.get_token()), RxcStopped);
    EXPECT_THROW(rxcSimulatedP(t, 200000, kRxcSimulationSeed, stop.get_token()), RxcStopped);
}

TEST(RxcExact, ReportRowsOnlyWithTheSwitch) {
    using test_grid::withData;
    const test_grid::Rows data{{"3", "1", "0"}, {"1", "2", "3"}, {"0", "1", "2"}};
    TextGrid g1 = withData(rxcGrid(RxcFormat::Table, 3, 3), data), g2 = withData(rxcGrid(RxcFormat::Table, 3, 3), data);
    // Cramér's V = √(χ²/(N·(3 − 1))) with Pearson's χ² = 6.28333 of this table, N = 13.
    expectAddedBeforeTail(jshcl(g1, RxcFormat::Table, {}), jshcl(g2, RxcFormat::Table, exactOn()),
                          row("Fisher精确检验p(Freeman-Halton)", "0.2727") + row("Cramér's V", "0.492"));

    // The counts format tests the occurrences against the non-occurrences.
    TextGrid counts = withData(rxcGrid(RxcFormat::Counts, 2, 2), {{"10", "0"}, {"10", "5"}});
    EXPECT_THAT(report::reportText(jshcl(counts, RxcFormat::Counts, exactOn())),
                HasSubstr("Fisher精确检验p(Freeman-Halton)\t0.0325\r\n"));  // enumeration: 0 10 / 5 5 gives 0.032508

    // A zero margin that leaves fewer than two columns is refused naming it,
    // exact results or not.
    TextGrid empty = withData(rxcGrid(RxcFormat::Table, 2, 2), {{"0", "3"}, {"0", "4"}});
    EXPECT_THROW(
        {
            try {
                jshcl(empty, RxcFormat::Table, exactOn());
            } catch (const CheckError& e) {
                EXPECT_STREQ(e.what(), "第1列的合计为0，请删去该列后再计算。");
                throw;
            }
        },
        CheckError);
}

TEST(TExactEffects, NoncentralTIntervals) {
    // mpmath: the noncentral t cdf as ∫ Φ(t√(u/df) − δ) f_χ²(u) du, solved for δ.
    struct Case {
        IntervalEstimate actual;
        double value, lower, upper;
        const char* what;
    } cases[] = {
        {cohensD(1.4142135623730950488L, 5), 0.632455532033675866, -0.370852537828576953, 1.575617155859586297,
         "one sample 1..5 against 2"},
        {hedgesG(-1.8973665961010275991L, 5, 5), -1.083244000411692071, -2.290793488681756793, 0.178619807161773074,
         "independent 1..5 against 2..10"},
        {cohensD(2.7136021011998722L, 5), 1.213559752433835755, -0.015502859864431634, 2.371656930708918577,
         "paired, d_z"},
    };
    for (const Case& c : cases) {
        expectRelative(c.actual.value, c.value, 1e-9, c.what);
        expectRelative(c.actual.lower, c.lower, 1e-7, c.what);
        expectRelative(c.actual.upper, c.upper, 1e-7, c.what);
    }
}

TEST(FExactInterval, VarianceRatioInterval) {
    // mpmath F quantiles; the sleep row matches R's var.test(sleep2, sleep1).
    const IntervalEstimate a = varianceRatioInterval(16, 4, 4);
    expectRelative(a.lower, 1.665880599262842099, 1e-10, "lower");
    expectRelative(a.upper, 153.6724781555658200, 1e-10, "upper");
    const IntervalEstimate b = varianceRatioInterval(1.252595035584099983L, 9, 9);
    expectRelative(b.lower, 0.311126888499587702, 1e-10, "sleep lower");
    expectRelative(b.upper, 5.042940295955847271, 1e-10, "sleep upper");
    // Groups of different sizes, where the two degrees of freedom must not
    // trade places. R 4.2: var.test(x, y)$conf.int for x = 12.1 9.8 14.3
    // 11.0 8.7 13.5 10.2 and y = 10.4 10.9 11.3 9.9 10.6 11.8 10.1 10.7 11.1
    // 10.0 10.5 (F = 12.186588921282796, df 6 and 10); and F = 4 with df 3
    // and 12 from qf: 4 / qf(0.975, 3, 12), 4 * qf(0.975, 12, 3).
    struct Case {
        long double F;
        int dfNum, dfDen;
        double lower, upper;
    } cases[] = {
        {12.18658892128279625L, 6, 10, 2.9926807311488925478, 66.554907126235846704},
        {4, 3, 12, 0.89401760771787597282, 57.346209404778974772},
    };
    for (const Case& c : cases) {
        const IntervalEstimate e = varianceRatioInterval(c.F, c.dfNum, c.dfDen);
        const std::string what = "df " + std::to_string(c.dfNum) + " and " + std::to_string(c.dfDen);
        expectRelative(e.lower, c.lower, 1e-10, what + " lower");
        expectRelative(e.upper, c.upper, 1e-10, what + " upper");
    }
}

}  // namespace
}  // namespace tallymere

namespace tallymere {
namespace {

// The interval of Cohen's d at any t. For large t the noncentral t is
// T = (Z + δ)/W with W = √(χ²(df)/df), and P(T ≤ t) = E[P(W ≥ (Z + δ)/t)]
// gives the limits δ = t·w_q + O(1/t), w_q the 2.5% and 97.5% points of W,
// so the limits of d = t/√n are d·w_q to a relative O(1/t²). For n = 5 (df 4),
// from the chi-square quantiles in mpmath (30 digits): w_0.025 =
// √(0.4844185570879298058/4) = 0.348000918493015549, w_0.975 =
// √(11.143286781877797194/4) = 1.669078097474605680. Boost's series stop at
// t ≈ 47,800 (their term count overflows); the quadrature takes over at 1000.
TEST(TExactEffects, NoncentralIntervalsAtAnyT) {
    struct Case {
        long double t;
        double tolerance;
    } cases[] = {{5e3L, 1e-6}, {47'800, 1e-8}, {1e5L, 1e-8}, {1e6L, 1e-9}, {1e8L, 1e-9}};
    for (const Case& c : cases) {
        const IntervalEstimate d = cohensD(c.t, 5);
        const double value = static_cast<double>(c.t / std::sqrt(5.0L));
        EXPECT_NEAR(static_cast<double>(d.value) / value, 1.0, 1e-15);
        EXPECT_NEAR(static_cast<double>(d.lower) / value / 0.348000918493015549, 1.0, c.tolerance) << c.t;
        EXPECT_NEAR(static_cast<double>(d.upper) / value / 1.669078097474605680, 1.0, c.tolerance) << c.t;
        // Negative t: the mirror image.
        const IntervalEstimate m = cohensD(-c.t, 5);
        EXPECT_NEAR(static_cast<double>(m.lower / d.upper), -1.0, 1e-9) << c.t;
        EXPECT_NEAR(static_cast<double>(m.upper / d.lower), -1.0, 1e-9) << c.t;
    }
    // Boost's series up to |t| = 1000, the quadrature above: they meet.
    for (long double delta : {960.0L, 1000.0L, 1040.0L})
        EXPECT_NEAR(static_cast<double>(noncentralTCdf(1000.0L, 30, delta)),
                    static_cast<double>(noncentralTCdf(1000.0L + 1e-9L, 30, delta)), 1e-9)
            << delta;
}

// The whole one-sample report of the values that failed with Boost's
// itrunc error: t ≈ 38,349 with df 4, every row there.
TEST(TExactEffects, LargeTKeepsTheWholeReport) {
    SampleStats s = describeSample({5000.1L, 5000.5L, 4999.7L, 5000.2L, 5000.0L});
    const TSection section = oneSampleT(s, 0, exactOn());
    ASSERT_TRUE(section.exact);
    ASSERT_TRUE(section.exact->effect);
    EXPECT_FALSE(section.exact->effectFailed);
    const long double d = section.exact->effect->value;
    EXPECT_NEAR(static_cast<double>(section.exact->effect->lower / d), 0.348000918493015549, 1e-6);
    EXPECT_NEAR(static_cast<double>(section.exact->effect->upper / d), 1.669078097474605680, 1e-6);
}

}  // namespace
}  // namespace tallymere
