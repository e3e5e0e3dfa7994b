/*
 * Exercises the t tests from the sheet down to the numbers. Most cases build a text grid, pass it
 * through jstjy by way of the small helpers below, and compare the returned HTML, its plain-text
 * copy, or the thrown message. Others skip the sheet and hand typed samples or summary statistics
 * to the analysis, which shows that its checks and results do not depend on the grid. Expected
 * values come from hand calculation or from outside references. No state passes between tests:
 * they share only constants, and each builds its own grid.
 */
#include "stats/ttest.hpp"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "report/htmlcopy.hpp"

namespace tallymere {
namespace {

using Column = std::vector<std::string>;

// The data sheet as the page starts it (100 sample columns, 100 data rows),
// with the given columns from C1 on and their variable names in row 1.
TextGrid sheet(const std::vector<Column>& columns, const std::vector<std::string>& names = {}) {
    // The constructor takes columns, then rows. Column 0 plus 100 sample columns gives 101; rows 0
    // and 1 plus 100 data rows gives 102.
    TextGrid g(101, 102);
    // Data starts at grid row 2, so columns[0][0] lands in cell (1, 2) and columns[1][4] in cell
    // (2, 6). Shorter columns leave the cells below them empty.
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t r = 0; r < columns[c].size(); ++r)
            g.setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 2, columns[c][r]);
    // An empty name leaves the name cell empty, which lets a test name a later column without
    // naming those before it.
    for (std::size_t c = 0; c < names.size(); ++c) g.setCell(static_cast<int>(c) + 1, 1, names[c]);
    return g;
}

// The number is the grid column to read. The label is what messages quote, and it also forms the
// sample's name when row 1 has none.
const ColumnChoice C1{1, "C1"}, C2{2, "C2"};
const Column oneToFive = {"1", "2", "3", "4", "5"};

// Both column choices are passed in every mode, so a one-sample test may leave C2 empty. The grid
// is handed over by non-const reference, and the tests that compare cells afterwards rely on
// seeing that same object.
std::optional<std::string> run(TextGrid& g, int mode, std::string_view value = "", DecimalSettings dec = {}) {
    return jstjy(g, mode, C1, C2, value, dec);
}

// Takes the report through its text copy, where cells are parted by tabs and rows end in CR LF.
// The "(no report)" fallback makes a missing report show up as a readable mismatch instead of
// dereferencing an empty optional.
std::string text(std::vector<Column> columns, int mode, std::string_view value = "") {
    TextGrid g = sheet(columns);
    const std::optional<std::string> report = run(g, mode, value);
    return report ? report::reportText(*report) : "(no report)";
}

// By hand: 1..5 has mean 3 and s² = 10/4 = 2.5, so SD = 1.58. The standard error is √(2.5/5) =
// 0.7071 and t = (3 − 2)/0.7071 = 1.414 at df 4. The whole HTML string is compared, so a change to
// the markup or the row order fails here too.
TEST(Jstjy, OneSampleWorkedExample) {
    TextGrid g = sheet({oneToFive});
    const std::string head(report::kHead), open(report::kTableOpen);
    EXPECT_EQ(run(g, kOneSampleT, "2"), head + open +
                                            "<tr><td colspan=\"2\">样本C1</td></tr>"
                                            "<tr><td width=\"105\">样本量</td><td width=\"105\">5</td></tr>"
                                            "<tr><td width=\"105\">最小值</td><td width=\"105\">1</td></tr>"
                                            "<tr><td width=\"105\">最大值</td><td width=\"105\">5</td></tr>"
                                            "<tr><td width=\"105\">平均值</td><td width=\"105\">3</td></tr>"
                                            "<tr><td width=\"105\">标准差</td><td width=\"105\">1.58</td></tr>"
                                            "<tr><td colspan=\"2\">t检验</td></tr>"
                                            "<tr><td width=\"105\">自由度</td><td width=\"105\">4</td></tr>"
                                            "<tr><td width=\"105\">t</td><td width=\"105\">1.414</td></tr>"
                                            "<tr><td width=\"105\">p值范围(双侧)</td><td width=\"105\">p>0.05</td></tr>"
                                            "</table></body></html>");
}

// By hand: the means are 3 and 6, the variances 2.5 and 10. Pooled s² = (4·2.5 + 4·10)/8 = 6.25,
// the standard error is √(6.25·2/5) = 1.581 and t = −3/1.581 = −1.897. Equal sizes give t' the
// same standard error, so only the df differs: 2.5²/(0.5²/4 + 2²/4) = 5.88, shown as 6.
TEST(Jstjy, IndependentWorkedExample) {
    TextGrid g = sheet({oneToFive, {"2", "4", "6", "8", "10"}});
    const std::string head(report::kHead), open(report::kTableOpen);
    const std::string W = "<td width=\"105\">";
    EXPECT_EQ(run(g, kIndependentT),
              head + open + "<tr>" + W + "&nbsp;</td>" + W + "样本C1</td>" + W + "样本C2</td></tr>" + "<tr>" + W +
                  "样本量</td>" + W + "5</td>" + W + "5</td></tr>" + "<tr>" + W + "最小值</td>" + W + "1</td>" + W +
                  "2</td></tr>" + "<tr>" + W + "最大值</td>" + W + "5</td>" + W + "10</td></tr>" + "<tr>" + W +
                  "平均值</td>" + W + "3</td>" + W + "6</td></tr>" + "<tr>" + W + "标准差</td>" + W + "1.58</td>" + W +
                  "3.16</td></tr>" + "<tr><td colspan=\"3\">t检验</td></tr>" + "<tr>" + W +
                  "自由度</td><td colspan=\"2\">8</td></tr>" + "<tr>" + W + "t</td><td colspan=\"2\">-1.897</td></tr>" +
                  "<tr>" + W + "p值范围<br>(双侧)</td><td colspan=\"2\">p>0.05</td></tr>" +
                  "<tr><td colspan=\"3\">t'检验(Satterthwaite近似法)</td></tr>" + "<tr>" + W +
                  "自由度</td><td colspan=\"2\">6</td></tr>" + "<tr>" + W +
                  "t'</td><td colspan=\"2\">-1.897</td></tr>" + "<tr>" + W +
                  "p值范围<br>(双侧)</td><td colspan=\"2\">p>0.05</td></tr>" + "</table></body></html>");
}

// The differences are 2, 1, 0, 4, 2 with mean 1.8 and s² = 8.8/4 = 2.2, so t = 1.8/√(2.2/5) =
// 2.714 at df 4. Comparing the complete text proves that nothing follows the range row.
TEST(Jstjy, PairedWorkedExampleHasNoTPrimeSection) {
    EXPECT_EQ(text({{"10", "12", "9", "14", "11"}, {"8", "11", "9", "10", "9"}}, kPairedT),
              "\t样本C1\t样本C2\r\n样本量\t5\t5\r\n最小值\t9\t8\r\n最大值\t14\t11\r\n平均值\t11.2\t9.4\r\n"
              "标准差\t1.92\t1.14\r\n\tt检验\r\n自由度\t4\r\nt\t2.714\r\np值范围(双侧)\tp>0.05\r\n");
}

// For the unequal sizes, 3, 5, 7 has mean 5 and s² = 4, so pooled s² = (10 + 8)/6 = 3 and t =
// −2/√(3·(1/5 + 1/3)) = −1.581. For the last pair the mean difference is −1/6 and its standard
// error 1/6, which gives t = −1.
TEST(Jstjy, StatisticsAndRanges) {
    // Reference values worked by hand: 1..5 has mean 3 and s²=2.5.
    struct Case {
        std::vector<Column> columns;
        int mode;
        const char* value;
        const char* expected;  // a line of the text copy
        // Printed only when the case fails, to say which rule it protects.
        const char* guards;
    } cases[] = {
        {{oneToFive}, kOneSampleT, "0", "t\t4.243\r\np值范围(双侧)\t0.01<p<0.05\r\n", "t = 3/√0.5 at df 4"},
        {{oneToFive}, kOneSampleT, "-1", "t\t5.657\r\np值范围(双侧)\tp<0.01\r\n", "t = 4/√0.5 beyond 4.604"},
        {{oneToFive}, kOneSampleT, "10", "t\t-9.899\r\np值范围(双侧)\tp<0.01\r\n", "t = −7/√0.5: ranged by |t|"},
        {{oneToFive}, kOneSampleT, " 3 ", "t\t0\r\np值范围(双侧)\tp>0.05\r\n", "test value with blanks"},
        {{oneToFive, {"4", "4", "4", "4", "4"}},
         kIndependentT,
         "",
         "\tt检验\r\n自由度\t8\r\nt\t-1.414\r\n",
         "one constant sample: pooled s² = 1.25"},
        {{oneToFive, {"4", "4", "4", "4", "4"}},
         kIndependentT,
         "",
         "\tt'检验(Satterthwaite近似法)\r\n自由度\t4\r\nt'\t-1.414\r\n",
         "b = 0 gives df' = n1 − 1"},
        {{oneToFive, {"3", "5", "7"}}, kIndependentT, "", "自由度\t6\r\nt\t-1.581\r\n", "unequal sizes"},
        {{{"1", "2", "3"}, {"1", "2", "3.5"}}, kPairedT, "", "t\t-1\r\n", "differences 0, 0, −0.5"},
    };
    for (const Case& c : cases) {
        const std::string report = text(c.columns, c.mode, c.value);
        // The expected fragments end in CR LF, so a value with extra decimals, such as 4.2431 for
        // 4.243, would not match.
        EXPECT_NE(report.find(c.expected), std::string::npos) << c.guards << "\n" << report;
    }
}

// Some inputs break more than one rule, and the expected message then fixes the order of the
// checks. With no column and no test value, the test value is asked for first. The paired columns
// 3, 3 and 5, 5 also have a constant difference, yet the zero standard deviation is reported.
TEST(Jstjy, MessagesEndTheComputation) {
    struct Case {
        // In the case with 1000.1, the differences are all 0.1 in decimal, but 1000.1 − 1000 and
        // 1.1 − 1 differ in their last binary digits. An exact comparison with zero spread would
        // let them through and divide by a tiny rounding residue.
        std::vector<Column> columns;
        int mode;
        const char* value;
        const char* message;
        const char* guards;
    } cases[] = {
        {{}, kOneSampleT, "", "请输入检验值", "checked before the empty column"},
        {{oneToFive}, kOneSampleT, "abc", "请输入有效检验值", ""},
        {{{"2", "2", "2"}}, kOneSampleT, "1", "标准差=0,不能计算t检验。", ""},
        {{{"1.7", "1.7", "1.7"}},
         kOneSampleT,
         "1",
         "标准差=0,不能计算t检验。",
         "equal values whose binary mean is off in the last digit"},
        {{{"3", "3"}, {"0.3", "0.3", "0.3", "0.3", "0.3", "0.3"}},
         kIndependentT,
         "",
         "标准差=0,不能计算t检验。",
         "both constant"},
        {{{"3", "3"}, {"5", "5"}}, kPairedT, "", "标准差=0,不能计算t检验。", "both constant, paired"},
        {{oneToFive, {"1", "2", "3", "4"}}, kPairedT, "", "两列行数不一致，不能计算配对资料的t检验。", ""},
        {{oneToFive, {"2", "3", "4", "5", "6"}}, kPairedT, "", "两列不能完全相同。", "constant difference"},
        {{oneToFive, oneToFive}, kPairedT, "", "两列不能完全相同。", "identical columns"},
        {{{"1.1", "2.1", "3.1", "1000.1"}, {"1", "2", "3", "1000"}},
         kPairedT,
         "",
         "两列不能完全相同。",
         "decimal differences that are equal but not in binary"},
    };
    for (const Case& c : cases) {
        TextGrid g = sheet(c.columns);
        // The returned report is dropped on purpose: a call that returns normally fails the
        // matcher, as does another exception type or a message that differs by one character.
        EXPECT_THAT([&] { run(g, c.mode, c.value); }, ::testing::ThrowsMessage<CheckError>(::testing::StrEq(c.message)))
            << c.guards;
    }
}

TEST(Jstjy, DegreesOfFreedomBeyondTheTable) {
    // 0..6 repeated: mean 3 - 1/602·... ; beyond df 600 the p comes from the
    // t distribution, the range from that p, and a note says so.
    TextGrid g(101, 2 + 602);  // 602 values: df 601
    // 602 is 86 full cycles of 0..6, so the mean is exactly 3 and t against 3 is 0, which puts the
    // range at p>0.05. The grid is built directly because sheet() has room for only 100 data rows.
    for (int i = 0; i < 602; ++i) g.setCell(1, 2 + i, std::to_string(i % 7));
    const std::optional<std::string> beyond = run(g, kOneSampleT, "3");
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(beyond);
    const std::string text = report::reportText(*beyond);
    EXPECT_THAT(text, ::testing::HasSubstr("自由度\t601\r\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("p值范围(双侧)\tp>0.05\r\np值(双侧)\t"));
    EXPECT_THAT(text, ::testing::HasSubstr("t界值表的自由度到600为止，p值和p值范围由t分布算出"));
    // The last value has to be the one cleared. Emptying a cell higher up would leave a gap in the
    // column, which is refused with a message instead of giving df 600.
    g.setCell(1, 2 + 601, "");  // 601 values: df 600 is in the table, no note
    const std::optional<std::string> inside = run(g, kOneSampleT, "3");
    ASSERT_TRUE(inside);
    EXPECT_THAT(*inside, ::testing::Not(::testing::HasSubstr("t界值表的自由度")));
}

// 0 and 4 are the neighbours of the valid modes 1 to 3. Both columns are filled and a test value
// is given, so the mode alone can be the reason for the missing report. An unknown mode gives an
// empty optional, not an exception.
TEST(Jstjy, NoModeNoReport) {
    for (int mode : {0, 4}) {
        TextGrid g = sheet({oneToFive, oneToFive});
        EXPECT_FALSE(run(g, mode, "1")) << "mode " << mode;
    }
}

// A used column gives every value it holds or a message that says why not;
// nothing in the sheet is rewritten.
TEST(Jstjy, ColumnsAreReadWholeOrRefusedWithAMessage) {
    struct Case {
        std::vector<Column> columns;
        int mode;
        // Row numbers in the messages count from the first data row, so they are the grid row
        // minus 1. In 1, 2, empty, 4, 5 the gap is grid row 4, reported as row 3, and the value
        // below it is row 4.
        const char* message;
        const char* guards;
    } cases[] = {
        {{}, kOneSampleT, "C1列没有数值，每列至少需要2个数值才能计算标准差。", "empty column: was silence"},
        {{oneToFive}, kIndependentT, "C2列没有数值，每列至少需要2个数值才能计算标准差。", "second column empty"},
        {{{"5"}, oneToFive},
         kIndependentT,
         "C1列只有1个数值，每列至少需要2个数值才能计算标准差。",
         "one value: was 浮点运算错误：无效的运算"},
        {{{"5"}, {"3"}}, kPairedT, "C1列只有1个数值，每列至少需要2个数值才能计算标准差。", "paired, one pair"},
        {{{"1", "2", "", "4", "5"}},
         kOneSampleT,
         "C1第3行是空的，但下面还有数据（C1第4行）。一列的数值应从第1行起连续填写，请删去空行或填上数值。",
         "a gap: 4 and 5 were silently left out (n = 2)"},
        {{{"", "2", "3"}},
         kOneSampleT,
         "C1第1行是空的，但下面还有数据（C1第2行）。一列的数值应从第1行起连续填写，请删去空行或填上数值。",
         "empty first row"},
        {{oneToFive, {"1", "2", "3", "", "", "", "", "9"}},
         kPairedT,
         "C2第4行是空的，但下面还有数据（C2第8行）。一列的数值应从第1行起连续填写，请删去空行或填上数值。",
         "names the first empty row and the value below it"},
    };
    for (const Case& c : cases) {
        TextGrid g = sheet(c.columns);
        // A copy taken before the call, since run() works on g itself.
        const TextGrid before = g;
        // The test value "1" is passed in every mode so that a one-sample case gets past the check
        // for a missing test value and reaches the column check under test.
        EXPECT_THAT([&] { run(g, c.mode, "1"); }, ::testing::ThrowsMessage<CheckError>(::testing::StrEq(c.message)))
            << c.guards;
        // Starts at row 0, so the heading and name rows are compared as well as the data.
        for (int r = 0; r < g.RowCount(); ++r)
            for (int col = 1; col <= 2; ++col) EXPECT_EQ(g.cell(col, r), before.cell(col, r)) << c.guards;
    }
}

// The page's mode numbers map to the enum here, and a number outside 1 to 3 gives an empty
// optional, which is how jstjy can end without a report.
TEST(TTestInput, PageModesAndTypedSamples) {
    EXPECT_EQ(tTestMode(1), TTestMode::OneSample);
    EXPECT_EQ(tTestMode(2), TTestMode::Independent);
    EXPECT_EQ(tTestMode(3), TTestMode::Paired);
    EXPECT_EQ(tTestMode(0), std::nullopt);
    EXPECT_EQ(tTestMode(4), std::nullopt);

    // Typed samples need no sheet; paired samples of different lengths are
    // refused by the analysis too, not only by the gather step.
    const Sample x{"x", {10, 12, 9, 14, 11}}, y{"y", {8, 11, 9, 10, 9}};
    // These are the samples of the paired worked example. The unrounded t is 2.7136, so equality
    // with 2.714L shows that the analysis itself rounds t to the default three decimals; the
    // rendering does not do it.
    const TTestResult paired = analyseTTest({TTestMode::Paired, 0, x, y}, {});
    EXPECT_EQ(paired.test.t, 2.714L);
    EXPECT_EQ(paired.first.name, "x");
    EXPECT_THAT(
        [&] {
            analyseTTest({TTestMode::Paired, 0, x, Sample{"y", {8, 11}}}, {});
        },
        ::testing::ThrowsMessage<CheckError>(::testing::StrEq("两列行数不一致，不能计算配对资料的t检验。")));
    EXPECT_THAT(
        [&] {
            // An empty sample can get this far only because the typed path skips the column
            // reading, which would have refused it with a message.
            analyseTTest({TTestMode::OneSample, 0, Sample{"empty", {}}, {}}, {});
        },
        ::testing::Throws<FloatFault>(::testing::Property(&FloatFault::kind, FaultKind::InvalidOperation)))
        << "no value: the mean is 0/0";
}

// Text is never counted as 0: the cell is named by its column and the
// sheet's row number (grid row 2 is row 1) and quoted, and stays as typed.
TEST(ReadSheetColumn, RefusesTextNamingTheCell) {
    struct Case {
        Column column;
        // A std::string, because two cases contain NUL bytes. They are built with an explicit
        // length, as a plain literal would end at the first NUL and the bytes under test would be
        // lost.
        std::string name;
        const char* message;
        const char* guards;
    } cases[] = {
        {{"3", "4", "5O"}, "", "C3第3行“5O”不是有效的数值。", "a typo: was rewritten 0 and counted"},
        {{"体重", "60", "61"}, "", "C3第1行“体重”不是有效的数值。", "a name row pasted one row too low"},
        {{"1", "2"},
         std::string("PK\x03\x04\0\0", 6),
         "C3的变量名含有不是文字的字节，数据表应为文本（以TAB分隔的数值）。",
         "a zip file (.xlsx) read as a sheet: its name row"},
        {{"1", std::string("2\0", 2)},
         "",
         "C3第2行含有不是文字的字节，数据表应为文本（以TAB分隔的数值）。",
         "a NUL byte"},
    };
    for (const Case& c : cases) {
        // Two empty columns come first so that the tested one is C3. This shows that the message
        // takes its label from the column choice and not from a fixed C1.
        TextGrid g = sheet({{}, {}, c.column}, {"", "", c.name});
        EXPECT_THAT(
            [&] {
                readSheetColumn(g, ColumnChoice{3, "C3"});
            },
            ::testing::ThrowsMessage<ConversionError>(::testing::StrEq(c.message)))
            << c.guards;
        // Cell (3, 4) holds the third value, since data starts at grid row 2. For "5O" it must
        // still be the typed text; the shorter columns expect an empty cell there.
        EXPECT_EQ(g.cell(3, 4), c.column.size() > 2 ? c.column[2] : "") << c.guards;
    }
}

TEST(ReadSheetColumn, ReadsDownToTheLastValue) {
    TextGrid g = sheet({{"1", " 2.5 ", "３０", "－１．５"}});
    // Only four values come back although the sheet has 100 data rows: the empty cells below the
    // last value are not read as numbers.
    EXPECT_EQ(readSheetColumn(g, C1), (std::vector<long double>{1, 2.5L, 30, -1.5L})) << "blanks and full-width forms";
    EXPECT_EQ(g.cell(1, 3), " 2.5 ") << "a number with blanks stays as typed";

    // A column filled down to the last row is read completely.
    TextGrid full(3, 5);
    // The grid has rows 0 to 4, so data rows 2, 3 and 4 are all filled and no empty cell marks the
    // end. Reading has to stop at the edge of the grid and still return three values.
    for (int r = 2; r < 5; ++r) full.setCell(1, r, std::to_string(r));
    EXPECT_EQ(readSheetColumn(full, C1).size(), 3u);
    // This grid has columns 0 to 2, so column 3 lies outside it and must be refused with a
    // CheckError.
    EXPECT_THROW(readSheetColumn(full, ColumnChoice{3, "C3"}), CheckError);
}

// A name from row 1 replaces the whole default title, while an empty one falls back to 样本 and the
// column label. The name is escaped in the HTML and comes back as typed in the text copy.
TEST(Jstjy, SampleNames) {
    TextGrid g = sheet({oneToFive, {"2", "4", "6", "8", "10"}}, {"体重", ""});
    const std::string report = *run(g, kIndependentT);
    EXPECT_NE(report.find(">体重</td><td width=\"105\">样本C2</td></tr>"), std::string::npos) << report;

    TextGrid h = sheet({oneToFive}, {"a<b"});
    const std::string named = *run(h, kOneSampleT, "3");
    EXPECT_NE(named.find("<tr><td colspan=\"2\">a&lt;b</td></tr>"), std::string::npos) << named;
    // The six characters are the tab, a, <, b, CR and LF.
    EXPECT_EQ(report::reportText(named).substr(0, 6), "\ta<b\r\n");
}

// Each setting governs its own figures: proc_dec turns the standard deviation from 1.58 into
// 1.5811, and test_dec turns t from 1.414 into 1.4.
TEST(Jstjy, DecimalSettings) {
    TextGrid g = sheet({oneToFive});
    const std::string report =
        report::reportText(*run(g, kOneSampleT, "2", {.test_dec = 1, .p_dec = 4, .proc_dec = 4}));
    EXPECT_NE(report.find("标准差\t1.5811\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("t\t1.4\r\n"), std::string::npos) << report;
}


// ---- exact p and confidence interval, on request ------------------------------------

const Column sleep1 = {"0.7", "-1.6", "-0.2", "-1.2", "-0.1", "3.4", "3.7", "0.8", "0.0", "2.0"};
const Column sleep2 = {"1.9", "0.8", "1.1", "0.1", "-0.1", "4.4", "5.5", "1.6", "4.6", "3.4"};

// Ten decimals, so the comparison is with the computation, not its rounding.
DecimalSettings exactTo10() { return {3, 10, 10, true}; }

TEST(ExactResults, MatchAnIndependentReference) {
    // References: the sleep rows are R's t.test on Student's sleep data
    // (datasets::sleep; var.equal = TRUE, the Welch default, paired = TRUE),
    // as printed in R's own examples; the others were computed with mpmath at
    // 50 digits from the incomplete beta function by tools/exact_p/reference.py.
    struct Case {
        const char* name;
        TTestMode mode;
        std::vector<Column> columns;
        // Used by the one-sample cases only. Their expected interval is for the mean itself, not
        // for its distance from mu0: 1.037 to 4.963 is centred on 3 although mu0 is 2.
        long double mu0;
        bool welch;  // read the t' section
        int df;
        long double p, lower, upper;
    };
    const std::vector<Column> one = {oneToFive}, fives = {oneToFive, {"2", "4", "6", "8", "10"}};
    const std::vector<Column> sleep = {sleep1, sleep2};
    const std::vector<Column> unequal = {{"12.1", "14.3", "11.8", "13.5", "12.9", "13.2"},
                                         {"15.2", "19.8", "13.1", "22.4", "17.6"}};
    Column sevens;
    // 700 values are 100 full cycles of 0..6, so the mean is 3 and the df is 699.
    for (int i = 0; i < 700; ++i) sevens.push_back(std::to_string(i % 7));
    const Case cases[] = {
        {"sleep pooled", TTestMode::Independent, sleep, 0, false, 18, 0.0791867142159L, -3.3638740322876L,
         0.2038740322876L},
        {"sleep Welch", TTestMode::Independent, sleep, 0, true, 18, 0.0793941401874L, -3.3654832307117L,
         0.2054832307117L},
        {"sleep paired", TTestMode::Paired, sleep, 0, false, 9, 0.0028328901974L, -2.4598857632770L, -0.7001142367230L},
        {"one sample", TTestMode::OneSample, one, 2, false, 4, 0.2301996410805L, 1.0367568385224L, 4.9632431614776L},
        {"pooled", TTestMode::Independent, fives, 0, false, 8, 0.0943497728424L, -6.6461126805060L, 0.6461126805060L},
        // Satterthwaite's df 5.88 is shown as 6; p and interval use 5.88.
        {"Welch", TTestMode::Independent, fives, 0, true, 6, 0.1075311949306L, -6.8877416437370L, 0.8877416437370L},
        {"Welch unequal n", TTestMode::Independent, unequal, 0, true, 4, 0.0453727227753L, -9.1583945831116L,
         -0.1482720835550L},
        // df 699 lies beyond the t table: the exact results stand alone.
        {"beyond the table",
         TTestMode::OneSample,
         {sevens},
         3.2L,
         false,
         699,
         0.0083804615784L,
         2.8514775387525L,
         3.1485224612475L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestInput in{c.mode, c.mu0, {"C1", {}}, {"C2", {}}};
        for (const std::string& v : c.columns[0]) in.first.values.push_back(std::stold(v));
        if (c.columns.size() > 1)
            for (const std::string& v : c.columns[1]) in.second.values.push_back(std::stold(v));
        const TTestResult r = analyseTTest(in, exactTo10());
        // value() throws if the t' section is missing, so a Welch case cannot pass by quietly
        // reading the pooled section.
        const TSection& s = c.welch ? r.satterthwaite.value() : r.test;
        EXPECT_EQ(s.df, c.df);
        ASSERT_TRUE(s.exact);
        // Result and reference are both rounded at about ten decimals, each off by up to 0.5e-10,
        // so they can differ by 1e-10 even when the computation is right. The tolerance is twice
        // that.
        EXPECT_NEAR(static_cast<double>(s.exact->p), static_cast<double>(c.p), 2e-10);
        EXPECT_NEAR(static_cast<double>(s.exact->lower), static_cast<double>(c.lower), 2e-10);
        EXPECT_NEAR(static_cast<double>(s.exact->upper), static_cast<double>(c.upper), 2e-10);
        EXPECT_TRUE(s.range.has_value());  // beyond df 600 from the p itself
        EXPECT_EQ(s.pBeyondTable.has_value(), c.df > 600);
    }
}

// The first check divides by the reference because the p is near 1e-27: with an absolute
// tolerance, a result of 0 would pass.
TEST(ExactResults, TailsKeepTheirDigits) {
    // A tiny p is computed as a tail, not as 1 minus a number close to 1.
    // Reference: mpmath (tools/exact_p/reference.py).
    EXPECT_NEAR(static_cast<double>(tTwoSidedP(40, 30) / 1.3726045194406403e-27L), 1.0, 1e-6);
    // t = 0 leaves the whole distribution in the two tails, so p is exactly 1, with no rounding
    // allowed.
    EXPECT_EQ(tTwoSidedP(0, 7), 1.0L);
    // With df 1 the t distribution is the Cauchy distribution, whose quantile has the closed form
    // tan(0.475π) = 12.7062.
    EXPECT_NEAR(static_cast<double>(tQuantile975(1)), 12.706204736174705, 1e-12);
    EXPECT_NEAR(static_cast<double>(tTwoSidedP(4, 1000)), 6.800991920878158e-05, 1e-17);
    EXPECT_NEAR(static_cast<double>(tQuantile975(100000)), 1.9599877075346096, 1e-12);
}

// The rows the option adds to a report and where they stand; everything else
// is the report without the option, byte for byte.
TEST(ExactResults, AddRowsAfterEachRangeAndNothingElse) {
    TextGrid g = sheet({sleep1, sleep2});
    DecimalSettings on;
    on.exact_p = true;
    const std::string off = run(g, kIndependentT).value();
    const std::string with = run(g, kIndependentT, "", on).value();
    const std::string W = "<td width=\"105\">", S = "<td colspan=\"2\">";
    // Builds the p and interval rows that a section gains. The value cell spans two columns
    // because an independent report has one column for each sample.
    const auto rows = [&](const std::string& p, const std::string& ci) {
        return "<tr>" + W + "p值(双侧)</td>" + S + p + "</td></tr>" + "<tr>" + W + "差值的<br>95%置信区间</td>" + S +
               ci + "</td></tr>";
    };
    // Hedges' g with its noncentral-t interval: mpmath
    // (tools/exact_p/noncentral_t_reference.py), -0.79694, -1.66517 to 0.09141.
    const std::string effect = "<tr>" + W + "效应量Hedges' g</td>" + S + "-0.797</td></tr>" + "<tr>" + W +
                               "效应量的<br>95%置信区间</td>" + S + "-1.665～0.091</td></tr>";
    // The effect size rows are the same in both sections; only p and the interval of the
    // difference depend on the df.
    const std::string pooled = rows("0.0792", "-3.36～0.2") + effect, welch = rows("0.0794", "-3.37～0.21");
    std::string stripped = with;
    for (const std::string& added : {pooled, welch}) {
        const std::size_t at = stripped.find(added);
        ASSERT_NE(at, std::string::npos) << added << "\nnot in\n" << with;
        // "p>0.05</td></tr>" is 16 characters long, so the last range row starting before the
        // added block must end exactly where the block begins.
        EXPECT_EQ(stripped.rfind("p>0.05</td></tr>", at) + 16, at) << "not right after a range row";
        stripped.erase(at, added.size());
    }
    // With both blocks cut out, what remains must equal the report made without the option, so a
    // row changed or added anywhere else fails here.
    EXPECT_EQ(stripped, off);

    // Copied as text, the new rows read like the others.
    const std::string text = report::reportText(with);
    EXPECT_THAT(text, ::testing::HasSubstr("p值(双侧)\t0.0792"));
    EXPECT_THAT(text, ::testing::HasSubstr("95%置信区间\t-3.36～0.2\r\n"));
}

}  // namespace
}  // namespace tallymere

namespace tallymere {
namespace {

// A t test from typed summary statistics is the sheet's t test on data with
// those statistics: the data below have exact binary means and standard
// deviations ({0, 2, 4}: mean 2, SD 2; {1, 5, 9}: mean 5, SD 4; {8.5, 10,
// 11.5}: mean 10, SD 1.5), so every section must agree to the last bit.
TEST(TTestSummary, EqualsTheSheetTestOnDataWithThoseStatistics) {
    struct Case {
        Column first, second;
        // The texts are mean, standard deviation and size of the first sample, the same three for
        // the second, then the test value. Blank second fields make it a one-sample test.
        TTestSummaryTexts texts;
    } cases[] = {
        {{"0", "2", "4"}, {}, {"2", "2", "3", "", "", "", "1"}},
        {{"8.5", "10", "11.5"}, {}, {"10", "1.5", "3", "", "", "", "12.5"}},
        {{"0", "2", "4"}, {"1", "5", "9"}, {"2", "2", "3", "5", "4", "3", ""}},
        {{"8.5", "10", "11.5"}, {"0", "2", "4"}, {"10", "1.5", "3", "2", "2", "3", ""}},
    };
    // Compares with EXPECT_EQ, so the long doubles must be identical, not merely close. An ASSERT
    // in this lambda leaves only the lambda, but it does so before an optional that is missing on
    // one side is dereferenced.
    auto same = [](const TSection& a, const TSection& b) {
        EXPECT_EQ(a.df, b.df);
        EXPECT_EQ(a.t, b.t);
        EXPECT_EQ(a.range, b.range);
        EXPECT_EQ(a.dfUnrounded, b.dfUnrounded);
        ASSERT_EQ(a.exact.has_value(), b.exact.has_value());
        if (!a.exact) return;
        EXPECT_EQ(a.exact->p, b.exact->p);
        EXPECT_EQ(a.exact->lower, b.exact->lower);
        EXPECT_EQ(a.exact->upper, b.exact->upper);
        ASSERT_EQ(a.exact->effect.has_value(), b.exact->effect.has_value());
        if (a.exact->effect) {
            EXPECT_EQ(a.exact->effect->value, b.exact->effect->value);
            EXPECT_EQ(a.exact->effect->lower, b.exact->effect->lower);
            EXPECT_EQ(a.exact->effect->upper, b.exact->effect->upper);
        }
    };
    // Runs each case without and with the exact results, so the fields filled only on request are
    // compared as well as their absence.
    for (bool exact : {false, true})
        for (const Case& c : cases) {
            DecimalSettings dec;
            dec.exact_p = exact;
            const bool two = !c.second.empty();
            TextGrid g = two ? sheet({c.first, c.second}) : sheet({c.first});
            // The test value comes from the same texts as the summary path, so both analyses work
            // with the same μ0.
            const auto input =
                gatherTTest(g, two ? TTestMode::Independent : TTestMode::OneSample, C1, C2, c.texts.testValue);
            ASSERT_TRUE(input);
            const TTestResult fromData = analyseTTest(*input, dec);
            const TTestResult fromSummary = analyseTTestSummary(gatherTTestSummary(c.texts), dec);
            EXPECT_EQ(fromSummary.mode, fromData.mode);
            same(fromSummary.test, fromData.test);
            ASSERT_EQ(fromSummary.satterthwaite.has_value(), fromData.satterthwaite.has_value());
            if (fromData.satterthwaite) same(*fromSummary.satterthwaite, *fromData.satterthwaite);
            // The report: the sheet's rows without the minimum and maximum.
            const std::string text = report::reportText(renderTTest(fromSummary));
            // Minimum and maximum cannot be recovered from a mean, a standard deviation and a
            // size, so their rows must be left out instead of showing a made-up value.
            EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("最小值")));
            EXPECT_THAT(text, ::testing::HasSubstr("标准差"));
        }
}

TEST(TTestSummary, RefusesWhatNoSampleHas) {
    struct Case {
        // The last member, set to true in one case, says that two samples are meant. Blank second
        // fields are then asked for, where otherwise they would select the one-sample test.
        TTestSummaryTexts texts;
        const char* message;
    } cases[] = {
        {{"", "1", "5", "", "", "", "0"}, "请输入均数。"},
        {{"3", "", "5", "", "", "", "0"}, "请输入标准差。"},
        {{"3", "1", "5", "4", "", "5", ""}, "请输入标准差2。"},
        {{"3", "-1", "5", "", "", "", "0"}, "标准差不能为负数，请输入不小于0的标准差。"},
        {{"3", "1", "1", "", "", "", "0"}, "样本量应为不小于2的整数，请输入该样本的例数。"},
        {{"3", "1", "4.5", "", "", "", "0"}, "样本量应为不小于2的整数，请输入该样本的例数。"},
        {{"3", "1", "5", "4", "1", "1", ""}, "样本量2应为不小于2的整数，请输入该样本的例数。"},
        {{"3", "1", "5", "", "", "", "0", true}, "请输入均数2。"},
        {{"3", "1", "5", "", "", "", ""}, "请输入检验值"},
        {{"3", "0", "5", "", "", "", "0"}, "标准差=0,不能计算t检验。"},
        {{"3", "0", "5", "4", "0", "6", ""}, "标准差=0,不能计算t检验。"},
    };
    // Gathering and analysis run inside the same lambda because either step may be the one that
    // refuses the input.
    for (const Case& c : cases)
        EXPECT_THAT([&] { analyseTTestSummary(gatherTTestSummary(c.texts), {}); },
                    ::testing::ThrowsMessage<CheckError>(::testing::StrEq(c.message)))
            << c.message;
    // Text that is not a number raises ConversionError, a type of its own, while a blank or
    // out-of-range entry raises CheckError.
    EXPECT_THROW(gatherTTestSummary({"3x", "1", "5", "", "", "", "0"}), ConversionError);
}

}  // namespace
}  // namespace tallymere

namespace tallymere {
namespace {

// Beyond the t table's last df (600) the section has the p of the t
// distribution and the range of that p. References: the two-sided tail
// I_{df/(df+t²)}(df/2, 1/2) in mpmath at 30 digits
// (tools/exact_p/large_t_reference.py). A sample with SD √n has standard error 1, so t = mean − μ0.
TEST(TSection, BeyondTheTableThePComesFromTheTDistribution) {
    struct Case {
        int n;
        long double t;
        double p;
        // The p at four decimals without trailing zeros: 0.0000633 shows as 0.0001 and 0.050024 as
        // 0.05. The range has to come from the unrounded p, or that second case would sit on the
        // wrong side of the limit.
        const char* shown;
        const char* range;
    } cases[] = {
        {602, 1.9L, 0.057911469416409070127, "0.0579", "p>0.05"},
        {602, 2.6L, 0.0095515285984097662474, "0.0096", "p<0.01"},
        {10001, 1.96L, 0.050023520231833045386, "0.05", "p>0.05"},  // shows 0.05, lies above it
        {10001, 3.5L, 0.00046728449186692399912, "0.0005", "p<0.01"},
        {1000001, 1.5L, 0.13361471823679276924, "0.1336", "p>0.05"},
        {1000001, 4.0L, 0.00006334703401004810462, "0.0001", "p<0.01"},
    };
    for (const Case& c : cases) {
        // Compares the ratio with 1, so the smallest p, about 6e-5, is held to the same relative
        // precision as the largest.
        EXPECT_NEAR(static_cast<double>(tTwoSidedP(c.t, c.n - 1)) / c.p, 1.0, 1e-12) << c.n;
        SampleStats s;
        s.n = c.n;
        s.mean = c.t;
        s.sd = std::sqrt(static_cast<long double>(c.n));
        const TSection section = oneSampleT(s, 0, {});
        EXPECT_EQ(section.df, c.n - 1);
        // The default settings do not ask for exact results, yet this p must be present, because
        // beyond df 600 the range depends on it.
        ASSERT_TRUE(section.pBeyondTable) << c.n;
        EXPECT_EQ(report::pValueText(*section.pBeyondTable, 4), c.shown) << c.n;
        EXPECT_EQ(section.range, std::optional<std::string>(c.range)) << c.n;
    }
}

}  // namespace
}  // namespace tallymere
