/*
 * Walks a report's HTML in two separate passes that share one tag test, so both agree on which "<"
 * is markup and which is text. One pass records, for each UTF-16 unit shown, the bytes it came
 * from and its table row; the other rewrites the markup for the viewer. Offsets refer to the
 * report as passed in, not to the rewritten HTML, whose added attributes and escapes shift
 * everything after them.
 */
#include "ui/report_markup.hpp"

#include <cctype>
#include <string>

namespace tallymere::ui {

namespace {

// A letter, "/" or "!" must follow the "<": "<td" is a tag, while "p<0.01" or a "<" at the very
// end is text. The caller keeps i within s.
bool startsTag(std::string_view s, std::size_t i) {
    if (s[i] != '<' || i + 1 >= s.size()) return false;
    const char next = s[i + 1];
    return std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!';
}

std::string tagName(std::string_view tag) {  // "<td width=..>" -> "td", "</tr>" -> "/tr"
    std::string name;
    for (std::size_t i = 1; i < tag.size(); ++i) {
        const char ch = tag[i];
        if (ch == '>' || std::isspace(static_cast<unsigned char>(ch))) break;
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return name;
}

// Decodes one UTF-8 code point at s[i]; returns its byte length.
int decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    // Bytes past the end read as 0, so a sequence cut short at the end of the report is not read
    // out of bounds.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(k < s.size() ? s[k] : 0); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return cp = b0, 1;
    // For example, C2 B1 gives (2 << 6) | 0x31 = U+00B1.
    if ((b0 >> 5) == 0x6) return cp = ((b0 & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu), 2;
    if ((b0 >> 4) == 0xE) return cp = ((b0 & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu), 3;
    if ((b0 >> 3) == 0x1E)
        return cp = ((b0 & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                    (byte(i + 3) & 0x3Fu),
               4;
    // A stray continuation byte or an impossible lead byte uses up one byte, so the caller's loop
    // still advances.
    return cp = 0xFFFD, 1;
}

// Without a body tag the scan starts at 0, so a bare fragment is read whole; an unclosed body tag
// leaves nothing to scan.
std::size_t bodyStart(std::string_view report) {
    const std::size_t body = report.find("<body");
    if (body == std::string_view::npos) return 0;
    const std::size_t close = report.find('>', body);
    return close == std::string_view::npos ? report.size() : close + 1;
}

}  // namespace

MarkupScan scanReportMarkup(std::string_view report) {
    MarkupScan scan;
    int row = -1;
    auto add = [&](char32_t cp, std::size_t begin, std::size_t end) {
        const int b = static_cast<int>(begin), e = static_cast<int>(end);
        // Both halves of a surrogate pair carry the same byte range, so selecting either yields
        // the whole character. U+1D465 becomes D835 DC65.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            scan.chars.push_back({static_cast<char16_t>(0xD800 + (cp >> 10)), b, e, row});
            scan.chars.push_back({static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), b, e, row});
        } else {
            scan.chars.push_back({static_cast<char16_t>(cp), b, e, row});
        }
    };
    std::size_t end = report.find("</body>");
    if (end == std::string_view::npos) end = report.size();
    for (std::size_t i = bodyStart(report); i < end;) {
        if (startsTag(report, i)) {
            std::size_t close = report.find('>', i);
            close = close == std::string_view::npos ? end : close + 1;
            const std::string name = tagName(report.substr(i, close - i));
            if (name == "tr") {
                // The row's end is provisional, just after its opening tag, until the closing tag
                // sets it.
                scan.rows.push_back({static_cast<int>(i), static_cast<int>(close)});
                row = static_cast<int>(scan.rows.size()) - 1;
            } else if (name == "/tr" && row >= 0) {
                scan.rows[static_cast<std::size_t>(row)].end = static_cast<int>(close);
                row = -1;
            } else if (name == "br") {
                add(0x2028, i, close);
            }
            // Other tags add no character; their bytes are copied only when a range spans them.
            i = close;
        } else if (report[i] == '&') {
            const std::size_t semi = report.find(';', i);
            // The length limit keeps a bare "&" from pairing with a semicolon far on in the text.
            const std::string_view entity =
                semi == std::string_view::npos || semi - i > 8 ? std::string_view() : report.substr(i, semi - i + 1);
            char32_t cp = 0;
            if (entity == "&nbsp;")
                cp = 0xA0;
            else if (entity == "&lt;")
                cp = '<';
            else if (entity == "&gt;")
                cp = '>';
            else if (entity == "&amp;")
                cp = '&';
            else if (entity == "&quot;")
                cp = '"';
            if (cp) {
                add(cp, i, semi + 1);
                i = semi + 1;
            } else {
                // An unrecognised entity is shown as typed: the "&" alone here, its remaining
                // letters by later turns of the loop.
                add('&', i, i + 1);
                ++i;
            }
        } else {
            char32_t cp = 0;
            const int len = decodeUtf8(report, i, cp);
            add(cp, i, i + static_cast<std::size_t>(len));
            i += static_cast<std::size_t>(len);
        }
    }
    return scan;
}

QString viewerHtml(std::string_view report) {
    static constexpr std::string_view kBorder = "border:1px solid #C0C0C0;";
    std::string out;
    out.reserve(report.size() + 512);
    for (std::size_t i = 0; i < report.size();) {
        if (report[i] != '<') {
            out += report[i++];
            continue;
        }
        if (!startsTag(report, i)) {  // a "<" that is text, as in "p<0.01"
            out += "&lt;";
            ++i;
            continue;
        }
        std::size_t close = report.find('>', i);
        close = close == std::string_view::npos ? report.size() : close + 1;
        std::string tag(report.substr(i, close - i));
        const std::string name = tagName(tag);
        if (name == "table" && tag.find("table_style") != std::string::npos) {
            tag.insert(tag.size() - 1,
                       " width=\"315\" border=\"1\" style=\"border-collapse:collapse;"
                       "border-color:#C0C0C0;border-style:solid;\"");
        } else if (name == "td") {
            // The name is exactly "td", so offset 3 falls right after it, ahead of any attributes
            // the cell already has.
            tag.insert(3, " align=\"center\" style=\"" + std::string(kBorder) + "\"");
        }
        out += tag;
        i = close;
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace tallymere::ui
