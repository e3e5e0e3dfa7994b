// The batch command's line reader and its three rules: any input ends
// either with a result line per table or with one of the program's own
// errors, never with a crash or undefined behaviour. The first byte chooses
// the decimal settings.

#include <sstream>
#include <string>

#include "base/errors.hpp"
#include "fuzz_support.hpp"
#include "cli/batch_stream.hpp"

using namespace tallymere;
using namespace tallymere::cli;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0) return 0;
    const DecimalSettings dec{data[0] % 11, (data[0] / 11) % 11, 2};
    const std::string text(fuzz::asText(data + 1, size - 1));
    for (BatchRule rule : {BatchRule::ChiSquare, BatchRule::McNemar, BatchRule::Fisher}) {
        std::istringstream in(text);
        std::ostringstream out;
        try {
            streamBatch(rule, in, out, dec);
        } catch (const Error& e) {
            // A message quotes a line shortly, whatever its length.
            FUZZ_CHECK(std::string(e.what()).size() < 1000);
        }
        FUZZ_CHECK(out.str().starts_with(batchHeaderLine(rule) + "\n"));
    }
    return 0;
}
