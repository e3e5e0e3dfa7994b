/*
 * Checks how report HTML turns into plain text with tabs and CR LF, and how intervals and p values
 * are worded in it. Row helpers and ReportBuilder supply the markup, reportRows cuts the table
 * rows out of a finished report, and reportText gives the text of the whole. The tests share no
 * state.
 */
#include "report/htmlcopy.hpp"

#include <gtest/gtest.h>

#include "report/document.hpp"

namespace tallymere::report {
namespace {

TEST(Htmlcopy, RowsBecomeTabSeparatedLines) {
    // A title row has no label, so its line starts with a tab. Both the escaped and the bare "<"
    // must come out as "<", the bare one not being taken for a tag.
    const std::string rows = labelRow("自由度", "1") + titleRow("卡方检验") + labelRow("p值范围", "0.01&lt;p<0.05");
    EXPECT_EQ(htmlcopyText(rows), "自由度\t1\r\n\t卡方检验\r\np值范围\t0.01<p<0.05\r\n");
}

TEST(Htmlcopy, SeparatorsAndNotes) {
    // Inside a note, "&nbsp; " and "<br> " each become "，". A first cell that spans columns counts
    // as a title and gets a leading tab; a spanned cell after a label adds no extra tab.
    struct Case {
        const char* html;
        const char* text;
        const char* guards;
    } cases[] = {
        {"<tr><td colspan=\"2\">Ta=12&nbsp; Tb=8<br> Tc=1&nbsp; Td=2</td></tr>", "\tTa=12，Tb=8，Tc=1，Td=2\r\n",
         "separators inside a note"},
        {"<font color=\"blue\">n=30，n<40</font><br> ", "n=30，n<40，", "blue note"},
        {"<font color=\"blue\">min(T)<1</font>", "min(T)<1", "blue note without a break"},
        {"<tr><td width=\"105\">t</td><td colspan=\"2\">1.5</td></tr>", "t\t1.5\r\n", "spanned value cell"},
        {"<tr><td width=\"105\">&nbsp;</td><td>A</td><td>B</td></tr>", "\tA\tB\r\n", "empty corner cell"},
        {"<tr><td colspan=\"26\">样本C1</td></tr>", "\t样本C1\r\n", "the widest title row"},
        {"<tr><td width=\"105\">t</td><td colspan=\"26\">1.5</td></tr>", "t\t1.5\r\n", "the widest value cell"},
        {"<tr><td width=\"105\">效应量d<sub>z</sub></td><td colspan=\"2\">0.5</td></tr>", "效应量d_z\t0.5\r\n",
         "a subscript in plain text, no tag"},
        {"x<sup>2</sup>", "x2", "a superscript"},
        {"", "", "nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(htmlcopyText(c.html), c.text) << c.guards;
}

TEST(Htmlcopy, MidRowFragmentStaysMidRow) {
    // The opening tags of the first cell are missing, so its value must get no leading tab.
    EXPECT_EQ(htmlcopyText("7.033</td></tr><tr><td width=\"150\">p(双侧)</td><td width=\"150\">0.008</td></tr>"),
              "7.033\r\np(双侧)\t0.008\r\n");
}

TEST(ReportRows, WholeReportSelectsTheTableRows) {
    ReportBuilder b;
    b << kTableOpen << labelRow("OR", "4.5");
    const std::string report = std::move(b).finish();
    EXPECT_EQ(reportRows(report), labelRow("OR", "4.5"));
    EXPECT_EQ(reportText(report), "OR\t4.5\r\n");
}

TEST(ReportRows, ReportWithoutTable) {
    ReportBuilder b;
    // This <br> has no blank after it and leaves nothing in the text, unlike the "<br> " of a
    // note.
    b << "Fisher‘s不适合样本量大的计算<br>";
    EXPECT_EQ(reportText(std::move(b).finish()), "Fisher‘s不适合样本量大的计算");
    EXPECT_EQ(reportText(ReportBuilder().finish()), "");
    // Markup without a body is taken whole: its first character was dropped,
    // and the empty text threw std::out_of_range (found by htmlcopy_fuzz).
    EXPECT_EQ(reportText("OR<br>4.5"), "OR4.5");
    EXPECT_EQ(reportText(""), "");
}

// One interval style: "-" between the limits of a ratio, which is never
// negative; "～" where a limit can be negative and "-" would read as a sign.
TEST(Intervals, RatiosTakeADashSignedValuesATilde) {
    EXPECT_EQ(ratioInterval("1.431", "14.15"), "1.431-14.15");
    EXPECT_EQ(interval("-0.748", "-0.151"), "-0.748～-0.151");
}

TEST(PRange, BoundariesHaveNoRow) {
    EXPECT_EQ(pRangeHtml(0.0501L), "p>0.05");
    EXPECT_EQ(pRangeHtml(0.03L), "0.01&lt;p<0.05");
    EXPECT_EQ(pRangePlain(0.03L), "0.01<p<0.05");
    EXPECT_EQ(pRangeHtml(0.0099L), "p<0.01");
    // Exactly 0.05 and 0.01 belong to no range, so the result is empty and the row vanishes.
    EXPECT_FALSE(pRangeHtml(0.05L));
    EXPECT_FALSE(pRangeHtml(0.01L));
    EXPECT_EQ(pRangeRow(0.05L), "");
}

// A p that rounds to 0 is kept unrounded by the engine and shown as a bound.
TEST(PValueText, NeverZero) {
    // The bound is one unit of the last decimal, used when p rounds to 0 at p_dec decimals: 0.04
    // at one decimal gives "<0.1", and 0.2 at none gives "<1". At 8 decimals 3e-9 is under half a
    // unit (5e-9) and becomes a bound, while 2e-8 is shown.
    struct Case {
        long double p;
        int p_dec;
        const char* text;
        const char* guards;
    } cases[] = {
        {3.4e-5L, 4, "<0.0001", "below half the last decimal"},
        {0, 4, "<0.0001", "a tail below the extended range"},
        {0.0001L, 4, "0.0001", "rounded up to the last decimal: shown"},
        {0.0032L, 4, "0.0032", "an ordinary p"},
        {1, 4, "1", "p of 1"},
        {3e-9L, 8, "<0.00000001", "p_dec 8: as many zeros, no exponent form"},
        {2e-8L, 8, "2E-8", "p_dec 8 shows it"},
        {0.2L, 0, "<1", "p_dec 0"},
        {0.04L, 1, "<0.1", "p_dec 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(pValueText(c.p, c.p_dec), c.text) << c.guards;
    EXPECT_EQ(pValueHtml(3.4e-5L, 4), "&lt;0.0001");
    // The escaped bound must survive the way back to text as a plain "<".
    EXPECT_EQ(reportText(std::string(kTableOpen) + labelRow("p(双侧)", pValueHtml(0, 4)) + "</table>"),
              "p(双侧)\t<0.0001\r\n");
}

}  // namespace
}  // namespace tallymere::report
