/*
 * Computes p-values and critical values of rank tests from the permutation distribution of the
 * scores. Mid-ranks are doubled so that ties still give whole numbers and rank sums can index
 * tables of counts. The signed-rank and rank-sum tests build such a table by dynamic programming
 * and add up the sums at least as far from the mean as the observed one. Kruskal-Wallis compares
 * the spread of the group sums instead, over every allocation or over seeded random ones; its
 * scores must lie group after group, in the order of sizes.
 */
#include "stats/rank_exact.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>

#include "base/errors.hpp"
#include "stats/checked.hpp"

namespace tallymere {

// Sorts indices rather than values, so each rank returns to the place of its value in the input.
// The values 3, 1, 3 give 5, 2, 5, that is ranks 2.5, 1, 2.5. The values must hold no NaN, since
// the sort needs a consistent order.
std::vector<long long> doubledMidRanks(const std::vector<long double>& values) {
    const std::size_t n = values.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<long long> ranks(n);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j + 1 < n && values[order[j + 1]] == values[order[i]]) ++j;
        // Places i+1 … j+1 share their mean; doubled: (i+1) + (j+1).
        const auto doubled = static_cast<long long>(i + j + 2);
        for (std::size_t k = i; k <= j; ++k) ranks[order[k]] = doubled;
        i = j + 1;
    }
    return ranks;
}

// Σ(t³ − t) over the runs of t equal values; a value that occurs once adds 0, and 1, 2, 2, 2 gives
// 24. Only equality matters, so doubled ranks give the same sum as plain ones.
long double tiesSum(const std::vector<long double>& values) {
    std::vector<long double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    long double sum = 0;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        const auto t = static_cast<long double>(j - i);
        sum += t * t * t - t;
        i = j;
    }
    return sum;
}

namespace {

long long total(const std::vector<long long>& scores) { return std::accumulate(scores.begin(), scores.end(), 0LL); }

// Counts of the sums of every subset of the scores (each score in or out).
std::vector<std::uint64_t> subsetSumCounts(const std::vector<long long>& scores) {
    const long long all = total(scores);
    // One entry for each possible sum from 0 to the total, so scores must not be negative. The
    // entries add up to 2^n, which keeps each within 64 bits for n up to 63.
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(all) + 1, 0);
    counts[0] = 1;
    long long reach = 0;
    for (const long long a : scores) {
        reach += a;
        // Runs downward so that counts[s - a] still excludes the current score; upward, a score
        // could be used more than once.
        for (long long s = reach; s >= a; --s)
            counts[static_cast<std::size_t>(s)] += counts[static_cast<std::size_t>(s - a)];
    }
    return counts;
}

// counts[s]: the number of ways to choose k of the scores with sum s.
std::vector<std::uint64_t> fixedSizeSumCounts(const std::vector<long long>& scores, int k) {
    const long long all = total(scores);
    const auto width = static_cast<std::size_t>(all) + 1;
    const auto size = static_cast<std::size_t>(k);
    // f[j][s] counts the ways to choose j of the scores seen so far with sum s.
    std::vector<std::vector<std::uint64_t>> f(size + 1, std::vector<std::uint64_t>(width, 0));
    f[0][0] = 1;
    std::size_t taken = 0;
    long long reach = 0;
    for (const long long a : scores) {
        ++taken;
        reach += a;
        // j runs downward so that row j - 1 still holds the counts without this score, which keeps
        // each score to one use. No more than `taken` scores can have been chosen yet.
        for (std::size_t j = std::min(taken, size); j >= 1; --j)
            for (long long s = reach; s >= a; --s)
                f[j][static_cast<std::size_t>(s)] += f[j - 1][static_cast<std::size_t>(s - a)];
    }
    return f[size];
}

}  // namespace

// Two-sided: counts the sign patterns whose sum lies at least as far from the mean, all/2, as the
// observed one, with both sides doubled to stay whole. The observed sum must be in the units of
// the scores. For scores 2, 4, 6 and observed 0, the sums 0 and 12 qualify, so p = 2/8.
long double signedRankExactP(const std::vector<long long>& scores, long long observed) {
    if (scores.empty()) return 1;
    if (scores.size() > 62) throw CheckError("符号秩检验的精确概率最多计算62个差值。");
    const std::vector<std::uint64_t> counts = subsetSumCounts(scores);
    const long long all = total(scores);
    const long long distance = std::llabs(2 * observed - all);
    long double hits = 0;
    for (std::size_t s = 0; s < counts.size(); ++s)
        if (std::llabs(2 * static_cast<long long>(s) - all) >= distance) hits += static_cast<long double>(counts[s]);
    // Divides by the 2^n sign patterns through the exponent alone, which adds no rounding.
    return std::min(1.0L, std::ldexp(hits, -static_cast<int>(scores.size())));
}

// Two-sided over every choice of n1 scores, with n1 from 0 to N. For scores 2, 4, 6, 8, n1 = 2 and
// observed 6, the distance is |4·6 − 2·20| = 16; the sums 6 and 14 reach it, so p = 2/6.
long double rankSumExactP(const std::vector<long long>& scores, int n1, long long observed) {
    const auto N = static_cast<long long>(scores.size());
    if (N > 60) throw CheckError("秩和检验的精确概率最多计算60个数据。");
    const std::vector<std::uint64_t> counts = fixedSizeSumCounts(scores, n1);
    const long long all = total(scores);
    // |S − n1·all/N| compared in whole numbers, times N.
    const long long distance = std::llabs(N * observed - n1 * all);
    long double hits = 0, ways = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        const auto c = static_cast<long double>(counts[s]);
        ways += c;
        if (std::llabs(N * static_cast<long long>(s) - n1 * all) >= distance) hits += c;
    }
    return std::min(1.0L, hits / ways);
}

// Plain ranks 1 to n without ties, not doubled, so the index is the rank sum itself: n = 3 gives
// 1, 1, 1, 2, 1, 1, 1.
std::vector<std::uint64_t> signedRankCounts(int n) {
    std::vector<long long> ranks(static_cast<std::size_t>(n));
    std::iota(ranks.begin(), ranks.end(), 1LL);
    return subsetSumCounts(ranks);
}

std::vector<std::uint64_t> rankSumCounts(int n1, int n2) {
    std::vector<long long> ranks(static_cast<std::size_t>(n1 + n2));
    std::iota(ranks.begin(), ranks.end(), 1LL);
    std::vector<std::uint64_t> sums = fixedSizeSumCounts(ranks, n1);
    // U = rank sum − n1(n1 + 1)/2.
    const auto offset = static_cast<std::size_t>(n1) * static_cast<std::size_t>(n1 + 1) / 2;
    // Keeps the n1·n2 + 1 possible values of U. For n1 = n2 = 2 the rank sums 3 to 7 become U = 0
    // to 4, with counts 1, 1, 2, 1, 1.
    return {sums.begin() + static_cast<std::ptrdiff_t>(offset),
            sums.begin() + static_cast<std::ptrdiff_t>(offset) + n1 * n2 + 1};
}

int lowerCriticalValue(const std::vector<std::uint64_t>& counts, int alphaPerMille) {
    long double all = 0;
    for (const std::uint64_t c : counts) all += static_cast<long double>(c);
    // cum / all ≤ alpha/2, that is 2000 · cum ≤ alpha‰ · all, exact for
    // counts below 2^52.
    long double cum = 0;
    // Stays -1 when even the smallest statistic is too probable. With alpha 50‰, signed-rank
    // counts for n = 5 give 2000 > 50·32, hence -1; for n = 6, 2000 ≤ 50·64 but 4000 is above it,
    // hence 0.
    int bound = -1;
    for (std::size_t t = 0; t < counts.size(); ++t) {
        cum += static_cast<long double>(counts[t]);
        if (2000 * cum > static_cast<long double>(alphaPerMille) * all) break;
        bound = static_cast<int>(t);
    }
    return bound;
}

namespace {

// Σ S_i² / n_i of doubled rank sums S_i: H grows with it.
long double spread(const std::vector<long long>& sums, const std::vector<int>& sizes) {
    long double q = 0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const auto s = static_cast<long double>(sums[i]);
        q += s * s / static_cast<long double>(sizes[i]);
    }
    return q;
}

// Takes the scores in consecutive blocks, so the sizes must not add up to more than the number of
// scores.
std::vector<long long> groupSums(const std::vector<long long>& scores, const std::vector<int>& sizes) {
    std::vector<long long> sums;
    std::size_t at = 0;
    for (const int size : sizes) {
        long long s = 0;
        for (int i = 0; i < size; ++i) s += scores[at++];
        sums.push_back(s);
    }
    return sums;
}

// A spread at least the observed one, allowing for the rounding of sums of
// fractions: distinct spreads differ by far more.
bool atLeast(long double q, long double observed) { return q >= observed * (1 - 1e-12L); }

}  // namespace

long double kruskalWallisH(const std::vector<long long>& scores, const std::vector<int>& sizes) {
    const auto N = static_cast<long double>(scores.size());
    std::vector<long double> ranks;
    ranks.reserve(scores.size());
    for (const long long a : scores) ranks.push_back(static_cast<long double>(a));
    // Doubled scores: Σ R_i²/n_i = spread / 4.
    const long double h = 12 / (N * (N + 1)) * spread(groupSums(scores, sizes), sizes) / 4 - 3 * (N + 1);
    // Tie correction: 1 without ties, 0 when all scores are equal. Scores 2, 4, 6, 8 in two groups
    // of 2 have spread 116, so h = 0.6·29 − 15 = 2.4 and the correction leaves it unchanged.
    const long double correction = 1 - tiesSum(ranks) / (N * N * N - N);
    return divide(h, correction);
}

// Comparing spreads is enough, because the constants and the tie correction of H are the same for
// every allocation. The work grows with the number of allocations: three groups of 5 already make
// 756756.
long double kruskalWallisExactP(const std::vector<long long>& scores, const std::vector<int>& sizes) {
    const long double observed = spread(groupSums(scores, sizes), sizes);
    const std::size_t groups = sizes.size();
    std::vector<int> room = sizes;
    std::vector<long long> sums(groups, 0);
    long double hits = 0, ways = 0;
    // Every item in turn goes to every group with room left.
    const auto place = [&](auto&& self, std::size_t item) -> void {
        if (item == scores.size()) {
            ways += 1;
            if (atLeast(spread(sums, sizes), observed)) hits += 1;
            return;
        }
        for (std::size_t g = 0; g < groups; ++g) {
            if (room[g] == 0) continue;
            --room[g];
            sums[g] += scores[item];
            self(self, item + 1);
            // Undo the placement so that the next group starts from the same sums and room.
            sums[g] -= scores[item];
            ++room[g];
        }
    };
    place(place, 0);
    return hits / ways;
}

RankSimulatedP kruskalWallisSimulatedP(const std::vector<long long>& scores, const std::vector<int>& sizes,
                                       long long draws, std::uint64_t seed, const RankRunControl& control) {
    const long double observed = spread(groupSums(scores, sizes), sizes);
    std::mt19937_64 engine(seed);
    // Never reset between draws: shuffling any arrangement uniformly gives a uniform one. The
    // p-value therefore depends on the seed, the draws and the starting order together.
    std::vector<long long> shuffled = scores;
    const long long all = total(scores);
    // At least 1, because the shuffle counts an unsigned index down and a bound of 0 would never
    // end it.
    const std::size_t first = std::max<std::size_t>(1, static_cast<std::size_t>(sizes.front()));
    std::vector<double> weights;  // 1/n of the groups after the first
    for (std::size_t g = 1; g < sizes.size(); ++g) weights.push_back(1.0 / sizes[g]);
    const auto observedD = static_cast<double>(observed) * (1 - 1e-11);
    const double firstWeight = 1.0 / sizes.front();
    long long hits = 0;
    for (long long d = 0; d < draws; ++d) {
        if (d % 4096 == 0) {
            // Checked before the first draw and then every 4096; a stop throws, so no partial p is
            // returned.
            if (control.stop.stop_requested()) throw RankStopped{};
            if (control.done) control.done->store(d, std::memory_order_relaxed);
        }
        // Fisher–Yates from the end, stopped once the groups after the first
        // are filled (the first takes what is left); a place below i + 1 is
        // taken from the top 32 bits of a draw by multiplication (bias below
        // 2^-26 for 50 values).
        for (std::size_t i = shuffled.size() - 1; i >= first; --i) {
            // Lies between 0 and i: for i = 9, a top half of 2^31 gives 5.
            const std::uint64_t j = ((engine() >> 32) * (i + 1)) >> 32;
            std::swap(shuffled[i], shuffled[static_cast<std::size_t>(j)]);
        }
        std::size_t at = first;
        // The first group's sum is what remains of the total, so its items need not be added up.
        long long rest = all;
        double q = 0;
        for (std::size_t g = 1; g < sizes.size(); ++g) {
            long long sum = 0;
            for (int i = 0; i < sizes[g]; ++i) sum += shuffled[at++];
            rest -= sum;
            q += static_cast<double>(sum) * static_cast<double>(sum) * weights[g - 1];
        }
        q += static_cast<double>(rest) * static_cast<double>(rest) * firstWeight;
        // Spreads in double: distinct ones differ by far more than the tolerance.
        if (q >= observedD) ++hits;
    }
    // The loop last reported a multiple of 4096, so the full count is stored here.
    if (control.done) control.done->store(draws, std::memory_order_relaxed);
    RankSimulatedP result;
    // The observed arrangement counts as one more draw, so p is never 0: no hits in 9999 draws
    // give 0.0001. The standard error needs at least one draw.
    result.p = static_cast<long double>(1 + hits) / static_cast<long double>(1 + draws);
    result.standardError = std::sqrt(result.p * (1 - result.p) / static_cast<long double>(draws));
    return result;
}

}  // namespace tallymere
