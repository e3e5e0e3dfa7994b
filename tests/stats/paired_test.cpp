/*
 * Feeds fourfold tables of paired counts a, b, c, d to jspdzl and compares the text copy of its
 * report with expected figures. Both chi-square values rest only on the discordant counts: (|b −
 * c| − 1)²/(b + c) corrected and (b − c)²/(b + c) uncorrected. The sum b + c decides which test
 * stands first, with 40 as the turning point. Cells that allow no test must raise CheckError with
 * the exact message.
 */
#include "stats/paired.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "report/htmlcopy.hpp"

namespace tallymere {
namespace {

std::string text(const FourFoldCells& cells) { return report::reportText(jspdzl(cells, {})); }

// Here b + c = 17 gives (9 − 1)²/17 = 3.765 and 9²/17 = 4.765. Kappa is (0.83 − 0.5224)/(1 −
// 0.5224) = 0.644, where 0.5224 comes from the marginal totals: (43·34 + 57·66)/100².
TEST(Jspdzl, FewDiscordantPairsPutTheCorrectedTestFirst) {
    EXPECT_EQ(pairedTotals({30, 13, 4, 53}), (std::array<long double, 5>{43, 57, 34, 66, 100}));
    // The interval is that of b/c = 3.25: exp(ln 3.25 ± 1.96·√(1/13 + 1/4)).
    EXPECT_EQ(text({30, 13, 4, 53}),
              "自由度\t1\r\n"
              "\t卡方检验(校正)\r\n卡方\t3.765\r\np(双侧)\t0.0523\r\np值范围\tp>0.05\r\n"
              "\t卡方检验\r\n卡方\t4.765\r\np(双侧)\t0.029\r\np值范围\t0.01<p<0.05\r\n"
              "\t(b+c)<40，*建议取校正值\r\n"
              "Kappa\t0.644\r\nOR (OR=b/c)\t3.25\r\nOR 95% CI\t1.06-9.967\r\n");
}

// Here b + c = 45 gives 5²/45 = 0.556 and 4²/45 = 0.356. In this order each test has its own
// degrees-of-freedom row, whereas the corrected-first layout has one row above both headings.
TEST(Jspdzl, ManyDiscordantPairsPutTheUncorrectedTestFirst) {
    EXPECT_EQ(text({20, 25, 20, 35}),
              "\t卡方检验\r\n自由度\t1\r\n卡方\t0.556\r\np(双侧)\t0.4559\r\np值范围\tp>0.05\r\n"
              "\t卡方检验(校正)\r\n自由度\t1\r\n卡方\t0.356\r\np(双侧)\t0.5507\r\np值范围\tp>0.05\r\n"
              "\t(b+c)≥40，*建议取非校正值\r\n"
              "Kappa\t0.082\r\nOR (OR=b/c)\t1.25\r\nOR 95% CI\t0.694-2.25\r\n");
}

TEST(Jspdzl, StatisticsAndLayout) {
    struct Case {
        FourFoldCells cells;
        bool atStart;  // the fragment opens the report
        const char* fragment;  // a run of lines of the text copy
        const char* guards;
    } cases[] = {
        {{5, 25, 14, 5}, true, "自由度\t1\r\n\t卡方检验(校正)\r\n卡方\t2.564\r\n", "b + c = 39: corrected first"},
        {{5, 25, 14, 5}, false, "\t卡方检验\r\n卡方\t3.103\r\n", "b + c = 39: uncorrected second"},
        {{5, 26, 14, 5}, true, "\t卡方检验\r\n自由度\t1\r\n卡方\t3.6\r\n", "b + c = 40: uncorrected first"},
        {{5, 26, 14, 5}, false, "\t卡方检验(校正)\r\n自由度\t1\r\n卡方\t3.025\r\n", "b + c = 40: corrected second"},
        {{30, 4, 13, 53},
         true,
         "自由度\t1\r\n\t卡方检验(校正)\r\n卡方\t3.765\r\np(双侧)\t0.0523\r\n",
         "b < c: the correction takes |b − c| (5.882 without)"},
        {{30, 4, 13, 53}, false, "\t卡方检验\r\n卡方\t4.765\r\n", "b < c: uncorrected"},
    };
    for (const Case& c : cases) {
        const std::string r = text(c.cells);
        const std::size_t at = r.find(c.fragment);
        if (at == std::string::npos) {
            ADD_FAILURE() << "missing: " << c.guards << "\n" << r;
        } else if (c.atStart) {
            EXPECT_EQ(at, 0u) << c.guards << "\n" << r;
        }
    }
}

// With c = 0 the ratio b/c has no value, yet the tests need only b + c = 10: 9²/10 = 8.1 and
// 10²/10 = 10. Searching for the bare letters OR covers the interval row too.
TEST(Jspdzl, ZeroCellDropsOnlyTheOddsRatio) {
    const std::string r = text({10, 10, 0, 5});
    EXPECT_NE(r.find("卡方\t8.1\r\np(双侧)\t0.0044\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find("卡方\t10\r\np(双侧)\t0.0016\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Kappa\t0.286\r\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("OR"), std::string::npos) << r;
}

// The sign checks must come before the check for b + c = 0: 4 and −4 also sum to zero, and the
// message has to name the negative cell.
TEST(Jspdzl, RefusalsExplainWhatIsWrong) {
    struct Case {
        FourFoldCells cells;
        const char* message;
        const char* guards;
    } cases[] = {
        {{-30, 13, 4, 53}, "第1行第1列（a）的数值不能为负数。", "a"},
        {{30, -13, 4, 53}, "第1行第2列（b）的数值不能为负数。", "b: an invalid operation before"},
        {{30, 13, -4, 53}, "第2行第1列（c）的数值不能为负数。", "c"},
        {{30, 13, 4, -53}, "第2行第2列（d）的数值不能为负数。", "d"},
        {{30, 4, -4, 53}, "第2行第1列（c）的数值不能为负数。", "b + c = 0 through a negative c"},
        {{10, 0, 0, 10},
         "b+c=0，即没有结果不一致的对子，无法进行配对卡方检验。",
         "no discordant pairs: a division by zero before"},
    };
    for (const Case& c : cases)
        EXPECT_THAT([&] { jspdzl(c.cells, {}); }, ::testing::ThrowsMessage<CheckError>(::testing::StrEq(c.message)))
            << c.guards;
    // Negative zero is no negative count.
    EXPECT_NO_THROW(jspdzl({-0.0L, 13, 4, 53}, {}));
}

}  // namespace
}  // namespace tallymere
