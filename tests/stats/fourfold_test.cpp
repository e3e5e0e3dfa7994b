/*
 * Pins the 2x2-table statistics to worked numbers: chi-square with and without correction,
 * Fisher's exact p, the odds ratio with its interval, and p from a typed chi-square. Most checks
 * run a table through sgbkf, which yields an HTML report, and then compare the plain-text copy of
 * it. Where the wording does not matter, the tests call analyseFourFold, fisher, jsor or the cell
 * builders directly and compare values. The tests share no state and can run in any order.
 */
#include "stats/fourfold.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "report/htmlcopy.hpp"

namespace tallymere {
namespace {

// Goes through the HTML and its text conversion, so a failure here can come from either layer. In
// the copy a label and its value are parted by a tab, and rows end in CRLF.
std::string text(const FourFoldCells& cells, DecimalSettings dec = {}) { return report::reportText(sgbkf(cells, dec)); }

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// With n = 60 and ad − bc = 280, chi-square is 60·280²/(40·20·38·22) = 7.033. Yates takes n/2 = 30
// off the difference, giving 60·250²/668800 = 5.607. Both blocks are printed, uncorrected first,
// and the advice line picks between them.
TEST(Sgbkf, WorkedExampleUncorrectedFirst) {
    EXPECT_EQ(text({30, 10, 8, 12}),
              "自由度\t1\r\n"
              "\t卡方检验\r\n卡方\t7.033\r\np(双侧)\t0.008\r\np值范围\tp<0.01\r\n"
              "\t卡方检验(校正)\r\n卡方\t5.607\r\np(双侧)\t0.0179\r\np值范围\t0.01<p<0.05\r\n"
              "\tTa=25.33，Tb=14.67，Tc=12.67，Td=7.33，n=60，n≥40，min(T)≥5，*建议卡方取非校正值\r\n"
              "Fisher(双侧)p\t0.0113\r\nFisher(单侧)p\t0.0093\r\n"
              "OR\t4.5\r\nOR 95% CI\t1.431-14.15\r\n");
}

// Compares raw HTML, because the text copy would hide colours, widths and line breaks. Here the
// smallest expected count is 12·13/30 = 5.2, so n < 40 alone sends the table to Fisher.
TEST(Sgbkf, WorkedExampleSmallSampleMarkup) {
    const std::string head(report::kHead), open(report::kTableOpen);
    EXPECT_EQ(sgbkf({10, 2, 3, 15}, {}),
              head + open +
                  "<tr><td colspan=\"2\">卡方检验</td></tr>"
                  "<tr><td colspan=\"2\">Ta=5.2&nbsp; Tb=6.8<br> Tc=7.8&nbsp; Td=10.2</td></tr>"
                  "<tr><td colspan=\"2\"><font color=\"blue\">n=30，n<40</font><br> </td></tr>"
                  "<tr><td colspan=\"2\"><font color=\"blue\">请使用Fisher精确检验法检验</font></td></tr>"
                  "<tr><td width=\"150\">Fisher(双侧)p</td><td width=\"150\">0.0005</td></tr>"
                  "<tr><td width=\"150\">Fisher(单侧)p</td><td width=\"150\">0.0005</td></tr>"
                  "<tr><td width=\"150\">OR</td><td width=\"150\">25</td></tr>"
                  "<tr><td width=\"150\">OR 95% CI</td><td width=\"150\">3.521-177.483</td></tr>"
                  "</table></body></html>");
}

// Each table sits on or just beside a threshold. The smallest expected count is the smaller row
// total times the smaller column total over n: {1, 3, 8, 28} gives 4·9/40 = 0.9, and moving one
// case from d to c gives 4·10/40 = 1.
TEST(Sgbkf, BranchBoundaries) {
    struct Case {
        FourFoldCells cells;
        FourFoldBranch branch;
        const char* guards;
    } cases[] = {
        {{10, 10, 9, 10}, FourFoldBranch::Fisher, "n = 39 with every T >= 5 is still small"},
        {{1, 3, 8, 28}, FourFoldBranch::Fisher, "n = 40, min(T) = 0.9"},
        {{1, 3, 9, 27}, FourFoldBranch::Corrected, "min(T) = 1 takes the corrected test"},
        {{5, 5, 15, 15}, FourFoldBranch::Uncorrected, "min(T) = 5 takes the uncorrected test"},
        {{4, 6, 15, 15}, FourFoldBranch::Corrected, "min(T) = 4.75"},
    };
    for (const Case& c : cases) EXPECT_EQ(analyseFourFold(c.cells, {}).branch, c.branch) << c.guards;

    const std::string minTOnly = text({1, 3, 8, 28});
    // The leading tab and the CRLF make this a whole row, so the reason shown must be min(T)
    // alone, without a sample-size clause.
    EXPECT_TRUE(has(minTOnly, "\tmin(T)<1\r\n")) << minTOnly;
    EXPECT_FALSE(has(minTOnly, "n<40"));
    const std::string corrected = text({1, 3, 9, 27});
    // The corrected heading directly after the degrees-of-freedom row proves that the uncorrected
    // block is left out in this branch.
    EXPECT_TRUE(has(corrected, "自由度\t1\r\n\t卡方检验(校正)\r\n")) << corrected;
    EXPECT_TRUE(has(corrected, "n=40，n≥40，1≤min(T)<5，*建议卡方取校正值\r\n")) << corrected;
}

TEST(Sgbkf, FisherRowsAtEveryN) {
    // tools/exact_p/fisher_large_reference.py (mpmath, every table summed):
    // 300 208 / 250 257 has p2 = 0.0020197, p1 = 0.0011257.
    EXPECT_TRUE(has(text({300, 207, 250, 257}), "Fisher(双侧)p"));  // n = 1014
    const std::string n1015 = text({300, 208, 250, 257});
    EXPECT_TRUE(has(n1015, "Fisher(双侧)p\t0.002\r\nFisher(单侧)p\t0.0011\r\n")) << n1015;
    // Fisher recommended for n >= 1015 (min(T) < 1): its rows are there.
    const std::string big = text({1000, 15, 0, 0});
    // The second row is empty, so two expected counts are 0. No other table has these margins,
    // which is why the two-sided p is exactly 1.
    EXPECT_TRUE(has(big, "请使用Fisher精确检验法检验"));
    EXPECT_TRUE(has(big, "Fisher(双侧)p\t1\r\n")) << big;
}

// The odds ratio ad/(bc) has a zero divisor when b or c is 0, and its logarithm is undefined when
// a or d is 0. Fisher's test needs neither, so its rows must survive.
TEST(Sgbkf, ZeroCellKeepsFisherDropsOddsRatio) {
    // A zero in each cell in turn: the report runs to its Fisher rows and ends there.
    struct Case {
        FourFoldCells cells;
        const char* tail;
        const char* guards;
    } cases[] = {
        {{0, 10, 8, 12}, "Fisher(双侧)p\t0.0288\r\nFisher(单侧)p\t0.0215\r\n", "a = 0"},
        {{10, 0, 8, 12}, "Fisher(双侧)p\t0.0016\r\nFisher(单侧)p\t0.0015\r\n", "b = 0"},
        {{10, 8, 0, 12}, "Fisher(双侧)p\t0.0016\r\nFisher(单侧)p\t0.0015\r\n", "c = 0"},
        {{10, 8, 12, 0}, "Fisher(双侧)p\t0.01\r\nFisher(单侧)p\t0.0075\r\n", "d = 0"},
    };
    for (const Case& c : cases) {
        // Declared outside the assertion because the macro runs its statement in an inner scope,
        // and the checks below still need the text.
        std::string r;
        ASSERT_NO_THROW(r = text(c.cells)) << c.guards;
        // Matching the end, not just a fragment, shows that nothing follows the Fisher rows.
        EXPECT_TRUE(r.ends_with(c.tail)) << c.guards << "\n" << r;
        EXPECT_FALSE(has(r, "OR")) << c.guards;
    }
}

// An empty first row makes its expected counts 0, which a chi-square sum would divide by.
TEST(Sgbkf, ZeroMarginTakesFisherBranchWithoutDividing) {
    const std::string r = text({0, 0, 8, 12});
    EXPECT_TRUE(has(r, "Fisher(双侧)p\t1\r\nFisher(单侧)p\t1\r\n")) << r;
}

// The cell 2.5 becomes 3 for Fisher, while n keeps the fraction: 2.5 + 10 + 8 + 12 = 32.5.
TEST(Sgbkf, FractionalCellsUseWholeNumbersOnlyForFisher) {
    const FourFoldResult r = analyseFourFold({2.5, 10, 8, 12}, {});
    const Tfisherrec whole = fisher(3, 10, 8, 12);
    // Must be an ASSERT: fisherP may be empty, and the next line dereferences it.
    ASSERT_TRUE(r.fisherP);
    // Exact equality holds because both sides are rounded to 4 decimals by the same route; the
    // stored p is already rounded.
    EXPECT_EQ(r.fisherP->p2, RoundFloat(4, whole.p2));
    EXPECT_EQ(r.n, 32.5L);
}

TEST(Sgbkf, ReportFragments) {
    struct Case {
        FourFoldCells cells;
        DecimalSettings dec;
        const char* fragment;  // a run of lines of the text copy
        const char* guards;
    } cases[] = {
        {{3, 30, 3, 4},
         {},
         "\t卡方检验(校正)\r\n卡方\t2.855\r\np(双侧)\t0.0911\r\n",
         "ad − bc < 0: Yates takes |ad − bc| (8.152 without)"},
        {{30, 3, 4, 3}, {}, "\t卡方检验(校正)\r\n卡方\t2.855\r\np(双侧)\t0.0911\r\n", "the mirror, ad − bc > 0"},
        {{10, 2, 3, 14},
         {},
         "\tTa=5.379，Tb=6.621，Tc=7.621，Td=9.379\r\n",
         "Fisher branch: expected counts to test_dec, not proc_dec (5.38)"},
        {{30, 10, 8, 12},
         {},
         "\tTa=25.33，Tb=14.67，Tc=12.67，Td=7.33，n=60",
         "chi-square branches: expected counts to proc_dec"},
        // test_dec 0: chi-square 4.29 shows as 4, whose p 0.0455 rounds to 0.05
        // at p_dec 2; the range row is that of the p itself.
        {{20, 10, 12, 18},
         {0, 2, 2},
         "\t卡方检验\r\n卡方\t4\r\np(双侧)\t0.05\r\np值范围\t0.01<p<0.05\r\n\t卡方检验(校正)",
         "p of the shown statistic; the range of its unrounded p"},
        {{20, 10, 12, 18}, {0, 2, 2}, "卡方\t3\r\np(双侧)\t0.08\r\np值范围\tp>0.05\r\n", "corrected, test_dec 0"},
    };
    for (const Case& c : cases) {
        const std::string r = text(c.cells, c.dec);
        EXPECT_TRUE(has(r, c.fragment)) << c.guards << "\n" << r;
    }
}

// An all-zero table and a negative cell fail with different exception types, so callers that catch
// one do not thereby catch the other.
TEST(Sgbkf, BadTablesProduceNoReport) {
    EXPECT_THAT(
        [] {
            sgbkf({0, 0, 0, 0}, {});
        },
        ::testing::Throws<FloatFault>(::testing::Property(&FloatFault::kind, FaultKind::InvalidOperation)));
    EXPECT_THROW(sgbkf({-1, 10, 8, 12}, {}), CheckError);
}

// The log odds ratio is 1.504 with standard error √(1/30 + 1/10 + 1/8 + 1/12) = 0.5845, and the
// limits are exp(1.504 ± 1.96·0.5845). The upper one is 14.150 at 3 decimals; its trailing zero is
// dropped.
TEST(Jsor, WoolfInterval) {
    const Torrec r = jsor({30, 10, 8, 12}, 3);
    EXPECT_EQ(r.orv, 4.5L);
    EXPECT_EQ(r.ci, "1.431-14.15");
}

TEST(CellsFromFormats, CountsAndRates) {
    // Arguments come in pairs, group size then count, so b = 40 − 30 and d = 20 − 8.
    const FourFoldCells counts = cellsFromCounts(40, 30, 20, 8);
    EXPECT_EQ(counts.b, 10);
    EXPECT_EQ(counts.d, 12);
    // Rates are percentages: 50 at 33.3 % is 16.65. Since b is the group size less the rounded a,
    // 17 + 33 still makes 50.
    const FourFoldCells rates = cellsFromRates(50, 33.3L, 20, 40);
    EXPECT_EQ(rates.a, 17);  // 16.65 rounds up
    EXPECT_EQ(rates.b, 33);
    EXPECT_EQ(rates.c, 8);
}

TEST(Jszjgl, WorkedExampleAndLargeSamples) {
    const FisherPageResult r = jszjgl({1, 9, 11, 3}, {});
    // The order is row totals, column totals, then n: 1+9, 9+... aside, 11+3, 1+11, 9+3 and 24.
    EXPECT_EQ(r.totals, (std::array<long long, 5>{10, 14, 12, 12, 24}));
    EXPECT_EQ(report::reportText(r.report), "\tFisher精确检验\r\np(双侧)\t0.0028\r\np(单侧)\t0.0014\r\n");

    EXPECT_EQ(jszjgl({2.5, 9, 11, 3}, {}).totals[0], 12);  // 2.5 counts as 3
    // Any n: p1 of 500 8 / 500 7 is 0.50155861926 (fisher_large_reference.py).
    EXPECT_TRUE(has(report::reportText(jszjgl({500, 8, 500, 7}, {}).report), "p(单侧)\t0.5016"));
    EXPECT_TRUE(has(jszjgl({500, 8, 500, 8}, {}).report, "p(双侧)"));
}

TEST(Jskfpz, PValueOrAMessageNamingTheField) {
    // 3.841459 and 5.991465 are the 5 % critical values for 1 and 2 df.
    EXPECT_EQ(jskfpz("3.841459", "1", 4), 0.05L);
    // Blanks around a number are ignored, whereas blanks alone count as an empty field in the
    // cases below.
    EXPECT_EQ(jskfpz(" 5.991465 ", "2", 4), 0.05L);
    EXPECT_EQ(jskfpz("0", "1", 4), 1);

    // Messages are compared in full since each must name the field at fault; the other argument is
    // valid in every row, so just one check can fire.
    struct Case {
        const char* chi;
        const char* df;
        const char* message;
        const char* guards;
    } cases[] = {
        {"", "1", "请输入卡方值。", "an empty chi-square: “” was not a number"},
        {"  ", "1", "请输入卡方值。", "blanks alone are empty too"},
        {"3.84", "", "请输入自由度。", "an empty df"},
        {"-1", "1", "卡方值不能为负数。", "an invalid operation before"},
        {"3.84", "0", "自由度不能小于1。", "0 df gave p = 0 before"},
        {"3.84", "-2", "自由度不能小于1。", "an invalid operation before"},
    };
    for (const Case& c : cases)
        EXPECT_THAT([&] { jskfpz(c.chi, c.df, 4); }, ::testing::ThrowsMessage<CheckError>(::testing::StrEq(c.message)))
            << c.guards;
    // Other text keeps the parser's messages, which name the text.
    EXPECT_THAT([] { jskfpz("abc", "1", 4); },
                ::testing::ThrowsMessage<ConversionError>(::testing::StrEq("“abc”不是有效的数值。")));
    // Degrees of freedom are parsed as an integer, so 1.5 is refused instead of being rounded.
    EXPECT_THAT([] { jskfpz("3.84", "1.5", 4); },
                ::testing::ThrowsMessage<ConversionError>(::testing::StrEq("“1.5”不是有效的整数。")));
}

}  // namespace
}  // namespace tallymere
