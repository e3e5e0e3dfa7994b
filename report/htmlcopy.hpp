#pragma once

#include <string>
#include <string_view>

namespace tallymere::report {

// The pane's text copy: turns report markup (a selected fragment) into
// tab-separated text. Label/value rows become label TAB value CR LF, title
// rows TAB title CR LF, "&nbsp; " and "<br> " become full-width commas.
std::string htmlcopyText(std::string_view fragment);

// The text of the whole report as "全部复制文本" copies it.
std::string reportText(std::string_view report);

}  // namespace tallymere::report
