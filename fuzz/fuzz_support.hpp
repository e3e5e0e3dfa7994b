#pragma once
// What the fuzz targets share: the input as text, and a check that stops the
// run (a crash libFuzzer records) when a property does not hold.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tallymere::fuzz {

inline std::string_view asText(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the run with the property that failed.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

}  // namespace tallymere::fuzz
