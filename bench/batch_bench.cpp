// The batch computation: the command line's stream of 100,000 tables with
// n ≈ 1000, a million Fisher tables on one and on two threads, and a full
// batch window of 100 tables.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "smoke.hpp"
#include "cli/batch_stream.hpp"
#include "stats/batch.hpp"

namespace {

using namespace tallymere;
using tallymere::cli::streamBatch;

// Tables per stream run; a smoke run takes a thousand.
const std::size_t kStreamTables = bench::sized<std::size_t>(100000, 1000);
const std::size_t kLongStreamTables = bench::sized<std::size_t>(1000000, 1000);

// Lines "a<TAB>b<TAB>c<TAB>d" of random tables with n between 990 and 1010.
std::string randomTableLines(std::size_t count) {
    std::mt19937_64 rng(20261216);
    std::uniform_int_distribution<long long> cell(0, 500), jitter(-10, 10);
    std::string text;
    for (std::size_t made = 0; made < count;) {
        const long long a = cell(rng), b = cell(rng), c = cell(rng);
        const long long d = 1000 + jitter(rng) - a - b - c;
        if (d < 0) continue;
        text +=
            std::to_string(a) + '\t' + std::to_string(b) + '\t' + std::to_string(c) + '\t' + std::to_string(d) + '\n';
        ++made;
    }
    return text;
}

// Discards what is written, so only the computation and formatting count.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int ch) override { return ch; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_StreamBatch100kTablesN1000(benchmark::State& state) {
    const auto rule = static_cast<BatchRule>(state.range(0));
    const std::string lines = randomTableLines(kStreamTables);
    NullBuffer sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        std::istringstream in(lines);
        streamBatch(rule, in, out, {});
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kStreamTables));
}
BENCHMARK(BM_StreamBatch100kTablesN1000)
    ->ArgName("rule")
    ->Arg(static_cast<int>(BatchRule::Fisher))
    ->Arg(static_cast<int>(BatchRule::ChiSquare))
    ->Unit(benchmark::kMillisecond);

// A million tables under Fisher's test with --jobs 1 and 2; on two free cores
// the two-job run should take at most 1/1.7 of the one-job time. Wall time,
// since the work is done by other threads than the one measured.
void BM_StreamBatchMillionFisherTables(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    const std::string lines = randomTableLines(kLongStreamTables);
    NullBuffer sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        std::istringstream in(lines);
        streamBatch(BatchRule::Fisher, in, out, {}, jobs);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLongStreamTables));
}
BENCHMARK(BM_StreamBatchMillionFisherTables)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_BatchWindowHundredTables(benchmark::State& state) {
    const auto rule = static_cast<BatchRule>(state.range(0));
    TextGrid input = batchInputGrid();
    std::istringstream lines(randomTableLines(100));
    for (int k = 1; k <= 100; ++k) {
        std::string a, b, c, d;
        lines >> a >> b >> c >> d;
        input.setCell(2, 2 * k - 1, a);
        input.setCell(3, 2 * k - 1, b);
        input.setCell(2, 2 * k, c);
        input.setCell(3, 2 * k, d);
    }
    TextGrid result = batchResultGrid();
    for (auto _ : state) benchmark::DoNotOptimize(runBatch(rule, input, result, {}));
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_BatchWindowHundredTables)
    ->ArgName("rule")
    ->Arg(static_cast<int>(BatchRule::ChiSquare))
    ->Arg(static_cast<int>(BatchRule::Fisher))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
