#include "stats/batch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "report/document.hpp"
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
        {BatchRule::ChiSquare, {300, 208, 250, 257}, {}, {"9.708", "0.0018", "p<0.01", ""}, "n = 1015 has none"},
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
         {"3.92", "0.05", "", "-0.374"},
         "p 0.0477 shows 0.05: no word"},
        {BatchRule::McNemar,
         {30, 13, 4, 53},
         {0, 4, 2},
         {"4(校正)", "0.0455", "0.01<p<0.05", "1"},
         "test_dec 0 for Kappa too"},
        {BatchRule::Fisher, {1, 9, 11, 3}, {}, {"0.0028", "p<0.01", "0.0014", "p<0.01"}, "small table"},
        {BatchRule::Fisher, {3, 1, 1, 3}, {}, {"0.4857", "p>0.05", "0.2429", "p>0.05"}, "symmetric table"},
        {BatchRule::Fisher, {2.5, 9, 11, 3}, {}, {"0.0162", "0.01<p<0.05", "0.0089", "p<0.01"}, "2.5 counts as 3"},
        {BatchRule::Fisher, {300, 207, 250, 257}, {}, {"0.002", "p<0.01", "0.001", "p<0.01"}, "n = 1014"},
        {BatchRule::Fisher, {300, 208, 250, 257}, {}, {"", "", "", ""}, "n = 1015: nothing"},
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
        auto range = [](long double p) { return report::pRangePlain(p).value_or(""); };
        return BatchTexts{report::pValueText(f.p2, p_dec), range(f.p2), report::pValueText(f.p1, p_dec), range(f.p1)};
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

TEST(BatchLines, Parse) {
    struct Case {
        const char* line;
        std::optional<std::array<long double, 4>> cells;
    } ok[] = {
        {"1\t2\t3\t4", std::array<long double, 4>{1, 2, 3, 4}},
        {"  1 2  3 4.5 \r", std::array<long double, 4>{1, 2, 3, 4.5}},
        {"1,2, 3 ,4", std::array<long double, 4>{1, 2, 3, 4}},
        {"1 2,3\t4", std::array<long double, 4>{1, 2, 3, 4}},
        {"", std::nullopt},
        {" \t", std::nullopt},
        {"# a b c d", std::nullopt},
    };
    for (const Case& c : ok) {
        const auto cells = parseBatchLine(c.line);
        ASSERT_EQ(cells.has_value(), c.cells.has_value()) << c.line;
        if (cells) {
            EXPECT_EQ((std::array<long double, 4>{cells->a, cells->b, cells->c, cells->d}), *c.cells) << c.line;
        }
    }
    for (const char* bad : {"1 2 3", "1 2 3 4 5", "1,,2,3,4", ",1,2,3,4", "1,2,3,4,", "1 2 x 4", "1 2 3 4#"})
        EXPECT_THROW(parseBatchLine(bad), ConversionError) << bad;
}

// In JSON a p shown as "<0.0001" is its unrounded value, never 0, and a
// McNemar table without discordant pairs has null statistic fields.
TEST(BatchLines, JsonPIsNeverZero) {
    struct Case {
        BatchRule rule;
        const char* line;
        const char* member;
        const char* guards;
    } cases[] = {
        {BatchRule::Fisher, "25 14 7 32", "\"p_one_sided\":0.0000333596168421629",
         "Python fractions: 3.335961684216286e-05"},
        {BatchRule::ChiSquare, "25 14 7 32", "\"p\":0.000034215173139546",
         "mpmath: tail of 17.168, 3.4215173139546e-5"},
        {BatchRule::ChiSquare, "25 14 7 32", "\"fisher_p\":0.0001,", "rounds to 0.0001: the rounded value"},
        {BatchRule::McNemar, "10 0 0 10", "\"chi2\":null,\"corrected\":false,\"p\":null,\"p_range\":null,\"kappa\":1",
         "b + c = 0"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendBatchResult(out, c.rule, c.line, 1, {}, BatchOutput::Json);
        EXPECT_NE(out.find(c.member), std::string::npos) << c.guards << "\n" << out;
    }
    std::string tab;
    appendBatchResult(tab, BatchRule::McNemar, "10 0 0 10", 1, {});
    EXPECT_EQ(tab, "10\t0\t0\t10\t\t\t\t1\n") << "the command line leaves the statistic fields empty";
}

TEST(BatchLines, CellsAreEchoedInTheGeneralFormat) {
    struct Case {
        const char* line;
        const char* echo;
        const char* guards;
    } cases[] = {
        {"12 5 6 17", "12\t5\t6\t17\t", "whole counts"},
        {"2.5,0.125,0,1e20", "2.5\t0.125\t0\t1E20\t", "fractions and a huge value"},
        {"999999999999999 1 1 1", "999999999999999\t1\t1\t1\t", "the largest count written digit by digit"},
        {"1000000000000000 1 1 1", "1E15\t1\t1\t1\t", "1E15, not 16 digits"},
        {"-3 1 1 1", "-3\t1\t1\t1\t", "negative count"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendBatchLine(out, *parseBatchLine(c.line), {"x", "", "", "y"});
        EXPECT_EQ(out, std::string(c.echo) + "x\t\t\ty\n") << c.guards;
    }
}

TEST(BatchLines, NegativeCountStopsTheRunUnderEveryRule) {
    for (BatchRule rule : {BatchRule::ChiSquare, BatchRule::McNemar, BatchRule::Fisher}) {
        std::istringstream in("12 5 6 17\n5 -3 10 40\n1 2 3 4\n");
        std::ostringstream out;
        EXPECT_THAT([&] { streamBatch(rule, in, out, {}); },
                    ::testing::ThrowsMessage<Error>(::testing::StrEq("第2行“5 -3 10 40”：四格表数据不能为负数。")));
        const std::string written = out.str();
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << "the header and line 1 only";
    }
}

TEST(BatchLines, StreamStopsAtTheFirstBadLine) {
    std::istringstream in("# tables\n12 5 6 17\n\n1,9,11,3\n1 1e3000 0 1\n1 2 3 4\n");
    std::ostringstream out;
    // The fault of line 5, which is not a conversion error.
    EXPECT_THAT([&] { streamBatch(BatchRule::McNemar, in, out, {}); },
                ::testing::Throws<Error>(::testing::AllOf(
                    ::testing::Not(::testing::WhenDynamicCastTo<const ConversionError&>(::testing::_)),
                    ::testing::Property(&Error::what, ::testing::StartsWith("第5行“1 1e3000 0 1”：浮点运算错误")))));
    EXPECT_EQ(out.str(),
              "a\tb\tc\td\t卡方值\tp值\tp值范围\tKappa\n"
              "12\t5\t6\t17\t0(校正)\t1\tp>0.05\t0.442\n"
              "1\t9\t11\t3\t0.05(校正)\t0.8231\tp>0.05\t-0.667\n");

    std::istringstream bad("1 2 3 4\r\n1 2 3 x\r\n");
    std::ostringstream badOut;
    EXPECT_THAT([&] { streamBatch(BatchRule::Fisher, bad, badOut, {}); },
                ::testing::ThrowsMessage<ConversionError>(::testing::StrEq("第2行“1 2 3 x”：“x”不是有效的数值。")));
}

TEST(BatchLines, StreamDropsAByteOrderMarkAndQuotesBadLinesShortly) {
    std::istringstream bom(
        "\xEF\xBB\xBF"
        "12 5 6 17\r\n");
    std::ostringstream out;
    streamBatch(BatchRule::ChiSquare, bom, out, {});
    EXPECT_EQ(out.str(), "a\tb\tc\td\t卡方值\tp值\tp值范围\tFisher\n12\t5\t6\t17\t7.821\t0.0052\tp<0.01\t0.0095\n");

    // A line of a few KB is refused however long it goes on; a NUL or a DEL
    // is no blank but binary data. The message quotes the start of the line,
    // escaped, and says why.
    struct Case {
        std::string line;
        const char* start;
        const char* reason;
    } bad[] = {
        {"1 2 3 " + std::string(1 << 20, '5'), "第2行“1 2 3 5555", "”：一行超过4096个字节。每行应为四个数值"},
        {"1 2 3 4" + std::string(4090, ' '), "第2行“1 2 3 4   ", "”：一行超过4096个字节。"},
        {std::string("1 2 3\0 4", 8), "第2行“1 2 3\\x00 4”", "”：含有控制字符"},
        {"1 2 3 4\x7f", "第2行“1 2 3 4\\x7f”", "”：含有控制字符"},
        {"# \x1b[31m", "第2行“# \\x1b[31m”", "”：含有控制字符"},
    };
    for (const Case& c : bad) {
        for (const int jobs : {1, 2}) {
            std::istringstream in("1 2 3 4\n" + c.line + "\n1 2 3 4\n");
            std::ostringstream badOut;
            EXPECT_THAT([&] { streamBatch(BatchRule::Fisher, in, badOut, {}, jobs); },
                        ::testing::ThrowsMessage<ConversionError>(
                            ::testing::AllOf(::testing::StartsWith(c.start), ::testing::HasSubstr(c.reason),
                                             ::testing::SizeIs(::testing::Lt(400u)))))
                << c.start;
            // The line before it is written, nothing after it.
            const std::string written = badOut.str();
            EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << c.start;
        }
    }
    // The longest line taken: 4096 bytes before the CR LF.
    std::istringstream longest("1 2 3 4" + std::string(4089, ' ') + "\r\n");
    std::ostringstream longestOut;
    streamBatch(BatchRule::Fisher, longest, longestOut, {});
    EXPECT_THAT(longestOut.str(), ::testing::HasSubstr("\n1\t2\t3\t4\t"));
}

TEST(BatchLines, StreamStopsWhenTheOutputFails) {
    std::istringstream in("12 5 6 17\n1 9 11 3\n");
    std::ostringstream out;
    out.setstate(std::ios::badbit);  // a full disk or a closed output
    streamBatch(BatchRule::Fisher, in, out, {});
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "12 5 6 17") << "nothing was read after the output failed";
}


// ---------------------------------------------------------------------------
// Several jobs.

// What a run wrote and how it ended.
struct StreamOutcome {
    std::string out;
    std::string error;  // the error's type and message, or empty

    bool operator==(const StreamOutcome&) const = default;
};

// An output that takes `capacity` bytes and then fails, like a full disk.
class SmallOutput : public std::streambuf {
public:
    explicit SmallOutput(std::size_t capacity) : capacity_(capacity) {}
    const std::string& text() const { return text_; }

protected:
    int overflow(int ch) override {
        if (ch == traits_type::eof()) return 0;
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::size_t taken = std::min(capacity_ - text_.size(), static_cast<std::size_t>(n));
        text_.append(s, taken);
        return static_cast<std::streamsize>(taken);
    }

private:
    std::size_t capacity_;
    std::string text_;
};

StreamOutcome runStream(BatchRule rule, const std::string& input, std::size_t outputBytes, int jobs,
                        std::size_t chunkLines) {
    std::istringstream in(input);
    SmallOutput sink(outputBytes);
    std::ostream out(&sink);
    StreamOutcome outcome;
    try {
        streamBatch(rule, in, out, {}, jobs, chunkLines);
    } catch (const ConversionError& e) {
        outcome.error = std::string("ConversionError ") + e.text() + " " + e.what();
    } catch (const CheckError& e) {
        outcome.error = std::string("CheckError ") + e.what();
    } catch (const FloatFault& e) {
        outcome.error = std::string("FloatFault ") + e.what();
    } catch (const Error& e) {
        outcome.error = std::string("Error ") + e.what();
    }
    outcome.out = sink.text();
    return outcome;
}

// 200 lines of tables with a BOM before the first, blank and comment lines,
// CR LF and comma-separated lines among them; `bad` replaces line badAt.
std::string mixedLines(int badAt = 0, const std::string& bad = "") {
    std::string text = "\xEF\xBB\xBF";
    for (int k = 1; k <= 200; ++k) {
        if (k == badAt)
            text += bad;
        else if (k % 11 == 0)
            text += "  ";
        else if (k % 13 == 0)
            text += "# tables " + std::to_string(k);
        else if (k % 7 == 0)
            text += std::to_string(k) + "," + std::to_string(k % 5) + ",3," + std::to_string(40 - k % 9) + "\r";
        else
            text += std::to_string(k % 17 + 1) + " " + std::to_string(k % 5 + 1) + "\t" + std::to_string(k % 9 + 2) +
                    " " + std::to_string(k);
        text += '\n';
    }
    return text;
}

TEST(BatchJobs, SeveralJobsWriteWhatOneJobWrites) {
    const std::size_t unlimited = std::string::npos;
    struct Case {
        BatchRule rule;
        std::string input;
        std::size_t outputBytes;
        const char* guards;
    } cases[] = {
        {BatchRule::Fisher, mixedLines(), unlimited, "every line, in input order"},
        {BatchRule::ChiSquare, mixedLines() + "1 2 3 4", unlimited, "a last line without LF"},
        {BatchRule::ChiSquare, mixedLines(173, "1 2 x 4"), unlimited, "a bad number in a late chunk"},
        {BatchRule::McNemar, mixedLines(120, "1 1e3000 0 1"), unlimited, "a fault of the rule, a plain Error"},
        {BatchRule::Fisher, mixedLines(1, "1 2 3"), unlimited, "the first line bad: the header alone"},
        {BatchRule::ChiSquare, mixedLines(190, "1 2 3 4 5") + mixedLines(5, "y"), unlimited,
         "the first of two bad lines"},
        {BatchRule::Fisher, mixedLines(150, "x"), 700, "the output fails first: no error, as with one job"},
        {BatchRule::Fisher, mixedLines(), 0, "the output fails at the header"},
        {BatchRule::ChiSquare, "\n# nothing\n", unlimited, "no table"},
    };
    for (const Case& c : cases) {
        const StreamOutcome one = runStream(c.rule, c.input, c.outputBytes, 1, kBatchChunkLines);
        for (int jobs : {2, 3})
            for (std::size_t chunkLines : {std::size_t{1}, std::size_t{7}, kBatchChunkLines})
                EXPECT_EQ(runStream(c.rule, c.input, c.outputBytes, jobs, chunkLines), one)
                    << c.guards << ", jobs " << jobs << ", chunks of " << chunkLines << " lines";
    }
    EXPECT_THAT(runStream(BatchRule::McNemar, mixedLines(120, "1 1e3000 0 1"), unlimited, 2, 7).error,
                ::testing::StartsWith("Error 第120行“1 1e3000 0 1”：浮点运算错误"));
}

// An input that counts the lines taken from it.
class CountingInput : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;
    long linesTaken() const { return std::count(eback(), gptr(), '\n'); }
};

// An output that records the most lines read and not yet written out.
class AheadOutput : public std::streambuf {
public:
    explicit AheadOutput(const CountingInput& input) : input_(input) {}
    long mostAhead = 0;

protected:
    int overflow(int ch) override { return ch; }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        written_ += std::count(s, s + n, '\n');
        mostAhead = std::max(mostAhead, input_.linesTaken() - (written_ - 1));  // less the header
        return n;
    }

private:
    const CountingInput& input_;
    long written_ = 0;
};

TEST(BatchJobs, ReadsAtMostTwoChunksPerJobAhead) {
    std::string lines;
    for (int k = 0; k < 1000; ++k) lines += "12 5 6 17\n";
    for (int jobs : {2, 3}) {
        CountingInput buffer(lines);
        std::istream in(&buffer);
        AheadOutput sink(buffer);
        std::ostream out(&sink);
        streamBatch(BatchRule::ChiSquare, in, out, {}, jobs, 10);
        EXPECT_EQ(buffer.linesTaken(), 1000);
        EXPECT_GT(sink.mostAhead, 10) << "threads kept busy";
        EXPECT_LE(sink.mostAhead, 2 * jobs * 10) << "jobs " << jobs;
    }
}

// An input whose reading throws after `good` bytes.
class BrokenInput : public std::streambuf {
public:
    BrokenInput(std::string text, std::size_t good) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + std::min(good, text_.size()));
    }

protected:
    int_type underflow() override { throw std::runtime_error("device gone"); }

private:
    std::string text_;
};

TEST(BatchJobs, AReadErrorEndsTheRunAfterTheLinesReadWhole) {
    const std::string input = mixedLines();
    for (int jobs : {1, 2}) {
        // The stream takes the exception for a read error and ends like the input.
        BrokenInput broken(input, 1000);
        std::istream in(&broken);
        std::ostringstream out;
        streamBatch(BatchRule::Fisher, in, out, {}, jobs, 7);
        EXPECT_TRUE(in.bad());
        std::istringstream whole(input.substr(0, input.rfind('\n', 999) + 1));
        std::ostringstream expected;
        streamBatch(BatchRule::Fisher, whole, expected, {});
        EXPECT_EQ(out.str(), expected.str()) << "jobs " << jobs;

        // A stream told to pass the exception on: it leaves the run, the threads stopped.
        BrokenInput throwing(input, 1000);
        std::istream loud(&throwing);
        loud.exceptions(std::ios::badbit);
        std::ostringstream ignored;
        EXPECT_THROW(streamBatch(BatchRule::Fisher, loud, ignored, {}, jobs, 7), std::runtime_error) << "jobs " << jobs;
    }
}

}  // namespace
}  // namespace tallymere
