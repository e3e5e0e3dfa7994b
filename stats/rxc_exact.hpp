#pragma once
// The exact test of an r × c table of counts (Fisher–Freeman–Halton): the sum
// of the probabilities of all tables with the observed margins that are no
// more probable than the observed one. The tables are summed by a network
// over the columns (nodes: the row totals still to fill, merged when equal
// as a multiset), with whole subtrees added or dropped at once by bounds on
// the probability they can reach. A table of two rows is summed instead by
// pairing the fills of two halves of its columns. When that would take too
// long, a Monte Carlo p from random tables with the observed margins takes
// its place.

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <vector>

namespace tallymere {

// An r × c table of whole, non-negative counts, row by row.
using CountTable = std::vector<std::vector<long long>>;

// The exact p within the time allowed; nothing when the computation would
// take longer (or need too much memory). Rows and columns with a zero total
// take no part. Unrounded.
std::optional<long double> rxcExactP(const CountTable& table, std::chrono::milliseconds budget,
                                     std::stop_token stop = {});

// Random tables drawn by the Monte Carlo p, and the seed that makes the
// draws (and so the p) the same on every run.
inline constexpr long long kRxcSimulatedTables = 1'000'000;
inline constexpr std::uint64_t kRxcSimulationSeed = 20251216;

// The Monte Carlo p: the share of random tables with the observed margins
// (drawn cell by cell from their conditional hypergeometric distributions,
// Patefield's method, from a 64-bit Mersenne Twister with the given seed)
// that are no more probable than the observed table, counting the observed
// table itself once: (1 + hits) / (1 + tables). Its standard error is
// √(p(1 − p)/tables).
struct SimulatedP {
    long double p = 1;
    long double standardError = 0;
};
// Asked to stop (stop), it throws RxcStopped.
SimulatedP rxcSimulatedP(const CountTable& table, long long tables = kRxcSimulatedTables,
                         std::uint64_t seed = kRxcSimulationSeed, std::stop_token stop = {});

// The time the exact p may take before the simulated p replaces it.
inline constexpr std::chrono::milliseconds kRxcExactBudget{2000};

// The exact p, or the simulated one when the exact p would take longer than
// the budget.
struct RxcExact {
    long double p = 1;
    bool simulated = false;
    long double standardError = 0;  // simulated only
};
// Asked to stop (stop, checked every few thousand steps), it throws
// RxcStopped, so that a window can drop a computation nobody waits for.
RxcExact rxcExactOrSimulated(const CountTable& table, std::chrono::milliseconds budget = kRxcExactBudget,
                             std::stop_token stop = {});

// A computation of the exact or simulated p stopped on request: no result.
struct RxcStopped : std::exception {
    const char* what() const noexcept override { return "stopped"; }
};

}  // namespace tallymere
