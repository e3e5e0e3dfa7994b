#pragma once
// The report document: one small HTML text made of a fixed head, one table of
// rows, and a fixed tail. This is the one place where report markup is
// written: procedures build their reports from the rows and cell pieces
// below and never write a tag themselves.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere::report {

inline constexpr std::string_view kHead =
    "<html><head><meta charset=\"UTF-8\"><style>.table_style{border-collapse:collapse;"
    "border:#C0C0C0 1px solid;width:315;height: auto;}.table_style tr td{border:#C0C0C0 1px solid;"
    "text-align: center;}</style></head><body  style=\"font-family:宋体;color:black;font-size:15px;"
    "line-height:120%\">";
inline constexpr std::string_view kTableOpen =
    "<table cellpadding=\"4\" cellspacing=\"0\" class=\"table_style\" align=\"center\">";
inline constexpr std::string_view kTail = "</table></body></html>";

// Row and cell vocabulary.
inline constexpr std::string_view kRow = "<tr>";
inline constexpr std::string_view kSpan2 = "<td colspan=\"2\">";
inline constexpr std::string_view kSpan3 = "<td colspan=\"3\">";
inline constexpr std::string_view kCell150 = "<td width=\"150\">";
inline constexpr std::string_view kCell105 = "<td width=\"105\">";
inline constexpr std::string_view kCell = "<td>";
inline constexpr std::string_view kCellEnd = "</td>";
inline constexpr std::string_view kRowEnd = "</td></tr>";
inline constexpr std::string_view kSeparator = "&nbsp; ";
inline constexpr std::string_view kBreak = "<br> ";
inline constexpr std::string_view kTightBreak = "<br>";
inline constexpr std::string_view kBlank = "&nbsp;";
inline constexpr std::string_view kBlue = "<font color=\"blue\">";
inline constexpr std::string_view kRed = "<font color=\"red\">";
inline constexpr std::string_view kFontEnd = "</font>";

// Rows of the two-column chi-square reports.

// "<tr><td width="150">" label "</td><td width="150">" value "</td></tr>"
std::string labelRow(std::string_view label, std::string_view value);
// "<tr><td colspan="2">" title "</td></tr>": titles and the note rows.
std::string titleRow(std::string_view title);

// Rows of the t and F test reports, every cell "<td width="105">".

// A label and one value: the one-sample t test report.
std::string oneSampleRow(std::string_view label, std::string_view value);
// A label with one value per sample.
std::string sampleRow(std::string_view label, std::string_view v1, std::string_view v2);
// A label with one value spanning both sample columns ("<td colspan="2">").
std::string sampleSpanRow(std::string_view label, std::string_view value);
// A title over the three columns ("<td colspan="3">").
std::string wideTitleRow(std::string_view title);
// The sample names over their columns, below an empty label cell ("&nbsp;").
// The names are text (see nameMarkup).
std::string sampleNamesRow(std::string_view name1, std::string_view name2);
// The same with name cells that carry no width, as the F test report writes them.
std::string unsizedSampleNamesRow(std::string_view name1, std::string_view name2);

// Rows of the reports of several samples (the k-sample rank test), every
// cell "<td width="105">": a row of cells, a label with one value spanning
// `span` columns, and a title over `span` columns.
std::string cellsRow(const std::vector<std::string>& cells);
std::string spanRow(std::string_view label, std::string_view value, int span);
std::string spanTitleRow(std::string_view title, int span);

// Pieces of a cell's content.

// A user's text (a sample name) as markup: "<" is written "&lt;", so a name
// such as "a<b" stays text (the text copy turns it back into "<").
std::string nameMarkup(std::string_view name);
// Two items side by side in one cell, separated by "&nbsp; ".
std::string sideBySide(std::string_view left, std::string_view right);
// A line inside a cell: the text and a line break "<br> ".
std::string line(std::string_view text);
// The same with the break written without its blank ("<br>"), as the
// row-by-column counts format, the two-sample p-range label and the Fisher
// page's large-sample text write it.
std::string tightLine(std::string_view text);
// A note in blue: "<font color="blue">" text "</font>".
std::string blue(std::string_view text);
// A confidence interval of a value that can be negative (a difference, an
// effect size, Kappa): the lower limit, "～" (a full-width tilde) and the
// upper limit, as in -6.65～0.65; a "-" there could be read as a minus sign.
std::string interval(std::string_view lower, std::string_view upper);
// An interval whose limits are never negative (a ratio): the lower limit,
// "-" and the upper limit, as the odds ratio's interval is written (1.431-14.15).
std::string ratioInterval(std::string_view lower, std::string_view upper);

// The p range between 0.01 and 0.05 as report markup, its "<" written "&lt;".
inline constexpr std::string_view kBetweenRange = "0.01&lt;p<0.05";

// The relative distance within which a p-value counts as exactly 0.05 or
// 0.01: the tie tolerance of Fisher's exact test (kFisherTieTolerance), so
// an exact p of 1/20, summed in binary, is 0.05.
inline constexpr long double kPRangeTieTolerance = 1e-12L;

// p-range of a p-value as a report fragment: "p>0.05", "0.01&lt;p<0.05",
// "p<0.01"; none when p is exactly 0.05 or 0.01 (within kPRangeTieTolerance).
// p is the unrounded value, so that the words never contradict the p shown
// at any number of decimals.
std::optional<std::string> pRangeHtml(long double p);
// The same words as plain text ("0.01<p<0.05"), for grids.
std::optional<std::string> pRangePlain(long double p);
// The "p值范围" label row for the unrounded p, or nothing when p is exactly 0.05 or 0.01.
std::string pRangeRow(long double p);

// How every p-value is shown (reports, the batch grid, the command line's
// text): p as kept by the engine (rounded to p_dec decimals, or unrounded when
// it would round to 0) in the general number format, but a p below half the
// last decimal as "<0.0001" with p_dec decimals ("<1" at p_dec 0), never 0.
std::string pValueText(long double p, int p_dec);
// The same as report markup: "<" written "&lt;".
std::string pValueHtml(long double p, int p_dec);

// The rows of a chi-square test: "自由度", "卡方", "p(双侧)" (p as rounded)
// and the range row (of the unrounded p).
std::string chiSquareRows(int df, long double chi, long double p, long double pUnrounded, int p_dec);

// A report under construction: starts with the head; finish() appends the tail.
class ReportBuilder {
public:
    ReportBuilder() : text_(kHead) {}
    // A report that opens the table its rows go into.
    static ReportBuilder withTable() {
        ReportBuilder report;
        report.text_ += kTableOpen;
        return report;
    }
    // Appends a row or piece built by the functions above.
    ReportBuilder& operator<<(std::string_view piece) {
        text_ += piece;
        return *this;
    }
    // The whole report: what was appended, then the tail.
    std::string finish() && {
        text_ += kTail;
        return std::move(text_);
    }

private:
    std::string text_;
};

// A report with no rows: the head and the tail.
std::string emptyReport();

// The markup that selecting the whole report in the pane selects: the rows
// between the table opening and "</table>" (for a report without a table, the
// body's content up to the tail).
std::string_view reportRows(std::string_view report);

}  // namespace tallymere::report
