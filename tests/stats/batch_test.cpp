#include "stats/batch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "report/document.hpp"
#include "report/htmlcopy.hpp"
#include "stats/fourfold.hpp"
#include "stats/kernels.hpp"

namespace tallymere {
namespace {

TEST(BatchRules, ResultTexts) {
    struct Case {
        BatchRule rule;
        FourFoldCells cells;
        DecimalSettings dec;
        BatchTexts texts;
        const char* guards;
    } cases[] = {
        {BatchRule::ChiSquare,
         {20, 5, 5, 10},
         {},
         {"8.711", "0.0032", "p<0.01", "0.0062"},
         "n = 40, T = 5.625: uncorrected"},
        {BatchRule::ChiSquare, {12, 8, 9, 11}, {}, {"0.902", "0.3422", "p>0.05", "0.5273"}, "T = 9.5"},
        {BatchRule::ChiSquare, {30, 5, 3, 2}, {}, {"T<1", "", "", "0.204"}, "n = 40, T = 0.875"},
        {BatchRule::ChiSquare, {30, 3, 4, 3}, {}, {"2.855(校正)", "0.0911", "p>0.05", "0.0547"}, "T = 1.05: corrected"},
        {BatchRule::ChiSquare,
         {3, 30, 3, 4},
         {},
         {"2.855(校正)", "0.0911", "p>0.05", "0.0547"},
         "ad − bc < 0: |ad − bc|"},
        {BatchRule::ChiSquare, {10, 10, 9, 10}, {}, {"n<40", "", "", "1"}, "n = 39, every T >= 5"},
        {BatchRule::ChiSquare, {1, 3, 8, 27}, {}, {"T<1", "", "", "1"}, "n < 40 and T < 1"},
        {BatchRule::ChiSquare, {300, 207, 250, 257}, {}, {"9.933", "0.0016", "p<0.01", "0.002"}, "n = 1014 has Fisher"},
        {BatchRule::ChiSquare,
         {300, 208, 250, 257},
         {},
         {"9.708", "0.0018", "p<0.01", "0.002"},
         "n = 1015 has Fisher's p too (mpmath 0.0020197)"},
        {BatchRule::ChiSquare,
         {20, 5, 5, 10.5},
         {},
         {"9.231", "0.0024", "p<0.01", "0.003"},
         "fraction: as is, 11 for Fisher"},
        {BatchRule::ChiSquare,
         {12, 8, 9, 11},
         {0, 4, 2},
         {"1", "0.3173", "p>0.05", "0.5273"},
         "test_dec 0: p of the whole chi"},
        {BatchRule::McNemar, {30, 13, 4, 53}, {}, {"3.765(校正)", "0.0523", "p>0.05", "0.644"}, "m = 17"},
        {BatchRule::McNemar, {30, 4, 13, 53}, {}, {"3.765(校正)", "0.0523", "p>0.05", "0.644"}, "b < c: |b − c|"},
        {BatchRule::McNemar, {5, 25, 14, 5}, {}, {"2.564(校正)", "0.1093", "p>0.05", "-0.515"}, "b + c = 39 corrected"},
        {BatchRule::McNemar, {5, 26, 14, 5}, {}, {"3.6", "0.0578", "p>0.05", "-0.513"}, "b + c = 40 uncorrected"},
        {BatchRule::McNemar,
         {10, 32, 18, 10},
         {3, 2, 2},
         {"3.92", "0.05", "0.01<p<0.05", "-0.374"},
         "p 0.0477 shows 0.05: the word of the p itself"},
        {BatchRule::McNemar,
         {30, 13, 4, 53},
         {0, 4, 2},
         {"4(校正)", "0.0455", "0.01<p<0.05", "1"},
         "test_dec 0 for Kappa too"},
        {BatchRule::Fisher, {1, 9, 11, 3}, {}, {"0.0028", "p<0.01", "0.0014", "p<0.01"}, "small table"},
        {BatchRule::Fisher, {3, 1, 1, 3}, {}, {"0.4857", "p>0.05", "0.2429", "p>0.05"}, "symmetric table"},
        {BatchRule::Fisher, {2.5, 9, 11, 3}, {}, {"0.0162", "0.01<p<0.05", "0.0089", "p<0.01"}, "2.5 counts as 3"},
        {BatchRule::Fisher, {300, 207, 250, 257}, {}, {"0.002", "p<0.01", "0.001", "p<0.01"}, "n = 1014"},
        {BatchRule::Fisher, {300, 208, 250, 257}, {}, {"0.002", "p<0.01", "0.0011", "p<0.01"}, "n = 1015 (mpmath)"},
        // Exact references: Fisher in rational arithmetic (Python fractions),
        // chi-square tail of 17.168 with df 1 from mpmath (3.42e-5).
        {BatchRule::ChiSquare,
         {25, 14, 7, 32},
         {},
         {"17.168", "<0.0001", "p<0.01", "0.0001"},
         "p 3.4e-5 is never shown as 0; Fisher 6.7e-5 rounds up"},
        {BatchRule::Fisher, {25, 14, 7, 32}, {}, {"0.0001", "p<0.01", "<0.0001", "p<0.01"}, "one-sided 3.3e-5"},
        {BatchRule::Fisher,
         {25, 14, 7, 32},
         {3, 6, 2},
         {"0.000067", "p<0.01", "0.000033", "p<0.01"},
         "p_dec 6 shows them"},
        {BatchRule::McNemar, {10, 0, 0, 10}, {}, {"", "", "", "1"}, "b + c = 0: no statistic, Kappa 1"},
        {BatchRule::McNemar, {10, 0, 0, 0}, {}, {"", "", "", ""}, "everything in one cell: no Kappa either"},
        {BatchRule::McNemar, {0, 0, 0, 0}, {}, {"", "", "", ""}, "an empty table"},
    };
    for (const Case& c : cases) EXPECT_EQ(applyBatchRule(c.rule, c.cells, c.dec), c.texts) << c.guards;
}

TEST(BatchRules, ZeroDenominatorsFault) { EXPECT_THROW(jssgbkf({0, 0, 0, 0}, {}), FloatFault); }

// The rules take Fisher's p from a quick estimate where its bound allows:
// the texts must be those of the exact kernel on every table, at every
// decimal setting, halves and ties included.
TEST(BatchRules, FisherTextsAreThoseOfTheExactKernel) {
    auto exactTexts = [](const FourFoldCells& t, int p_dec) {
        const Tfisherrec f = roundedFisher(t, p_dec);
        // The words are those of the unrounded p.
        const Tfisherrec u = fisher(static_cast<long long>(t.a), static_cast<long long>(t.b),
                                    static_cast<long long>(t.c), static_cast<long long>(t.d));
        auto range = [](long double p) { return report::pRangePlain(p).value_or(""); };
        return BatchTexts{report::pValueText(f.p2, p_dec), range(u.p2), report::pValueText(f.p1, p_dec), range(u.p1)};
    };
    std::vector<FourFoldCells> tables;
    for (int n = 0; n <= 22; ++n)
        for (int a = 0; a <= n; ++a)
            for (int b = 0; a + b <= n; ++b)
                for (int c = 0; a + b + c <= n; ++c)
                    tables.push_back({static_cast<long double>(a), static_cast<long double>(b),
                                      static_cast<long double>(c), static_cast<long double>(n - a - b - c)});
    // Large tables with p near 0.05 and 0.01, and far in the tail.
    for (long double a : {225.0L, 230.0L, 233.0L, 236.0L, 260.0L, 300.0L, 400.0L, 500.0L})
        tables.push_back({a, 500 - a, 500 - a, a + 14});
    for (int p_dec = 0; p_dec <= 10; ++p_dec)
        for (const FourFoldCells& t : tables) {
            const BatchTexts texts = jsqqglkf(t, {3, p_dec, 2});
            ASSERT_EQ(texts, exactTexts(t, p_dec)) << t.a << ' ' << t.b << ' ' << t.c << ' ' << t.d << " at " << p_dec;
            if (t.a + t.b + t.c + t.d > 0) {
                ASSERT_EQ(jssgbkf(t, {3, p_dec, 2})[3], texts[0]);
            }
        }
}

// A chi-square whose p certainly shows below the last place skips the
// incomplete gamma function: its texts must be those of kf2p on either side
// of that cut, at every decimal setting.
TEST(BatchRules, ChiSquarePTextsAreThoseOfTheTail) {
    for (int p_dec = 0; p_dec <= 10; ++p_dec)
        for (int test_dec = 0; test_dec <= 3; ++test_dec)
            for (long double b = 0; b <= 130; ++b)
                for (long double c : {0.0L, 1.0L, 7.0L}) {
                    if (b + c == 0) continue;
                    const FourFoldCells t{10, b, c, 10};
                    const bool corrected = mcNemarCorrectionAdvised(b + c);
                    const long double unrounded =
                        chiSquareTail(1, RoundFloat(test_dec, mcNemarChiSquare(t, corrected)));
                    const long double p = roundP(p_dec, unrounded);
                    const BatchTexts texts = jspdzlkf(t, {test_dec, p_dec, 2});
                    ASSERT_EQ(texts[1], report::pValueText(p, p_dec)) << b << ' ' << c << " at " << p_dec;
                    ASSERT_EQ(texts[2], report::pRangePlain(unrounded).value_or(""))
                        << b << ' ' << c << " at " << p_dec;
                }
}

TEST(BatchRules, FisherExactHalvesAndTiesKeepTheirTexts) {
    struct Case {
        FourFoldCells cells;
        int p_dec;
        BatchTexts texts;
        const char* guards;
    } cases[] = {
        {{14, 2, 13, 3}, 0, {"1", "p>0.05", "1", "p>0.05"}, "one-sided p exactly 1/2 shows as 1"},
        {{3, 1, 1, 3}, 1, {"0.5", "p>0.05", "0.2", "p>0.05"}, "p2 = 0.4857 (rational reference)"},
        {{7, 3, 3, 7}, 4, {"0.1789", "p>0.05", "0.0894", "p>0.05"}, "mirror table ties exactly"},
        {{168, 223, 246, 356}, 4, {"0.511", "p>0.05", "0.2772", "p>0.05"}, "a near tie 9e-9 apart is not counted"},
        {{500, 1, 1, 512}, 4, {"<0.0001", "p<0.01", "<0.0001", "p<0.01"}, "p = 6.3e-299"},
        {{12, 5, 6, 17}, 1, {"<0.1", "p<0.01", "<0.1", "p<0.01"}, "rounds to 0: range word of the unrounded p"},
    };
    for (const Case& c : cases) EXPECT_EQ(jsqqglkf(c.cells, {3, c.p_dec, 2}), c.texts) << c.guards;
}

// The batch window's two grids, with tables typed into the input grid.
class BatchRun : public ::testing::Test {
protected:
    TextGrid input = batchInputGrid();
    TextGrid result = batchResultGrid();

    void table(int k, const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        input.setCell(2, 2 * k - 1, a);
        input.setCell(3, 2 * k - 1, b);
        input.setCell(2, 2 * k, c);
        input.setCell(3, 2 * k, d);
    }
    std::vector<std::string> resultRow(int row) const {
        std::vector<std::string> out;
        for (int c = 0; c < result.ColCount(); ++c) out.push_back(result.cell(c, row));
        return out;
    }
    using Row = std::vector<std::string>;
};

TEST_F(BatchRun, WritesOneBlockPerTable) {
    result.setCell(5, 299, "old");
    table(1, "20", "5", "5", "10");
    table(2, "2.5", "10", "8", "12");
    EXPECT_EQ(runBatch(BatchRule::ChiSquare, input, result, {}), 2);
    EXPECT_EQ(resultRow(0), (Row{"组数", "", "变量1", "变量2", "合计", "卡方值", "p值", "p值范围", "Fisher"}));
    EXPECT_EQ(resultRow(1), (Row{"1", "1", "20", "5", "25", "", "", "", ""}));
    EXPECT_EQ(resultRow(2), (Row{"", "2", "5", "10", "15", "", "", "", ""}));
    EXPECT_EQ(resultRow(3), (Row{"", "合计", "25", "15", "40", "8.711", "0.0032", "p<0.01", "0.0062"}));
    EXPECT_EQ(resultRow(4), (Row{"2", "1", "2.5", "10", "12.5", "", "", "", ""}));
    EXPECT_EQ(resultRow(6)[4], "32.5");
    EXPECT_EQ(resultRow(6)[5], "n<40");
    EXPECT_EQ(result.cell(5, 299), "");

    // Another rule: its titles, and nothing of the chi-square run remains.
    runBatch(BatchRule::Fisher, input, result, {});
    EXPECT_EQ(resultRow(0),
              (Row{"组数", "", "变量1", "变量2", "合计", "双侧p值", "双侧p值范围", "单侧p值", "单侧p值范围"}));
    EXPECT_EQ(resultRow(3), (Row{"", "合计", "25", "15", "40", "0.0062", "p<0.01", "0.0044", "p<0.01"}));
    runBatch(BatchRule::McNemar, input, result, {});
    EXPECT_EQ(result.cell(8, 0), "Kappa");
}

TEST_F(BatchRun, StopRules) {
    struct Case {
        std::vector<int> filledRows;  // input rows whose 变量1 and 变量2 are typed
        int tables;
        const char* guards;
    } cases[] = {
        {{1, 2, 3}, 1, "the last table's second row is empty: no block for it"},
        {{1, 2, 3, 4, 7, 8}, 2, "tables 1-2, table 3 empty, table 4: only 1-2"},
        {{1, 2, 4}, 1, "a table whose first row is empty stops the run there"},
    };
    for (const Case& c : cases) {
        TextGrid in = batchInputGrid(), out = batchResultGrid();
        for (int row : c.filledRows) {
            in.setCell(2, row, "10");
            in.setCell(3, row, "12");
        }
        EXPECT_EQ(runBatch(BatchRule::Fisher, in, out, {}), c.tables) << c.guards;
        EXPECT_EQ(out.cell(1, 3 * c.tables + 1), "") << c.guards;
    }

    // Blanks around a value count as filled; blanks alone do not.
    table(1, " 10 ", "2", "3", "15");
    input.setCell(2, 3, "  ");
    EXPECT_EQ(runBatch(BatchRule::Fisher, input, result, {}), 1);
    EXPECT_EQ(result.cell(2, 1), "10");
}

TEST_F(BatchRun, FirstCellMustBeFilled) {
    table(2, "1", "2", "3", "4");
    input.setCell(2, 1, " \t");
    result.setCell(2, 1, "old");
    EXPECT_THAT([&] { runBatch(BatchRule::ChiSquare, input, result, {}); },
                ::testing::ThrowsMessage<CheckError>(::testing::StrEq("请从第一个单元格开始输入数据。")));
    EXPECT_EQ(result.cell(5, 0), "卡方值");  // titles set and grid emptied first
    EXPECT_EQ(result.cell(2, 1), "");
}

TEST_F(BatchRun, EmptyValueCellsBecomeZero) {
    table(1, "30", "", "40", "");
    runBatch(BatchRule::Fisher, input, result, {});
    EXPECT_EQ(input.cell(3, 1), "0");
    EXPECT_EQ(input.cell(3, 2), "0");
    EXPECT_EQ(resultRow(3), (Row{"", "合计", "70", "0", "70", "1", "p>0.05", "1", "p>0.05"}));
}

TEST_F(BatchRun, AllHundredTables) {
    for (int k = 1; k <= 100; ++k) table(k, "12", "5", "6", "17");
    EXPECT_EQ(runBatch(BatchRule::Fisher, input, result, {}), 100);
    EXPECT_EQ(resultRow(298)[0], "100");
    EXPECT_EQ(resultRow(300), (Row{"", "合计", "18", "22", "40", "0.0095", "p<0.01", "0.0063", "p<0.01"}));
}

TEST_F(BatchRun, FailingTableEndsTheRun) {
    table(1, "12", "5", "6", "17");
    table(2, "1", "", "abc", "4");
    EXPECT_THAT([&] { runBatch(BatchRule::ChiSquare, input, result, {}); },
                ::testing::ThrowsMessage<ConversionError>(::testing::HasSubstr("abc")));
    EXPECT_EQ(result.cell(8, 3), "0.0095");  // table 1 stays
    EXPECT_EQ(input.cell(3, 3), "0");  // the filled-in 0 of table 2 stays
    EXPECT_EQ(result.cell(1, 4), "");  // table 2 has no rows

    // A fault of the rule comes after the table's count and total rows.
    table(2, "0", "0", "0", "0");
    EXPECT_THROW(runBatch(BatchRule::ChiSquare, input, result, {}), FloatFault);
    EXPECT_EQ(resultRow(6), (Row{"", "合计", "0", "0", "0", "", "", "", ""}));
}

// A McNemar table without discordant pairs is valid: the window says why it
// has no statistic and goes on with the tables after it.
TEST_F(BatchRun, McNemarWithoutDiscordantPairsGoesOn) {
    table(1, "10", "0", "0", "10");
    table(2, "30", "13", "4", "53");
    EXPECT_EQ(runBatchChecked(BatchRule::McNemar, input, result, {}), 2);
    EXPECT_EQ(resultRow(3), (Row{"", "合计", "10", "10", "20", kNoDiscordantPairsNote, "", "", "1"}));
    EXPECT_EQ(resultRow(6), (Row{"", "合计", "34", "66", "100", "3.765(校正)", "0.0523", "p>0.05", "0.644"}));
}

// Fisher's rule rounds fractional counts in the window as on the command
// line: one window, one answer (2.5 counts as 3, as in the rule table above).
TEST_F(BatchRun, FisherRoundsFractionalCounts) {
    table(1, "2.5", "9", "11", "3");
    EXPECT_EQ(runBatchChecked(BatchRule::Fisher, input, result, {}), 1);
    EXPECT_EQ(resultRow(3), (Row{"", "合计", "13.5", "12", "25.5", "0.0162", "0.01<p<0.05", "0.0089", "p<0.01"}));
}

TEST(BatchInputGrid, Labels) {
    const TextGrid g = batchInputGrid();
    EXPECT_EQ(g.RowCount(), 201);
    EXPECT_EQ(g.cell(0, 199), "100");
    EXPECT_EQ(g.cell(0, 200), "");
    EXPECT_EQ(g.cell(1, 199), "1");
    EXPECT_EQ(g.cell(1, 200), "2");
    EXPECT_EQ(g.cell(3, 0), "变量2");
}

}  // namespace
}  // namespace tallymere

namespace tallymere {
namespace {

// The range words of Fisher's p over every table of at most 60 subjects, at
// every decimal setting, against the exact p as a fraction: the hypergeometric
// weights C(c1, i)·C(c2, r1 − i) and their total C(n, r1) are whole numbers
// below 2^64 for n <= 60, so "exactly 0.05" is 20·num = den and nothing is
// rounded. The words follow the p itself, so "p>0.05" never stands beside a p
// below 0.05, whatever the p shows rounded.
TEST(BatchRules, FisherRangeWordsFollowTheExactFraction) {
    using Wide = std::uint64_t;  // C(60, 30) · 100 < 2^64
    std::array<std::array<Wide, 61>, 61> choose{};
    for (int n = 0; n <= 60; ++n) {
        choose[n][0] = 1;
        for (int k = 1; k <= n; ++k) choose[n][k] = choose[n - 1][k - 1] + (k < n ? choose[n - 1][k] : 0);
    }
    auto word = [](Wide num, Wide den) -> std::string {
        if (20 * num == den || 100 * num == den) return "";
        if (20 * num > den) return "p>0.05";
        return 100 * num > den ? "0.01<p<0.05" : "p<0.01";
    };
    long checked = 0;
    for (int n = 1; n <= 60; ++n)
        for (int a = 0; a <= n; ++a)
            for (int b = 0; a + b <= n; ++b)
                for (int c = b; a + b + c <= n; ++c) {  // b <= c: a table and its transpose share their p
                    const int d = n - a - b - c, r1 = a + b, c1 = a + c, c2 = b + d;
                    if (d < a) continue;  // and so do a table and the table turned half round
                    const long long det0 = static_cast<long long>(a) * n - static_cast<long long>(r1) * c1;
                    const Wide w0 = choose[c1][a] * choose[c2][r1 - a];
                    Wide p1 = 0, p2 = 0;
                    for (int i = std::max(0, r1 + c1 - n); i <= std::min(r1, c1); ++i) {
                        const Wide w = choose[c1][i] * choose[c2][r1 - i];
                        if (w > w0) continue;
                        const long long det = static_cast<long long>(i) * n - static_cast<long long>(r1) * c1;
                        if (std::llabs(det) >= std::llabs(det0)) p2 += w;
                        if (det0 >= 0 ? i >= a : i <= a) p1 += w;
                    }
                    const Wide total = choose[n][r1];
                    const std::string w2 = word(p2, total), w1 = word(p1, total);
                    for (int p_dec = 0; p_dec <= 10; ++p_dec) {
                        const BatchTexts texts = jsqqglkf({static_cast<long double>(a), static_cast<long double>(b),
                                                           static_cast<long double>(c), static_cast<long double>(d)},
                                                          {3, p_dec, 2});
                        ASSERT_EQ(texts[1], w2) << a << ' ' << b << ' ' << c << ' ' << d << " at " << p_dec;
                        ASSERT_EQ(texts[3], w1) << a << ' ' << b << ' ' << c << ' ' << d << " at " << p_dec;
                        ++checked;
                    }
                }
    EXPECT_GT(checked, 1'500'000);
}

// Halves away from zero at 0 decimals, the one-sided p of exactly ½ too
// (3 2 / 3 4 by hand: P(a ≥ 3) = (20·15 + 15·6 + 6·1)/C(12, 5) = 396/792).
TEST(BatchRules, ExactHalfIsOneAtNoDecimals) {
    struct Case {
        FourFoldCells cells;
        const char* guards;
    } cases[] = {
        {{3, 2, 3, 4}, "p1 = 1/2 (hand: 396/792)"},
        {{14, 2, 13, 3}, "p1 = 1/2 (rational reference)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsqqglkf(c.cells, {3, 0, 2})[2], "1") << c.guards;
        EXPECT_THAT(report::reportText(jszjgl(c.cells, {3, 0, 2}).report), ::testing::HasSubstr("p(单侧)\t1\r\n"))
            << c.guards;
    }
}

}  // namespace
}  // namespace tallymere
