#pragma once
// Bridges the report markup and Qt's rich-text viewer: the markup as the
// viewer needs it to show the report as built, and, for every character the
// report shows, where it came from in the markup (so that a selection in the
// viewer can be copied as the markup of exactly that range).

#include <QString>
#include <string_view>
#include <vector>

namespace tallymere::ui {

// One shown character of the report and the markup that produced it.
struct MarkupChar {
    char16_t ch = 0;  // UTF-16 unit; "<br>" shows as U+2028, "&nbsp;" as U+00A0
    int begin = 0;  // byte offsets into the report markup
    int end = 0;
    int row = -1;  // index into MarkupScan::rows, or -1 outside a row
};

// A table row: offset of its "<tr>" and the offset after its "</tr>".
struct MarkupRow {
    int begin = 0;
    int end = 0;
};

struct MarkupScan {
    std::vector<MarkupChar> chars;
    std::vector<MarkupRow> rows;
};

// The shown characters of a report's body, in order.
MarkupScan scanReportMarkup(std::string_view report);

// The report as Qt's viewer must receive it to show what a browser shows: a
// bare "<" in text ("p<0.01") escaped, and the grey collapsed cell borders of
// the report's table style written on the table and its cells, since the
// viewer ignores class selectors.
QString viewerHtml(std::string_view report);

}  // namespace tallymere::ui
