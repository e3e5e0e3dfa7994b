// Fisher's exact test on random tables with n ≈ 1000.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "stats/kernels.hpp"

namespace {

struct Table {
    long long a, b, c, d;
};

std::vector<Table> randomTables(std::size_t count) {
    std::mt19937_64 rng(20261216);
    std::uniform_int_distribution<long long> cell(0, 500);
    std::vector<Table> tables;
    while (tables.size() < count) {
        Table t{cell(rng), cell(rng), cell(rng), 0};
        const long long rest = 1000 - t.a - t.b - t.c;
        if (rest < 0) continue;
        t.d = rest;
        tables.push_back(t);
    }
    return tables;
}

void BM_FisherRandomN1000(benchmark::State& state) {
    const std::vector<Table> tables = randomTables(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        const Table& t = tables[i++ & 4095];
        benchmark::DoNotOptimize(tallymere::fisher(t.a, t.b, t.c, t.d));
    }
}
BENCHMARK(BM_FisherRandomN1000);

}  // namespace
