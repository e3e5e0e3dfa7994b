/*
 * Builds report markup by plain string concatenation: the row functions hand their cell pieces to
 * one local helper that adds the row's opening and closing, and the p-value functions choose the
 * wording that goes into such rows. Text is inserted as it comes, except that the two sample-name
 * rows pass their names through nameMarkup. The p range and the p text are separate decisions, and
 * chiSquareRows joins them by feeding the unrounded p to the first and the kept p to the second.
 * The last function goes the other way and cuts the rows back out of a finished report.
 */
#include "report/document.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "base/numbers.hpp"

namespace tallymere::report {

namespace {

// "<tr>", the cells, and "</td></tr>" closing the last one.
std::string row(std::initializer_list<std::string_view> cells) {
    std::string out(kRow);
    // Pieces are joined without separators, so callers put kCellEnd between cells but not after
    // the last one, which kRowEnd closes.
    for (std::string_view piece : cells) out.append(piece);
    out.append(kRowEnd);
    return out;
}

}  // namespace

std::string labelRow(std::string_view label, std::string_view value) {
    return row({kCell150, label, kCellEnd, kCell150, value});
}

std::string titleRow(std::string_view title) { return row({kSpan2, title}); }

std::string oneSampleRow(std::string_view label, std::string_view value) {
    return row({kCell105, label, kCellEnd, kCell105, value});
}

std::string sampleRow(std::string_view label, std::string_view v1, std::string_view v2) {
    return row({kCell105, label, kCellEnd, kCell105, v1, kCellEnd, kCell105, v2});
}

std::string sampleSpanRow(std::string_view label, std::string_view value) {
    return row({kCell105, label, kCellEnd, kSpan2, value});
}

std::string wideTitleRow(std::string_view title) { return row({kSpan3, title}); }

std::string sampleNamesRow(std::string_view name1, std::string_view name2) {
    return sampleRow(kBlank, nameMarkup(name1), nameMarkup(name2));
}

std::string unsizedSampleNamesRow(std::string_view name1, std::string_view name2) {
    return row({kCell105, kBlank, kCellEnd, kCell, nameMarkup(name1), kCellEnd, kCell, nameMarkup(name2)});
}

std::string cellsRow(const std::vector<std::string>& cells) {
    std::string out(kRow);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out.append(kCellEnd);
        out.append(kCell105).append(cells[i]);
    }
    out.append(kRowEnd);
    return out;
}

std::string spanRow(std::string_view label, std::string_view value, int span) {
    const std::string open = "<td colspan=\"" + std::to_string(span) + "\">";
    // row() copies the pieces before it returns, so viewing the local string open is fine here.
    return row({kCell105, label, kCellEnd, open, value});
}

std::string spanTitleRow(std::string_view title, int span) {
    const std::string open = "<td colspan=\"" + std::to_string(span) + "\">";
    return row({open, title});
}

std::string nameMarkup(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    // Going byte by byte is sound for UTF-8, since the byte for "<" never occurs inside a
    // multi-byte character.
    for (char ch : name) {
        if (ch == '<') {
            out += "&lt;";
        } else {
            out += ch;
        }
    }
    return out;
}

std::string sideBySide(std::string_view left, std::string_view right) {
    return std::string(left).append(kSeparator).append(right);
}

std::string line(std::string_view text) { return std::string(text).append(kBreak); }

std::string tightLine(std::string_view text) { return std::string(text).append(kTightBreak); }

std::string blue(std::string_view text) { return std::string(kBlue).append(text).append(kFontEnd); }

std::string interval(std::string_view lower, std::string_view upper) {
    return std::string(lower).append("～").append(upper);
}

std::string ratioInterval(std::string_view lower, std::string_view upper) {
    return std::string(lower).append("-").append(upper);
}

namespace {
std::optional<std::string> pRange(long double p, std::string_view between) {
    const auto exactly = [p](long double edge) { return std::fabs(p - edge) <= edge * kPRangeTieTolerance; };
    // The ties must be tested before the comparisons: a p that summation left a hair above 0.05
    // would otherwise be reported as p>0.05. The tolerance scales with the edge, so at 0.05 it is
    // 5e-14.
    if (exactly(0.05L) || exactly(0.01L)) return std::nullopt;
    if (p > 0.05L) return "p>0.05";
    if (p > 0.01L) return std::string(between);
    return "p<0.01";
}
}  // namespace

std::optional<std::string> pRangeHtml(long double p) { return pRange(p, kBetweenRange); }
std::optional<std::string> pRangePlain(long double p) { return pRange(p, "0.01<p<0.05"); }

std::string pRangeRow(long double p) {
    const auto range = pRangeHtml(p);
    // The empty string lets callers append the result unconditionally; on a tie the row just
    // disappears.
    return range ? labelRow("p值范围", *range) : std::string();
}

namespace {
// Half a unit of the last decimal place, 0.5 · 10^-decimals, as pow gives it;
// worked out once for the settings' 0 to 10 places (a batch asks per table).
long double halfLastPlace(int decimals) {
    static const auto kHalves = [] {
        std::array<long double, 11> halves{};
        for (std::size_t d = 0; d < halves.size(); ++d) halves[d] = 0.5L * std::pow(10.0L, -static_cast<int>(d));
        return halves;
    }();
    const auto d = static_cast<std::size_t>(decimals);
    // Places beyond the table are computed on each call.
    return d < kHalves.size() ? kHalves[d] : 0.5L * std::pow(10.0L, -decimals);
}
}  // namespace

std::string pValueText(long double p, int p_dec) {
    const int decimals = std::max(p_dec, 0);
    // With 4 decimals the limit is 0.00005: 0.00007 is passed to formatNumber, while 0.00003
    // becomes "<0.0001", made of "<0.", three zeros and "1".
    if (p >= halfLastPlace(decimals)) return formatNumber(p);
    // Zero decimals needs its own case, because decimals - 1 would turn into a huge count of
    // zeros.
    return decimals == 0 ? "<1" : "<0." + std::string(static_cast<std::size_t>(decimals - 1), '0') + "1";
}

std::string pValueHtml(long double p, int p_dec) {
    std::string text = pValueText(p, p_dec);
    // pValueText puts a "<" only at the front, so checking the first character is enough.
    if (text.starts_with('<')) text.replace(0, 1, "&lt;");
    return text;
}

std::string chiSquareRows(int df, long double chi, long double p, long double pUnrounded, int p_dec) {
    return labelRow("自由度", std::to_string(df)) + labelRow("卡方", formatNumber(chi)) +
           labelRow("p(双侧)", pValueHtml(p, p_dec)) + pRangeRow(pUnrounded);
}

std::string emptyReport() { return ReportBuilder().finish(); }

std::string_view reportRows(std::string_view report) {
    std::size_t begin = report.find(kTableOpen);
    if (begin != std::string_view::npos) {
        begin += kTableOpen.size();
    } else if (const std::size_t body = report.find("<body"); body != std::string_view::npos) {
        // The body tag carries attributes, so its content starts after the next ">"; if the tag is
        // never closed, begin is the report's end and the result is empty.
        const std::size_t close = report.find('>', body);
        begin = close == std::string_view::npos ? report.size() : close + 1;
    } else {
        begin = 0;  // markup without a body: all of it
    }
    // The search starts at begin, so end cannot precede it. An empty report has "</table>" right
    // after its body tag, which makes both positions equal and the result empty.
    std::size_t end = report.find("</table>", begin);
    if (end == std::string_view::npos) end = report.find("</body>", begin);
    if (end == std::string_view::npos) end = report.size();
    // The result is a view into the caller's report and is valid only as long as that text is.
    return report.substr(begin, end - begin);
}

}  // namespace tallymere::report
