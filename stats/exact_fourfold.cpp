#include "stats/exact_fourfold.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/errors.hpp"
#include "stats/kernels.hpp"
#include "stats/monotone_root.hpp"

namespace tallymere {

FourFoldConditional::FourFoldConditional(long long a, long long b, long long c, long long d) {
    if (a < 0 || b < 0 || c < 0 || d < 0) throw CheckError("Fisher精确检验要求各格数值不小于0。");
    const long long r1 = a + b, c1 = a + c, n = a + b + c + d, shift = n - r1 - c1;
    lo_ = std::max(0LL, r1 + c1 - n);
    hi_ = std::min(r1, c1);
    observed_ = a;
    if (hi_ - lo_ >= kFourFoldConditionalLimit) throw CheckError("四格表的合计太大，无法列出全部表格。");
    // Weights relative to the most probable table, each made from its
    // neighbour's by the ratio of the hypergeometric probabilities (as
    // fisher() makes them), kept as logarithms: far from the mode they fall
    // below the range of any floating-point number, and an odds ratio far
    // from 1 needs them there. The running product is rescaled before it
    // could leave the extended range.
    const long long mode = std::clamp((r1 + 1) * (c1 + 1) / (n + 2), lo_, hi_);
    logWeights_.assign(static_cast<std::size_t>(hi_ - lo_ + 1), 0);
    constexpr long double kRescale = 1e-4000L;
    const long double lnRescale = std::log(kRescale);
    auto walk = [&](long long from, long long to, int step) {
        long double w = 1, offset = 0;
        for (long long i = from; i != to;) {
            const long double ratio = step > 0 ? static_cast<long double>((r1 - i) * (c1 - i)) /
                                                     static_cast<long double>((i + 1) * (shift + i + 1))
                                               : static_cast<long double>(i * (shift + i)) /
                                                     static_cast<long double>((r1 - i + 1) * (c1 - i + 1));
            w *= ratio;
            i += step;
            if (w < kRescale) {
                w /= kRescale;
                offset += lnRescale;
            }
            logWeights_[static_cast<std::size_t>(i - lo_)] = std::log(w) + offset;
        }
    };
    walk(mode, hi_, 1);
    walk(mode, lo_, -1);
}

std::vector<long double> FourFoldConditional::probabilities(long double logOdds) const {
    std::vector<long double> p(logWeights_.size());
    long double top = -std::numeric_limits<long double>::infinity();
    for (std::size_t k = 0; k < p.size(); ++k) {
        p[k] = logWeights_[k] + static_cast<long double>(k) * logOdds;  // i = lo + k; exp(lo·t) cancels
        top = std::max(top, p[k]);
    }
    long double total = 0;
    for (long double& x : p) total += (x = std::exp(x - top));
    for (long double& x : p) x /= total;
    return p;
}

long double FourFoldConditional::mean(long double logOdds) const {
    const std::vector<long double> p = probabilities(logOdds);
    long double m = 0;
    for (std::size_t k = 0; k < p.size(); ++k) m += p[k] * static_cast<long double>(lo_ + static_cast<long long>(k));
    return m;
}

long double FourFoldConditional::upperTail(long double logOdds) const {
    const std::vector<long double> p = probabilities(logOdds);
    long double s = 0;
    for (std::size_t k = observedIndex(); k < p.size(); ++k) s += p[k];
    return s;
}

long double FourFoldConditional::lowerTail(long double logOdds) const {
    const std::vector<long double> p = probabilities(logOdds);
    long double s = 0;
    for (std::size_t k = 0; k <= observedIndex(); ++k) s += p[k];
    return s;
}

FisherProbabilityRule fisherProbabilityRule(long long a, long long b, long long c, long long d) {
    const FourFoldConditional dist(a, b, c, d);
    // The observed table alone: p = 1, and mid-P counts it by half.
    if (dist.degenerate()) return {1, 0.5L};
    const std::vector<long double> p = dist.probabilities(0);
    const long double p0 = p[dist.observedIndex()];
    long double below = 0, tied = 0;
    for (long double pi : p) {
        if (!notMoreProbable(pi, p0)) continue;
        // A table counts as tied when the observed one is no more probable
        // than it either.
        (notMoreProbable(p0, pi) ? tied : below) += pi;
    }
    return {std::min(below + tied, 1.0L), std::min(below + tied / 2, 1.0L)};
}

std::optional<ConditionalOddsRatio> conditionalOddsRatio(long long a, long long b, long long c, long long d) {
    const FourFoldConditional dist(a, b, c, d);
    if (dist.degenerate()) return std::nullopt;
    constexpr long double inf = std::numeric_limits<long double>::infinity();
    const long double x = static_cast<long double>(a);
    ConditionalOddsRatio r;
    // The estimate solves E[a] = a observed; each limit leaves 2.5% in its tail.
    if (dist.atLowest())
        r.estimate = 0;
    else if (dist.atHighest())
        r.estimate = inf;
    else
        r.estimate = std::exp(increasingRoot([&](long double t) { return dist.mean(t) - x; }, 0, 1));
    // The mean and P(a ≥ observed) grow with the log odds ratio, P(a ≤ observed)
    // falls: each root is searched in the one direction it can lie.
    r.lower =
        dist.atLowest() ? 0 : std::exp(increasingRoot([&](long double t) { return dist.upperTail(t) - 0.025L; }, 0, 1));
    r.upper = dist.atHighest()
                  ? inf
                  : std::exp(decreasingRoot([&](long double t) { return dist.lowerTail(t) - 0.025L; }, 0, 1));
    return r;
}

}  // namespace tallymere
