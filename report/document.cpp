#include "report/document.hpp"

#include "base/numbers.hpp"

namespace tallymere::report {

std::string labelRow(std::string_view label, std::string_view value) {
    std::string row;
    row.reserve(64 + label.size() + value.size());
    row.append(kRow).append(kCell150).append(label).append(kCellEnd);
    row.append(kCell150).append(value).append(kRowEnd);
    return row;
}

std::string titleRow(std::string_view title) {
    std::string row;
    row.append(kRow).append(kSpan2).append(title).append(kRowEnd);
    return row;
}

namespace {
std::optional<std::string> pRange(long double p, std::string_view between) {
    if (p > 0.05L) return "p>0.05";
    if (p > 0.01L && p < 0.05L) return std::string(between);
    if (p < 0.01L) return "p<0.01";
    return std::nullopt;
}
}  // namespace

std::optional<std::string> pRangeHtml(long double p) { return pRange(p, "0.01&lt;p<0.05"); }
std::optional<std::string> pRangePlain(long double p) { return pRange(p, "0.01<p<0.05"); }

std::string pRangeRow(long double p) {
    const auto range = pRangeHtml(p);
    return range ? labelRow("p值范围", *range) : std::string();
}

std::string chiSquareRows(int df, long double chi, long double p) {
    return labelRow("自由度", std::to_string(df)) + labelRow("卡方", formatNumber(chi)) +
           labelRow("p(双侧)", formatNumber(p)) + pRangeRow(p);
}

std::string_view reportRows(std::string_view report) {
    std::size_t begin = report.find(kTableOpen);
    if (begin != std::string_view::npos) {
        begin += kTableOpen.size();
    } else {
        begin = report.find("<body");
        begin = begin == std::string_view::npos ? 0 : report.find('>', begin);
        begin = begin == std::string_view::npos ? report.size() : begin + 1;
    }
    std::size_t end = report.find("</table>", begin);
    if (end == std::string_view::npos) end = report.find("</body>", begin);
    if (end == std::string_view::npos) end = report.size();
    return report.substr(begin, end - begin);
}

}  // namespace tallymere::report
