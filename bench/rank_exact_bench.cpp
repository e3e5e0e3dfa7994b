// The exact p of the rank tests at their largest exact sizes, with ties: the
// signed-rank p of 50 non-zero differences and the rank-sum p of 25 and 25
// values. Each should stay well under 0.1 s.

#include <benchmark/benchmark.h>

#include <vector>

#include "stats/rank_exact.hpp"

namespace {

// Values with many ties: (i · 7) mod 13 for i = 1 … count.
std::vector<long double> tiedValues(int count, int shift) {
    std::vector<long double> values;
    for (int i = 1; i <= count; ++i) values.push_back(static_cast<long double>((i * 7 + shift) % 13));
    return values;
}

void BM_SignedRankExact50(benchmark::State& state) {
    std::vector<long double> magnitudes = tiedValues(50, 3);
    for (long double& m : magnitudes) m += 1;  // no zero differences
    const std::vector<long long> scores = tallymere::doubledMidRanks(magnitudes);
    long long plus = 0;
    for (std::size_t i = 0; i < scores.size(); i += 3) plus += scores[i];
    for (auto _ : state) benchmark::DoNotOptimize(tallymere::signedRankExactP(scores, plus));
}
BENCHMARK(BM_SignedRankExact50)->Unit(benchmark::kMillisecond);

void BM_RankSumExact25x25(benchmark::State& state) {
    std::vector<long double> all = tiedValues(25, 0);
    const std::vector<long double> second = tiedValues(25, 5);
    all.insert(all.end(), second.begin(), second.end());
    const std::vector<long long> scores = tallymere::doubledMidRanks(all);
    long long first = 0;
    for (std::size_t i = 0; i < 25; ++i) first += scores[i];
    for (auto _ : state) benchmark::DoNotOptimize(tallymere::rankSumExactP(scores, 25, first));
}
BENCHMARK(BM_RankSumExact25x25)->Unit(benchmark::kMillisecond);

}  // namespace
