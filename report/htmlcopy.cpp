/*
 * Turns report markup into tab-separated plain text by a fixed series of literal substring
 * replacements on one string. Each pass works on what the earlier ones left, so a tag is matched
 * only in the exact spelling given here. The text of a whole report goes through the same series,
 * once reportRows has supplied its rows.
 */
#include "report/htmlcopy.hpp"

#include "report/document.hpp"

namespace tallymere::report {

namespace {
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(s, pos, hit - pos).append(to);
    // Since from is not empty, a hit leaves pos at 1 or more; 0 means nothing matched and s stays
    // untouched.
    if (pos == 0) return;
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}
}  // namespace

std::string htmlcopyText(std::string_view fragment) {
    std::string s(fragment);
    // The order matters: "&nbsp; " before "&nbsp;", "<br> " before "<br>".
    replaceAll(s, "&nbsp; ", "，");
    replaceAll(s, "<br> ", "，");
    replaceAll(s, "<table cellpadding=\"4\" cellspacing=\"0\" class=\"table_style\">", "");
    replaceAll(s, "</table>", "");
    replaceAll(s, "</td></tr>", "\r\n");
    replaceAll(s, "&nbsp;", "");
    replaceAll(s, "&lt;", "<");
    replaceAll(s, "<br>", "");
    replaceAll(s, "<tr><td>", "");
    replaceAll(s, "<tr><td width=\"105\">", "");
    replaceAll(s, "<tr><td width=\"150\">", "");
    replaceAll(s, "</td><td>", "\t");
    replaceAll(s, "</td><td width=\"105\">", "\t");
    replaceAll(s, "</td><td width=\"150\">", "\t");
    // A row opening with a spanning cell starts with a TAB, where a plain opening cell leaves
    // nothing.
    for (int n = 2; n <= 26; ++n) replaceAll(s, "<tr><td colspan=\"" + std::to_string(n) + "\">", "\t");
    for (int n = 2; n <= 26; ++n) replaceAll(s, "</td><td colspan=\"" + std::to_string(n) + "\">", "\t");
    // A subscript reads as in plain-text formulas: d<sub>z</sub> becomes d_z.
    replaceAll(s, "<sub>", "_");
    for (std::string_view tag :
         {"<font color=\"blue\">", "<font color=\"red\">", "</font>", "<b>", "</b>", "<sup>", "</sup>", "</sub>"})
        replaceAll(s, tag, "");
    return s;
}

std::string reportText(std::string_view report) { return htmlcopyText(reportRows(report)); }

}  // namespace tallymere::report
