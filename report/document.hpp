#pragma once
// The report document: one small HTML text made of a fixed head, one table of
// rows, and a fixed tail. Every procedure builds its report from these pieces.

#include <optional>
#include <string>
#include <string_view>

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
inline constexpr std::string_view kBlue = "<font color=\"blue\">";
inline constexpr std::string_view kRed = "<font color=\"red\">";
inline constexpr std::string_view kFontEnd = "</font>";

// "<tr><td width="150">" label "</td><td width="150">" value "</td></tr>"
std::string labelRow(std::string_view label, std::string_view value);
// "<tr><td colspan="2">" title "</td></tr>"
std::string titleRow(std::string_view title);

// p-range of a computed chi-square p-value, as a report fragment:
// "p>0.05", "0.01&lt;p<0.05", "p<0.01"; none when p is exactly 0.05 or 0.01.
std::optional<std::string> pRangeHtml(long double p);
// The same words as plain text ("0.01<p<0.05"), for grids.
std::optional<std::string> pRangePlain(long double p);
// The "p值范围" label row for p, or nothing when p is exactly 0.05 or 0.01.
std::string pRangeRow(long double p);

// The rows of a chi-square test: "自由度", "卡方", "p(双侧)" and the range row.
std::string chiSquareRows(int df, long double chi, long double p);

// A report under construction: starts with the head; finish() appends the tail.
class ReportBuilder {
public:
    ReportBuilder() : text_(kHead) {}
    ReportBuilder& operator<<(std::string_view piece) {
        text_ += piece;
        return *this;
    }
    std::string finish() && {
        text_ += kTail;
        return std::move(text_);
    }

private:
    std::string text_;
};

// The markup that selecting the whole report in the pane selects: the rows
// between the table opening and "</table>" (for a report without a table, the
// body's content up to the tail).
std::string_view reportRows(std::string_view report);

}  // namespace tallymere::report
