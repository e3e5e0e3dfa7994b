// The exact p of r × c tables (the network over the columns, and for two
// rows the pairing of the two halves' fills) and the Monte Carlo p with 10^6
// random tables. bench/rxc_exact_r.R times R's fisher.test on the same
// tables for comparison. The benchmark gives the exact p all the time it
// needs; the window and the command line give the simulated p instead when
// the exact one takes longer than 2 s.

#include <benchmark/benchmark.h>

#include <chrono>

#include "stats/rxc_exact.hpp"

namespace {

using tallymere::CountTable;

const CountTable k3x4n200{{21, 15, 27, 11}, {23, 17, 10, 20}, {7, 27, 6, 16}};
const CountTable k5x5n100{{4, 4, 5, 4, 2}, {1, 7, 3, 4, 1}, {9, 5, 8, 8, 2}, {0, 3, 3, 3, 7}, {2, 2, 8, 2, 3}};
const CountTable k2x10n500{{43, 29, 16, 14, 54, 28, 32, 15, 9, 32}, {20, 11, 22, 26, 36, 6, 32, 9, 37, 29}};
const CountTable k10x10n1000{{12, 7, 11, 15, 16, 19, 5, 9, 6, 15}, {13, 14, 4, 19, 11, 8, 6, 8, 8, 8},
                             {14, 15, 7, 6, 7, 13, 9, 12, 6, 8},   {10, 3, 5, 7, 9, 8, 7, 8, 12, 7},
                             {5, 6, 14, 7, 15, 11, 8, 12, 15, 5},  {12, 13, 6, 5, 13, 5, 11, 8, 14, 9},
                             {7, 4, 10, 8, 31, 10, 7, 7, 6, 7},    {3, 15, 19, 6, 12, 10, 13, 5, 9, 26},
                             {9, 16, 8, 15, 13, 9, 17, 11, 8, 17}, {7, 7, 13, 14, 5, 7, 5, 13, 7, 3}};

void exact(benchmark::State& state, const CountTable& table) {
    for (auto _ : state) {
        const auto p = tallymere::rxcExactP(table, std::chrono::hours(1));
        if (!p) state.SkipWithError("over the memory bound");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK_CAPTURE(exact, 3x4_n200, k3x4n200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(exact, 5x5_n100, k5x5n100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(exact, 2x10_n500, k2x10n500)->Unit(benchmark::kMillisecond);

void BM_Simulated10x10n1000(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tallymere::rxcSimulatedP(k10x10n1000));
}
BENCHMARK(BM_Simulated10x10n1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
