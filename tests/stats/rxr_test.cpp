/*
 * Runs jsrrpdzl on square grids of paired ratings and checks the symmetry chi-square, Kappa and
 * the totals written back. The statistic adds (a − b)²/(a + b) over the pairs of cells mirrored at
 * the diagonal, while Kappa uses the diagonal and the margins. Counts are checked before the grid
 * is changed, so a refusal leaves it as typed, and a repeated run overwrites the totals of the
 * earlier one.
 */
#include "stats/rxr.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "report/htmlcopy.hpp"
#include "grid_cells.hpp"

namespace tallymere {
namespace {

using test_grid::cells;
using test_grid::Rows;
using test_grid::withData;

// One size is enough because the grid is square; each row of data should have as many entries as
// there are rows.
TextGrid filled(const Rows& data) { return withData(rxrGrid(static_cast<int>(data.size())), data); }

// Takes the grid by non-const reference because the run writes zeros and totals into it, which the
// tests inspect afterwards.
std::string text(TextGrid& g) { return report::reportText(jsrrpdzl(g, {})); }

TEST(Jsrrpdzl, ThreeCategories) {
    TextGrid g = filled({{"20", "5", "3"}, {"2", "30", "4"}, {"1", "6", "25"}});
    g.setFocus(2, 3);
    EXPECT_EQ(text(g),
              "\t卡方检验\r\n自由度\t3\r\n卡方\t2.686\r\np(双侧)\t0.4426\r\np值范围\tp>0.05\r\nKappa\t0.668\r\n");
    EXPECT_EQ(cells(g), (Rows{{"", "变量1", "变量2", "变量3", "合计"},
                              {"变量1", "20", "5", "3", "28"},
                              {"变量2", "2", "30", "4", "36"},
                              {"变量3", "1", "6", "25", "32"},
                              {"合计", "23", "41", "32", "96"}}));
    EXPECT_EQ(g.Col(), 2);  // the focus stays
    EXPECT_EQ(g.Row(), 3);
}

// A pair with a + b = 0 would divide by zero, so it adds neither to the sum nor to the degrees of
// freedom. Here 5/2 remains: 9/7 = 1.286 with df = 1.
TEST(Jsrrpdzl, EmptyPairsLeaveTheTest) {
    TextGrid g = filled({{"20", "5", "0"}, {"2", "30", ""}, {"0", "0", "25"}});
    EXPECT_EQ(text(g),
              "\t卡方检验\r\n自由度\t1\r\n卡方\t1.286\r\np(双侧)\t0.2568\r\np值范围\tp>0.05\r\nKappa\t0.87\r\n");
    EXPECT_EQ(g.cell(3, 2), "0");  // the empty cell shows 0
}

// (13 − 4)²/(13 + 4) = 81/17 = 4.765; a continuity correction would give 64/17 = 3.765.
TEST(Jsrrpdzl, TwoCategoriesIsMcNemarUncorrected) {
    TextGrid g = filled({{"30", "13"}, {"4", "53"}});
    EXPECT_EQ(text(g),
              "\t卡方检验\r\n自由度\t1\r\n卡方\t4.765\r\np(双侧)\t0.029\r\np值范围\t0.01<p<0.05\r\nKappa\t0.644\r\n");
}

TEST(Jsrrpdzl, SecondRunReusesTheTotals) {
    TextGrid g = filled({{"20", "5", "3"}, {"2", "30", "4"}, {"1", "6", "25"}});
    const std::string first = jsrrpdzl(g, {});
    const Rows grid = cells(g);
    EXPECT_EQ(jsrrpdzl(g, {}), first);
    EXPECT_EQ(cells(g), grid);

    g.setCell(1, 1, "21");  // totals are overwritten
    jsrrpdzl(g, {});
    EXPECT_EQ(g.cell(4, 1), "29");
    EXPECT_EQ(g.cell(4, 4), "97");
    // Header, three categories and one 合计 row: the rerun appended nothing.
    EXPECT_EQ(g.RowCount(), 5);
}

TEST(Jsrrpdzl, AllZeroTableKeepsEveryRowButKappa) {
    // df = 0: the upper tail at 0 is 1.
    TextGrid g = filled({{"", ""}, {"", ""}});
    // With no counts the agreement would be 0/0, so the Kappa row is left out while the others
    // stay.
    EXPECT_EQ(text(g), "\t卡方检验\r\n自由度\t0\r\n卡方\t0\r\np(双侧)\t1\r\np值范围\tp>0.05\r\n");
    // Only the diagonal filled: every pair is empty, Kappa is 1.
    TextGrid diagonal = filled({{"5", "0"}, {"0", "7"}});
    EXPECT_EQ(text(diagonal), "\t卡方检验\r\n自由度\t0\r\n卡方\t0\r\np(双侧)\t1\r\np值范围\tp>0.05\r\nKappa\t1\r\n");
}

TEST(Jsrrpdzl, NegativeCountsAreRefusedWithTheGridAsTyped) {
    TextGrid g = filled({{"20", "5", ""}, {"2", "30", "4"}, {"1", "-6", "25"}});
    const Rows typed = cells(g);
    EXPECT_THAT([&] { jsrrpdzl(g, {}); },
                ::testing::ThrowsMessage<CheckError>(::testing::StrEq("第3行第2列的数值不能为负数。")));
    EXPECT_EQ(cells(g), typed) << "no 合计 row or column, the empty cell not yet 0";

    // A second run reads the counts inside the totals of the first.
    g.setCell(2, 3, "6");
    // This run completes, turning the empty cell into 0 and adding the totals that the next
    // refusal must leave unchanged.
    jsrrpdzl(g, {});
    g.setCell(3, 1, "-3");
    const Rows withTotals = cells(g);
    EXPECT_THAT([&] { jsrrpdzl(g, {}); },
                ::testing::ThrowsMessage<CheckError>(::testing::StrEq("第1行第3列的数值不能为负数。")));
    EXPECT_EQ(cells(g), withTotals);
}

TEST(Jsrrpdzl, TextIsRefusedNotCountedAsZero) {
    TextGrid g = filled({{"20", "5", "1"}, {"2", "3O", "4"}, {"1", "6", "25"}});
    const Rows typed = cells(g);
    EXPECT_THAT([&] { jsrrpdzl(g, {}); },
                ::testing::ThrowsMessage<ConversionError>(::testing::StrEq("第2行第2列“3O”不是有效的数值。")));
    EXPECT_EQ(cells(g), typed);
}

TEST(Jsrrpdzl, GridMustBeSquare) {
    // Columns come first: two data columns against three data rows. Totals add a row and a column
    // together, so a grid from an earlier run is still square.
    TextGrid g(3, 4);
    EXPECT_THROW(jsrrpdzl(g, {}), CheckError);
}

}  // namespace
}  // namespace tallymere
