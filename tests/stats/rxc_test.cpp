/*
 * Runs jshcl on small grids in three input formats and checks the completed cells, the report text
 * or the message of a refusal. The grid is both input and output: derived counts and totals are
 * written into it, so a later run on the same grid meets the totals of the earlier one. Text and
 * negative values are refused before the first write, while zero totals and too many occurrences
 * are found after writing has begun, and the tests pin down the cells left behind in both
 * situations. Where figures rather than report text matter, analyseRxc supplies them.
 */
#include "stats/rxc.hpp"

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

// The column count comes from the first row, so data must hold at least one row, and the rows are
// expected to be equally long.
TextGrid filled(RxcFormat format, const Rows& data) {
    return withData(rxcGrid(format, static_cast<int>(data.size()), static_cast<int>(data[0].size())), data);
}

// Reduces the HTML report to its visible text, with a TAB between cells and CRLF after each row,
// so expectations don't depend on the markup.
std::string text(const std::string& report) { return report::reportText(report); }

TEST(Jshcl, TableFormatCompletesTheGridAndReports) {
    TextGrid g = filled(RxcFormat::Table, {{"10", "20"}, {"30", "40"}});
    // Starts away from the first data cell; otherwise the focus checks below would pass even if
    // the run left the focus alone.
    g.setFocus(2, 2);
    const std::string report = jshcl(g, RxcFormat::Table, {});
    EXPECT_EQ(cells(g), (Rows{{"", "变量1", "变量2", "合计"},
                              {"1", "10", "20", "30"},
                              {"2", "30", "40", "70"},
                              {"合计", "40", "60", "100"}}));
    // A completed run puts the focus on the first data cell.
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(text(report), "\t卡方检验\r\n自由度\t1\r\n卡方\t0.794\r\np(双侧)\t0.3729\r\np值范围\tp>0.05\r\n");

    // The column totals 50, 50, 60 and row totals 100, 60 give T = 31.25, 31.25, 37.5 / 18.75,
    // 18.75, 22.5, and the sum of (A − T)²/T is 22.044. With two degrees of freedom the upper tail
    // is exp(−χ²/2).
    TextGrid wide = filled(RxcFormat::Table, {{"20", "30", "50"}, {"30", "20", "10"}});
    EXPECT_EQ(text(jshcl(wide, RxcFormat::Table, {})),
              "\t卡方检验\r\n自由度\t2\r\n卡方\t22.044\r\np(双侧)\t<0.0001\r\np值范围\tp<0.01\r\n")
        << "p = exp(−22.044/2) = 1.6e-5 is never shown as 0";
}

// If the 合计 row or column of the first run were read as data, the second run would see a larger
// table, and its degrees of freedom and chi-square would change. Comparing the full reports
// catches that.
TEST(Jshcl, RepeatedRunsReuseTheTotalsAndAgree) {
    struct Case {
        RxcFormat format;
        Rows data;
    } cases[] = {
        {RxcFormat::Table, {{"10", "20"}, {"30", "40"}}},
        {RxcFormat::Counts, {{"50", "10"}, {"40", "14"}}},
        {RxcFormat::Rates, {{"50", "20"}, {"40", "35"}}},
    };
    for (const Case& c : cases) {
        TextGrid g = filled(c.format, c.data);
        const std::string first = jshcl(g, c.format, {});
        const Rows grid = cells(g);
        // The first run has moved the focus, so it is set elsewhere to show that the second result
        // doesn't depend on it.
        g.setFocus(2, 2);
        EXPECT_EQ(jshcl(g, c.format, {}), first);
        EXPECT_EQ(cells(g), grid) << "a second run adds no further 合计 row or column";
    }
}

TEST(Jshcl, CountsAndRatesFormats) {
    TextGrid counts = filled(RxcFormat::Counts, {{"50", "10"}, {"40", "14"}});
    const std::string countsReport = jshcl(counts, RxcFormat::Counts, {});
    // The last column is derived as sample size minus occurrences, 50 − 10 = 40. The test uses the
    // two outcome columns; the sample size is their row total and not a category of its own.
    EXPECT_EQ(cells(counts), (Rows{{"", "样本数", "发生数", "未发生数"},
                                   {"1", "50", "10", "40"},
                                   {"2", "40", "14", "26"},
                                   {"合计", "90", "24", "66"}}));

    // The tested table is 10, 40 / 14, 26 in both formats.
    TextGrid rates = filled(RxcFormat::Rates, {{"50", "20"}, {"40", "35"}});
    const std::string ratesReport = jshcl(rates, RxcFormat::Rates, {});
    // Occurrences come from size times rate, 40 · 35 % = 14, and the rest from subtraction, 40 −
    // 14 = 26. The total under % stays blank because rates of different groups don't add up.
    EXPECT_EQ(cells(rates), (Rows{{"", "样本数", "%", "发生数", "未发生数"},
                                  {"1", "50", "20", "10", "40"},
                                  {"2", "40", "35", "14", "26"},
                                  {"合计", "90", "", "24", "66"}}));
    EXPECT_EQ(countsReport, ratesReport);
    EXPECT_EQ(text(ratesReport), "\t卡方检验\r\n自由度\t1\r\n卡方\t2.557\r\np(双侧)\t0.1098\r\np值范围\tp>0.05\r\n");

    // The third group adds 30, 30 to the tested table, giving (3 − 1) · (2 − 1) = 2 degrees of
    // freedom.
    TextGrid three = filled(RxcFormat::Rates, {{"50", "20"}, {"40", "35"}, {"60", "50"}});
    EXPECT_EQ(text(jshcl(three, RxcFormat::Rates, {})),
              "\t卡方检验\r\n自由度\t2\r\n卡方\t10.677\r\np(双侧)\t0.0048\r\np值范围\tp<0.01\r\n");
}

// Rounding the occurrences changes the tested table and so the statistic. In the first case 3, 22
// / 15, 15 gives 55 · (3 · 15 − 22 · 15)² / (25 · 30 · 18 · 37) = 8.944; rounding 2.5 down to 2
// would give 11.264.
TEST(Jshcl, OccurrencesAndTheirBoundaries) {
    struct Case {
        RxcFormat format;
        Rows data;
        std::vector<std::string> firstRow;  // row 1 of the completed grid
        const char* chi;
        const char* guards;
    } cases[] = {
        {RxcFormat::Rates,
         {{"25", "10"}, {"30", "50"}},
         {"1", "25", "10", "3", "22"},
         "8.944",
         "25 · 10 % = 2.5 rounds half up to 3"},
        {RxcFormat::Rates,
         {{"125", "65.2"}, {"100", "50"}},
         {"1", "125", "65.2", "81", "44"},
         "5.003",
         "125 · 65.2 % is just below 81.5 in binary: 81, not the decimal 82 (5.576)"},
        {RxcFormat::Counts,
         {{"10", "10"}, {"20", "5"}},
         {"1", "10", "10", "0"},
         "15",
         "occurrences equal to the sample size are accepted"},
        {RxcFormat::Rates, {{"10", "100"}, {"20", "25"}}, {"1", "10", "100", "10", "0"}, "15", "a rate of 100 %"},
    };
    for (const Case& c : cases) {
        TextGrid g = filled(c.format, c.data);
        std::string report;
        // An assertion rather than an expectation: after a throw the report would be empty and the
        // checks below meaningless.
        ASSERT_NO_THROW(report = text(jshcl(g, c.format, {}))) << c.guards;
        EXPECT_EQ(cells(g)[1], c.firstRow) << c.guards;
        // The label before and the line end after the value make the match exact, so an expected
        // 15 can't be satisfied by a value such as 15.2.
        EXPECT_NE(report.find("卡方\t" + std::string(c.chi) + "\r\n"), std::string::npos) << c.guards << "\n" << report;
    }
}

// The note counts expected frequencies T = row total · column total / grand total, not the
// observed counts. A T below 1 is included in both counts: in the first case 0.8 is the one below
// 1 and, with 3.5, one of the two below 5.
TEST(Jshcl, SmallExpectedFrequencyWarning) {
    const std::string rule =
        "行乘列卡方检验时，要求不能有20%"
        "以上的单元格理论频数小于5，或者不能有任意一个单元格理论频数小于1，否则容易出现偏差。";
    struct Case {
        RxcFormat format;
        Rows data;
        // A count of zero leaves its clause out, so the second and third cases have no part about
        // frequencies below 1.
        std::string note;  // the whole note cell
        const char* guards;
    } cases[] = {
        {RxcFormat::Table,
         {{"2", "3", "5"}, {"6", "32", "52"}},
         "1个理论频数小于1<br> 2个理论频数小于5<br> " + rule,
         "T = 0.8, 3.5, 5.7 / 7.2, 31.5, 51.3"},
        {RxcFormat::Table,
         {{"1", "1"}, {"4", "4"}},
         "4个理论频数小于5<br> " + rule,
         "T = 1, 1 / 4, 4: exactly 1 is not below 1"},
        // The counts format writes the count texts without the blank.
        {RxcFormat::Counts,
         {{"10", "2"}, {"90", "60"}},
         "1个理论频数小于5<br>" + rule,
         "T = 6.2, 3.8 / 55.8, 34.2: only the count below 5"},
    };
    for (const Case& c : cases) {
        TextGrid g = filled(c.format, c.data);
        const std::string report = jshcl(g, c.format, {});
        // Matching from the opening to the closing cell tag makes a surplus clause fail, which a
        // search for the bare note would miss.
        EXPECT_NE(report.find("<tr><td colspan=\"2\">" + c.note + "</td></tr>"), std::string::npos) << c.guards << "\n"
                                                                                                    << report;
    }
}

TEST(Jshcl, MessagesLeaveWhatWasWritten) {
    // An empty grid: every cell becomes 0, the totals are written, then the
    // first zero product stops the run.
    TextGrid empty = filled(RxcFormat::Table, {{"", "", ""}, {"", "", ""}, {"", "", ""}});
    EXPECT_THAT([&] { jshcl(empty, RxcFormat::Table, {}); },
                ::testing::ThrowsMessage<CheckError>(::testing::StrEq("第1行的合计为0，请删去该行后再计算。")));
    EXPECT_EQ(cells(empty), (Rows{{"", "变量1", "变量2", "变量3", "合计"},
                                  {"1", "0", "0", "0", "0"},
                                  {"2", "0", "0", "0", "0"},
                                  {"3", "0", "0", "0", "0"},
                                  {"合计", "0", "0", "0", "0"}}));

    // Occurrences above the group size: the column header is there, nothing else.
    TextGrid counts = filled(RxcFormat::Counts, {{"50", "10"}, {"40", "41"}, {"30", "31"}});
    // Rows 2 and 3 both exceed their size, 41 > 40 and 31 > 30; the first one is named. Row 1 is
    // valid, yet its 40 isn't written either, so the rows are checked before any of them is
    // filled.
    EXPECT_THAT([&] { jshcl(counts, RxcFormat::Counts, {}); },
                ::testing::ThrowsMessage<CheckError>(::testing::StrEq("第2行发生数大于样本数")));
    EXPECT_EQ(cells(counts), (Rows{{"", "样本数", "发生数", "未发生数"},
                                   {"1", "50", "10", ""},
                                   {"2", "40", "41", ""},
                                   {"3", "30", "31", ""}}));

    // A rate above 100 % would give a negative count in the tested table.
    TextGrid rates = filled(RxcFormat::Rates, {{"50", "150"}, {"40", "35"}});
    // 50 · 150 % = 75 occurrences would leave 50 − 75 = −25.
    EXPECT_THROW(jshcl(rates, RxcFormat::Rates, {}), CheckError);
    // Three rows are the header and the two groups: no 合计 row was appended.
    EXPECT_EQ(rates.RowCount(), 3);
}

// A row or column whose total is 0 is named; with the exact results the
// table is computed without it, as the table without it is.
TEST(Jshcl, EmptyRowsAndColumns) {
    struct Case {
        // The second table is the first with its zero lines taken out by hand. In the last case
        // both row 2 and column 2 are zero; the message names the row, since rows are checked
        // first.
        Rows data, without;
        const char* message;
    } cases[] = {
        {{{"3", "0", "1"}, {"1", "0", "3"}}, {{"3", "1"}, {"1", "3"}}, "第2列的合计为0，请删去该列后再计算。"},
        {{{"3", "1"}, {"0", "0"}, {"1", "3"}}, {{"3", "1"}, {"1", "3"}}, "第2行的合计为0，请删去该行后再计算。"},
        {{{"5", "0", "2", "1"}, {"0", "0", "0", "0"}, {"1", "0", "4", "6"}},
         {{"5", "2", "1"}, {"1", "4", "6"}},
         "第2行的合计为0，请删去该行后再计算。"},
    };
    DecimalSettings exact;
    exact.exact_p = true;
    for (const Case& c : cases) {
        TextGrid plain = filled(RxcFormat::Table, c.data);
        EXPECT_THAT([&] { jshcl(plain, RxcFormat::Table, {}); },
                    ::testing::ThrowsMessage<CheckError>(::testing::StrEq(c.message)));
        TextGrid g = filled(RxcFormat::Table, c.data), reduced = filled(RxcFormat::Table, c.without);
        const RxcResult r = analyseRxc(g, RxcFormat::Table, exact),
                        direct = analyseRxc(reduced, RxcFormat::Table, exact);
        EXPECT_EQ(r.df, direct.df);
        // Exact equality is intended: leaving out the zero lines must give the same computation as
        // the reduced table, not merely a close one.
        EXPECT_EQ(r.chi, direct.chi);
        // Both optionals must be filled before they are dereferenced below.
        ASSERT_TRUE(r.exact && direct.exact);
        EXPECT_EQ(r.exact->p, direct.exact->p);
        ASSERT_TRUE(r.emptyLinesNote);
        EXPECT_THAT(renderRxc(r), ::testing::HasSubstr("已略去"));
    }
    // 3 1 / 1 3 by hand: the tables 4 0, 3 1, 2 2, 1 3, 0 4 weigh 1, 16, 36,
    // 16, 1 over 70; those no more probable than 16 sum to 34/70.
    TextGrid g = filled(RxcFormat::Table, cases[0].data);
    // 34/70 is 0.485714…, about 1.4e-5 away from 0.4857, so the tolerance of 1e-12 expects p to be
    // held already rounded to four decimals.
    EXPECT_NEAR(static_cast<double>(analyseRxc(g, RxcFormat::Table, exact).exact->p), 0.4857, 1e-12);
}

// The row and column in a message count data cells from 1, without the headers. The sign check has
// to precede the comparison with the sample size: −60 is not above −50, so that comparison alone
// would let the pair through.
TEST(Jshcl, NegativeValuesAreRefusedWithTheGridAsTyped) {
    struct Case {
        RxcFormat format;
        Rows data;
        const char* message;
        const char* guards;
    } cases[] = {
        {RxcFormat::Table,
         {{"10", "20"}, {"-5", "40"}},
         "第2行第1列的数值不能为负数。",
         "a chi-square of 22.886 with p = 0 before"},
        {RxcFormat::Table,
         {{"3", "-1"}, {"-2", "0"}},
         "第1行第2列的数值不能为负数。",
         "the first negative cell in reading order; the grand total 0 faulted before"},
        {RxcFormat::Table,
         {{" ", "20", ""}, {"30", "40", "-0.5"}},
         "第2行第3列的数值不能为负数。",
         "blank cells are not yet rewritten to 0"},
        {RxcFormat::Counts, {{"50", "10"}, {"40", "-4"}}, "第2行第2列（发生数）的数值不能为负数。", "a negative count"},
        {RxcFormat::Counts,
         {{"-50", "-60"}, {"40", "4"}},
         "第1行第1列（样本数）的数值不能为负数。",
         "a negative group size, although the count is not above it"},
        {RxcFormat::Rates,
         {{"50", "20"}, {"40", "-35"}},
         "第2行第2列（%）的数值不能为负数。",
         "a negative rate is refused like a rate above 100 %"},
        {RxcFormat::Rates,
         {{"-50", "20"}, {"40", "35"}},
         "第1行第1列（样本数）的数值不能为负数。",
         "a negative group size"},
    };
    for (const Case& c : cases) {
        TextGrid g = filled(c.format, c.data);
        g.setFocus(2, 2);
        const Rows typed = cells(g);
        EXPECT_THAT([&] { jshcl(g, c.format, {}); }, ::testing::ThrowsMessage<CheckError>(::testing::StrEq(c.message)))
            << c.guards;
        EXPECT_EQ(cells(g), typed) << c.guards;
        // A refused run leaves the focus where the user had it, unlike a completed one.
        EXPECT_EQ(g.Col(), 2) << c.guards;
    }

    // After a run, a cell made negative is refused with the earlier totals
    // still standing; they are not read, and "-0" is not negative.
    TextGrid g = filled(RxcFormat::Table, {{"10", "20"}, {"30", "40"}});
    jshcl(g, RxcFormat::Table, {});
    // setCell takes the column first, so the later (1, 2) is the cell the message calls row 2,
    // column 1.
    g.setCell(2, 2, "-0");
    EXPECT_NO_THROW(jshcl(g, RxcFormat::Table, {}));
    g.setCell(1, 2, "-30");
    const Rows typed = cells(g);
    EXPECT_THAT([&] { jshcl(g, RxcFormat::Table, {}); },
                ::testing::ThrowsMessage<CheckError>(::testing::StrEq("第2行第1列的数值不能为负数。")));
    EXPECT_EQ(cells(g), typed);
}

// Text is refused with the grid as typed: a typo "5O" was counted as 0 (here
// chi-square 44.389 instead of 8.796). Blank cells are still counts of 0.
TEST(Jshcl, TextIsRefusedNamingTheCellAndBlankCellsAreZero) {
    struct Case {
        RxcFormat format;
        Rows data;
        const char* message;
    } cases[] = {
        {RxcFormat::Table,
         {{"10", "20", "30"}, {"15", "25", "5O"}, {"20", "10", "40"}},
         "第2行第3列“5O”不是有效的数值。"},
        {RxcFormat::Counts, {{"50", "10"}, {"4O", "14"}}, "第2行第1列（样本数）“4O”不是有效的数值。"},
        {RxcFormat::Rates, {{"50", "20"}, {"40", "35%"}}, "第2行第2列（%）“35%”不是有效的数值。"},
    };
    for (const Case& c : cases) {
        TextGrid g = filled(c.format, c.data);
        const Rows typed = cells(g);
        EXPECT_THAT([&] { jshcl(g, c.format, {}); },
                    ::testing::ThrowsMessage<ConversionError>(::testing::StrEq(c.message)));
        EXPECT_EQ(cells(g), typed) << c.message;
    }

    // The corrected table: Pearson's sum Σ(A − T)²/T = 8.7963 (computed by hand in Python).
    TextGrid fixed = filled(RxcFormat::Table, {{"10", "20", "30"}, {"15", "25", "50"}, {"20", "10", "40"}});
    EXPECT_NE(text(jshcl(fixed, RxcFormat::Table, {})).find("卡方\t8.796\r\n"), std::string::npos);

    // The third row keeps the middle column's total at 0 + 0 + 6 = 6; without it the two blank
    // cells would make a zero column and the run would be refused.
    TextGrid g = filled(RxcFormat::Table, {{"10", "", " 20 "}, {"30", "  ", "40"}, {"5", "6", "7"}});
    jshcl(g, RxcFormat::Table, {});
    EXPECT_EQ(g.cell(2, 1), "0");
    EXPECT_EQ(g.cell(2, 2), "0") << "a blank cell is a count of 0";
    EXPECT_EQ(g.cell(3, 1), " 20 ");  // reads as a number: kept as typed
    // The row total 10 + 0 + 20 shows that the blanks around 20 are ignored in reading although
    // they stay in the cell.
    EXPECT_EQ(g.cell(4, 1), "30");
}

}  // namespace
}  // namespace tallymere
