// The number parser, the general number format and the rounding: any text
// either reads as a number or is refused with a ConversionError; a number's
// general format reads back as a number with the same format; the quoted
// form of any text holds no control character and stays short.

#include <cmath>
#include <string>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "fuzz_support.hpp"
#include "stats/kernels.hpp"

using namespace tallymere;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);

    long double value = 0;
    const bool reads = readsAsNumber(text, &value);
    try {
        const long double parsed = parseNumber(text);
        FUZZ_CHECK(reads);
        FUZZ_CHECK(parsed == value || (std::isnan(parsed) && std::isnan(value)));
    } catch (const ConversionError& e) {
        FUZZ_CHECK(!reads);
        FUZZ_CHECK(e.text() == text);
    }
    if (reads) {
        FUZZ_CHECK(std::isfinite(value));
        const std::string formatted = formatNumber(value);
        // Away from the ends of the extended range, where 15 digits can round
        // past the largest or below the smallest normal number.
        if (value == 0 || (std::fabs(value) > 1e-4900L && std::fabs(value) < 1e4900L)) {
            long double back = 0;
            FUZZ_CHECK(readsAsNumber(formatted, &back));
            FUZZ_CHECK(formatNumber(back) == formatted);
        }
        for (int decimals = 0; decimals <= 10; ++decimals) {
            const long double rounded = RoundFloat(decimals, value);
            FUZZ_CHECK(std::isfinite(rounded) || std::fabs(value) > 1e4900L);
        }
    }

    try {
        const int whole = parseInteger(text);
        FUZZ_CHECK(parseInteger(std::to_string(whole)) == whole);
    } catch (const ConversionError&) {}

    const std::string quoted = quoteInput(text);
    FUZZ_CHECK(quoted.size() <= 6 * kQuotedChars + 12);
    for (char ch : quoted) FUZZ_CHECK(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F);
    return 0;
}
