// The decimal conversions of every shown value: formatNumber(RoundFloat(…))
// as the program does it now (integers) against the conversion through the
// library's long double text that it replaced. First compares the two on
// 10^7 values of every kind (a thousand in a smoke run) and exits 1 on any
// difference, then times both on the values a report shows (statistics and
// p-values rounded to 3 and 4 places).
//
//   build/bin/decimal_bench [--values N] [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "base/numbers.hpp"
#include "decimal_reference.hpp"
#include "smoke.hpp"
#include "stats/kernels.hpp"

namespace {

using namespace tallymere;

bool same(long double a, long double b) {
    return (a == b && std::signbit(a) == std::signbit(b)) || (std::isnan(a) && std::isnan(b));
}

// Every value through formatNumber, RoundFloat at one decimal setting from
// -1 to 12 in turn, and the text of that rounded value.
std::size_t differences(std::size_t count) {
    std::size_t found = 0, checked = 0;
    for (unsigned seed = 1; checked < count; ++seed) {
        const std::size_t chunk = std::min<std::size_t>(1000000, count - checked);
        const std::vector<long double> values = reference::conversionSample(chunk, seed);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const long double x = values[i];
            const int decimals = static_cast<int>((checked + i) % 14) - 1;
            const long double mine = RoundFloat(decimals, x), theirs = reference::RoundFloat(decimals, x);
            if (formatNumber(x) != reference::formatNumber(x) || !same(mine, theirs) ||
                formatNumber(mine) != reference::formatNumber(theirs)) {
                if (++found <= 10)
                    std::fprintf(stderr, "differs: %s at %d decimals\n", reference::formatNumber(x).c_str(), decimals);
            }
        }
        checked += values.size();
    }
    return found;
}

// Statistics and p-values as a batch run shows them.
std::vector<long double> shownValues() {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<long double> unit(0, 1);
    std::vector<long double> v;
    for (int i = 0; i < 4096; ++i) v.push_back(i % 2 ? unit(rng) : unit(rng) * std::pow(10.0L, i % 5));
    return v;
}

template <class Round, class Format>
void shown(benchmark::State& state, Round round, Format format) {
    const std::vector<long double> values = shownValues();
    std::size_t i = 0;
    for (auto _ : state) {
        const long double x = values[i++ & 4095];
        benchmark::DoNotOptimize(format(round(i & 1 ? 3 : 4, x)));
    }
}

void BM_ShownValueReference(benchmark::State& state) {
    shown(state, reference::RoundFloat, [](long double x) { return reference::formatNumber(x); });
}
BENCHMARK(BM_ShownValueReference);

void BM_ShownValue(benchmark::State& state) {
    shown(state, RoundFloat, [](long double x) { return formatNumber(x); });
}
BENCHMARK(BM_ShownValue);

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = tallymere::bench::sized<std::size_t>(10000000, 1000);
    if (argc > 2 && std::strcmp(argv[1], "--values") == 0) {
        count = std::strtoull(argv[2], nullptr, 10);
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    const std::size_t found = differences(count);
    std::printf("%zu values compared with the text conversion: %zu differ\n", count, found);
    if (found) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
