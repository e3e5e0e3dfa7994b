#pragma once
// Mid-ranks and the exact permutation distributions of the rank tests, ties
// included. Ranks are kept doubled (2 × mid-rank), so every score is a whole
// number and the distributions are counted exactly over whole sums.

#include <atomic>
#include <cstdint>
#include <exception>
#include <stop_token>
#include <vector>

namespace tallymere {

// Doubled mid-ranks of values: the smallest value gets 2, tied values share
// the sum of their places over their number (times 2), a whole number.
std::vector<long long> doubledMidRanks(const std::vector<long double>& values);

// Σ (t³ − t) over the groups of tied values: the ties term of the variances.
long double tiesSum(const std::vector<long double>& values);

// Two-sided exact p of the signed-rank statistic: the scores are the doubled
// mid-ranks of |d|, the observed sum is the doubled T+ (the scores of the
// positive differences). Under the null hypothesis every sign is + or − with
// probability ½, independently; p = P(|S − E S| ≥ |s − E S|), which, the
// distribution being symmetric, is twice the smaller tail, at most 1.
// Counted exactly for up to 62 scores.
long double signedRankExactP(const std::vector<long long>& scores, long long observed);

// Two-sided exact p of the rank-sum statistic: the scores are the doubled
// mid-ranks of both samples together, the observed sum is the doubled rank
// sum of the first sample of size n1. Under the null hypothesis every choice
// of n1 scores for the first sample is equally likely;
// p = P(|S − E S| ≥ |s − E S|) (the distribution need not be symmetric with
// ties). Counted exactly for up to 60 scores.
long double rankSumExactP(const std::vector<long long>& scores, int n1, long long observed);

// Null distributions without ties, as counts: of the signed-rank T+ of n
// differences (index t = 0 … n(n+1)/2), and of the Mann–Whitney U of a
// sample of n1 among n1 + n2 (index u = 0 … n1·n2). Counted exactly for
// n ≤ 62 and n1 + n2 ≤ 60.
std::vector<std::uint64_t> signedRankCounts(int n);
std::vector<std::uint64_t> rankSumCounts(int n1, int n2);

// The largest t with P(X ≤ t) ≤ alpha/2 for a distribution given as
// counts, alpha two-sided in thousandths (50 for 0.05); −1 when there is
// none. The lower critical value of a table; the upper is max − t.
int lowerCriticalValue(const std::vector<std::uint64_t>& counts, int alphaPerMille);

// Kruskal–Wallis H with the ties correction, from the doubled mid-ranks
// (scores) and each group's size, the groups one after another in scores.
long double kruskalWallisH(const std::vector<long long>& scores, const std::vector<int>& sizes);

// Exact p of H for three groups, by enumerating every assignment of the
// scores to groups of the given sizes: P(H' ≥ H).
long double kruskalWallisExactP(const std::vector<long long>& scores, const std::vector<int>& sizes);

// Random assignments drawn by the simulated p of H, and the seed that makes
// them the same on every run.
inline constexpr long long kRankSimulations = 1'000'000;
inline constexpr std::uint64_t kRankSimulationSeed = 20251216;

// The Monte Carlo p of H: the share of random assignments (shuffles from a
// 64-bit Mersenne Twister with the seed) whose H is at least the observed
// one, counting the observed assignment once: (1 + hits) / (1 + draws). Its
// standard error is √(p(1 − p)/draws).
struct RankSimulatedP {
    long double p = 1;
    long double standardError = 0;
};
// How a window follows and ends a simulation that runs on another thread:
// asked to stop (stop, checked every few thousand draws), it throws
// RankStopped; `done`, when given, counts the draws made so far.
struct RankRunControl {
    std::stop_token stop;
    std::atomic<long long>* done = nullptr;
};
RankSimulatedP kruskalWallisSimulatedP(const std::vector<long long>& scores, const std::vector<int>& sizes,
                                       long long draws = kRankSimulations, std::uint64_t seed = kRankSimulationSeed,
                                       const RankRunControl& control = {});

// A simulation stopped on request: no result.
struct RankStopped : std::exception {
    const char* what() const noexcept override { return "stopped"; }
};

}  // namespace tallymere
