// Fisher's exact test on random tables with n ≈ 1000: the program's kernel,
// htslib's kt_fisher_exact (the routine bioinformatics tools run on millions
// of tables) as the peer to beat, and the floor: one pass in double over the
// same tables with no tie rule and no care for underflow, the least work
// any kernel of this kind does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include <htslib/kfunc.h>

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

template <class Kernel>
void run(benchmark::State& state, Kernel kernel) {
    const std::vector<Table> tables = randomTables(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        const Table& t = tables[i++ & 4095];
        benchmark::DoNotOptimize(kernel(t));
    }
}

void BM_FisherRandomN1000(benchmark::State& state) {
    run(state, [](const Table& t) { return tallymere::fisher(t.a, t.b, t.c, t.d); });
}
BENCHMARK(BM_FisherRandomN1000);

// The quick pass alone, as the batch rules run it before they need fisher().
// "left" counts the share of tables the estimate leaves to fisher().
void BM_FisherEstimateRandomN1000(benchmark::State& state) {
    run(state, [](const Table& t) { return tallymere::fisherEstimate(t.a, t.b, t.c, t.d); });
    const std::vector<Table> tables = randomTables(4096);
    const auto left = std::count_if(tables.begin(), tables.end(),
                                    [](const Table& t) { return !tallymere::fisherEstimate(t.a, t.b, t.c, t.d); });
    state.counters["left"] = static_cast<double>(left) / static_cast<double>(tables.size());
}
BENCHMARK(BM_FisherEstimateRandomN1000);

void BM_HtslibFisherRandomN1000(benchmark::State& state) {
    run(state, [](const Table& t) {
        double left = 0, right = 0, two = 0;
        kt_fisher_exact(static_cast<int>(t.a), static_cast<int>(t.b), static_cast<int>(t.c), static_cast<int>(t.d),
                        &left, &right, &two);
        return two;
    });
}
BENCHMARK(BM_HtslibFisherRandomN1000);

// The floor: weights relative to the mode in double, out to the observed
// table, then each side until the weights fall below 1e-24 of it, summing
// the tables no more probable than the observed one.
double onePassFloor(const Table& t) {
    const long long n = t.a + t.b + t.c + t.d, r1 = t.a + t.b, c1 = t.a + t.c, shift = n - r1 - c1;
    const long long lo = std::max(0LL, r1 + c1 - n), hi = std::min(r1, c1);
    const long long mode = std::clamp((r1 + 1) * (c1 + 1) / (n + 2), lo, hi);
    auto up = [&](long long i) {
        return static_cast<double>((r1 - i) * (c1 - i)) / static_cast<double>((i + 1) * (shift + i + 1));
    };
    auto down = [&](long long i) {
        return static_cast<double>(i * (shift + i)) / static_cast<double>((r1 - i + 1) * (c1 - i + 1));
    };
    auto ratio = [&](long long i, long long step) { return step > 0 ? up(i) : down(i); };
    const long long toward = t.a >= mode ? 1 : -1;
    double w = 1, total = 1;
    for (long long i = mode; i != t.a; i += toward) total += w *= ratio(i, toward);
    const double observed = w, cut = observed * 1e-24;
    double sum = observed;
    auto side = [&](long long from, long long step, double weight) {
        for (long long i = from; i != (step > 0 ? hi : lo) && weight >= cut; i += step) {
            weight *= ratio(i, step);
            total += weight;
            if (weight <= observed) sum += weight;
        }
    };
    side(t.a, toward, observed);
    side(mode, -toward, 1);
    return sum / total;
}

void BM_OnePassFloorRandomN1000(benchmark::State& state) { run(state, onePassFloor); }
BENCHMARK(BM_OnePassFloorRandomN1000);

}  // namespace
