#pragma once
// Smoke runs: the test suite runs every benchmark with TALLYMERE_BENCH_SMOKE
// set, on tiny sizes and without judging any time or memory target, so that
// a benchmark that can no longer run to its end fails the tests.

#include <cstdlib>

namespace tallymere::bench {

inline bool smokeRun() {
    const char* value = std::getenv("TALLYMERE_BENCH_SMOKE");
    return value && *value && *value != '0';
}

// The full size, or the tiny one in a smoke run.
template <class T>
T sized(T full, T smoke) {
    return smokeRun() ? smoke : full;
}

}  // namespace tallymere::bench
