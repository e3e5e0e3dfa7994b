// The report's text copy: any markup, a report or a fragment of one, turns
// into text without a crash.

#include "fuzz_support.hpp"
#include "report/htmlcopy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text = tallymere::fuzz::asText(data, size);
    const std::string fragment = tallymere::report::htmlcopyText(text);
    const std::string whole = tallymere::report::reportText(text);
    FUZZ_CHECK(fragment.size() <= 4 * text.size() + 16);
    FUZZ_CHECK(whole.size() <= 4 * text.size() + 16);
    return 0;
}
