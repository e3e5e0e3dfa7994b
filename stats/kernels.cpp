#include "stats/kernels.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"
#include "stats/math_policy.hpp"

namespace tallymere {

long double RoundFloat(int decimals, long double x) {
    if (!std::isfinite(x)) return x;
    if (decimals <= 0) return std::round(x);  // halves away from zero

    // Below 10^-13, under 0.4 units of the 12th place, even the 15-digit
    // decimal of x rounds to 0 at up to 12 places; tiny p-values end here.
    if (decimals <= 12 && std::fabs(x) < 1e-13L) return 0;

    // Round the 15-digit decimal of x, not its binary value.
    const SignificantDigits sd = significantDigits(x);
    // Digits that stay; worked out wide so a huge decimal setting cannot wrap.
    const long long kept = static_cast<long long>(sd.exponent) + 1 + decimals;
    if (kept >= 15) {
        const long double v = decimalValue(sd.whole, sd.exponent - 14);
        return sd.negative ? -v : v;
    }
    if (kept < 0) return 0;
    // Keep the first `kept` digits; the next digit decides, halves away from zero.
    std::uint64_t dropped = 1;
    for (long long i = kept; i < 15; ++i) dropped *= 10;
    std::uint64_t mantissa = sd.whole / dropped;
    if (sd.whole % dropped >= dropped / 2) ++mantissa;
    if (mantissa == 0) return 0;
    const long double v = decimalValue(mantissa, -decimals);
    return sd.negative ? -v : v;
}

long double roundP(int p_dec, long double p) {
    // At 0 decimals too the 15-digit decimal of p is rounded, as at every
    // other number of decimals: an exact ½ that its sum in binary leaves a
    // hair below 0.5 is 1, like every other half.
    const long double rounded = p_dec <= 0 ? RoundFloat(0, RoundFloat(14, p)) : RoundFloat(p_dec, p);
    return rounded == 0 ? p : rounded;
}

long double chiSquareTail(int df, long double chi) {
    if (std::isnan(chi) || chi < 0 || df < 0) throw FloatFault(FaultKind::InvalidOperation);
    if (df == 0) return chi == 0 ? 1.0L : 0.0L;
    if (chi == 0) return 1;
    if (std::isinf(chi)) return 0;
    // Regularized upper incomplete gamma Q(df/2, chi/2): accurate far into the
    // tail, simply 0 where the true value is below the extended range, and 1
    // for a tiny statistic with many degrees of freedom (where Boost's default
    // policy would throw on an intermediate overflow).
    const long double q = boost::math::gamma_q(static_cast<long double>(df) / 2, chi / 2, MathPolicy());
    if (std::isnan(q) || q < 0 || q > 1) throw FloatFault(FaultKind::InvalidOperation);
    return q;
}

long double kf2p(int df, long double chi, int p_dec) { return roundP(p_dec, chiSquareTail(df, chi)); }

long long wholeCount(long double x) {
    const long double r = RoundFloat(0, x);
    if (!(r >= INT_MIN && r <= INT_MAX)) {
        const std::string text = formatNumber(r);
        throw ConversionError(text, "“" + text + "”不是有效的整数。");
    }
    return static_cast<long long>(r);
}

namespace {

// The tables with the observed margins differ only in cell a (= i). Their
// probabilities are weights relative to the most probable table (the mode),
// each made from its neighbour's by the ratio
//   P(i+1) / P(i) = (r1 - i)(c1 - i) / ((i + 1)(n - r1 - c1 + i + 1)),
// walking outward from the mode: the weights fall on both sides of it, so
// each side's walk stops once they are negligible. No factorial is computed
// and nothing overflows.
struct FisherWalk {
    long long r1, c1, shift;  // shift = n - r1 - c1
    long long a;  // the observed table
    // a·d − b·c = i·n − r1·c1 grows with i. One-sided: the tables from the
    // observed one in its direction; two-sided: |i·n − r1·c1| no smaller than
    // observed, i.e. i at or beyond a, or at or beyond the mirror bound.
    bool positive;
    long long mirror;
    long double p0, cut;  // the largest weight counted; where a side ends

    // P(i + Step) / P(i) = num / den.
    template <int Step>
    long double num(long long i) const {
        return static_cast<long double>(Step > 0 ? (r1 - i) * (c1 - i) : i * (shift + i));
    }
    template <int Step>
    long double den(long long i) const {
        return static_cast<long double>(Step > 0 ? (i + 1) * (shift + i + 1) : (r1 - i + 1) * (c1 - i + 1));
    }
    template <int Step>
    long double ratio(long long i) const {
        return num<Step>(i) / den<Step>(i);
    }
    bool oneSided(long long i) const { return positive ? i >= a : i <= a; }
    bool twoSided(long long i) const { return oneSided(i) || (positive ? i <= mirror : i >= mirror); }
};

struct FisherSums {
    long double total = 0, one = 0, two = 0;
    void add(const FisherWalk& f, long long i, long double w) {
        total += w;
        if (w > f.p0) return;
        if (f.oneSided(i)) one += w;
        if (f.twoSided(i)) two += w;
    }
};

// Weights kept from a walk until they can be summed: the sums run upward
// from the smallest table, the order they always ran in (an exact half such
// as p1 = 0.5 rounds by its last bit, so the order of the additions shows at
// 0 decimals), and what is summed must wait for the observed weight. Most
// walks fit on the stack.
class KeptWeights {
public:
    void push(long double w) {
        if (size_ < kOnStack) {
            stack_[size_] = w;
        } else {
            heap_.push_back(w);
        }
        ++size_;
    }
    std::size_t size() const { return size_; }
    long double operator[](std::size_t k) const { return k < kOnStack ? stack_[k] : heap_[k - kOnStack]; }

private:
    static constexpr std::size_t kOnStack = 512;
    std::array<long double, kOnStack> stack_;
    std::vector<long double> heap_;
    std::size_t size_ = 0;
};

}  // namespace

namespace {

// The direction of the observed table and the far end of the two-sided
// region: a·d − b·c = i·n − r1·c1 grows with the cell a = i, so the tables
// with |a·d − b·c| no smaller than observed are those from a outward and
// those beyond the mirror of a about r1·c1 / n, rounded away from a.
struct TwoSidedBound {
    bool positive;  // a·d − b·c >= 0
    long long mirror;
};
TwoSidedBound twoSidedBound(long long a, long long n, long long r1, long long c1) {
    __extension__ typedef __int128 Wide;
    const Wide rc = static_cast<Wide>(r1) * c1, det0 = static_cast<Wide>(a) * n - rc;
    const bool positive = det0 >= 0;
    const Wide mirrorTimesN = 2 * rc - static_cast<Wide>(a) * n;
    const Wide floorDiv = mirrorTimesN >= 0 ? mirrorTimesN / n : -((-mirrorTimesN + n - 1) / n);
    const Wide ceilDiv = mirrorTimesN >= 0 ? (mirrorTimesN + n - 1) / n : -(-mirrorTimesN / n);
    return {positive, static_cast<long long>(positive ? floorDiv : ceilDiv)};
}

}  // namespace

bool notMoreProbable(long double p, long double observed) { return p <= observed * (1 + kFisherTieTolerance); }

Tfisherrec fisher(long long a, long long b, long long c, long long d) {
    if (a < 0 || b < 0 || c < 0 || d < 0) throw CheckError("Fisher精确检验要求各格数值不小于0。");
    const long long n = a + b + c + d;
    const long long r1 = a + b, c1 = a + c;
    const long long lo = std::max(0LL, r1 + c1 - n);  // feasible range of cell a
    const long long hi = std::min(r1, c1);
    if (n == 0 || lo == hi) return {1, 1};

    const long long mode = std::clamp((r1 + 1) * (c1 + 1) / (n + 2), lo, hi);
    const TwoSidedBound bound = twoSidedBound(a, n, r1, c1);
    FisherWalk f{r1, c1, n - r1 - c1, a, bound.positive, bound.mirror, 0, 0};

    // Above the mode: up to the observed table, kept (above[k]: the table
    // mode + 1 + k), for its weight is needed before anything is summed.
    KeptWeights above;
    long double w = 1;
    for (long long i = mode; i < a;) {
        w *= f.ratio<1>(i);
        ++i;
        above.push(w);
    }
    // Below the mode: kept too (below[k]: the table mode - 1 - k), as far as
    // the observed table and then until the cut.
    KeptWeights below;
    auto setObserved = [&f](long double observed) {
        // Tables whose probability equals the observed one up to rounding
        // count as "not more probable".
        f.p0 = observed * (1 + kFisherTieTolerance);
        // Beyond the observed table a side ends at the first table below
        // 1e-24 of it: the tail left out is far below the last digit of any
        // p-value the program shows and below the extended precision of the
        // observed probability.
        f.cut = observed * 1e-24L;
    };
    if (a >= mode) setObserved(w);
    w = 1;
    for (long long i = mode; i > lo && (i > a || !(w < f.cut));) {
        w *= f.ratio<-1>(i);
        --i;
        below.push(w);
        if (i == a) setObserved(w);
    }

    FisherSums sums;
    for (std::size_t k = below.size(); k-- > 0;) sums.add(f, mode - 1 - static_cast<long long>(k), below[k]);
    sums.add(f, mode, 1);
    for (std::size_t k = 0; k < above.size(); ++k) sums.add(f, mode + 1 + static_cast<long long>(k), above[k]);
    w = above.size() ? above[above.size() - 1] : 1;
    for (long long i = std::max(mode, a); i < hi && !(w < f.cut);) {
        w *= f.ratio<1>(i);
        ++i;
        sums.add(f, i, w);
    }
    return {sums.one / sums.total, sums.two / sums.total};
}

namespace {

// How far the quick pass may lie from fisher(). Both compute the same
// weights, products of k <= n ratios of exact integers from the mode (each
// ratio one division, each product one multiplication: 2k roundings), the
// same sums of at most n + 1 positive weights (n more roundings) and one
// quotient: each p is within (2·(2n + n) + 1)·u of the exact quotient,
// relatively, with u = 2^-53 in double and 2^-64 in long double. Both end a
// side at the first weight below 1e-24 of the observed one, so the tables
// either leaves out weigh less than (n + 1)·1e-24 of p. For n <= 4096 the
// sum of all this is below 3e-12 of p; the bound takes 1e-11.
constexpr double kEstimateRelativeError = 1e-11;
// The tie rule compares each weight with the observed one. The quotient of
// two weights carries at most 4n roundings in each precision (below 2e-12
// at n = 4096), so a weight further than this from the observed one, in
// relative terms, falls on the same side of the rule's 1e-12 in both.
constexpr double kEstimateTieBand = 1e-10;
// An observed weight below this (relative to the mode's) makes every p
// below 4097 · 1e-250 · (1 + 1e-10) < 1e-246, whatever is summed; the pass
// stops there, before double's weights could lose precision below its
// normal range. Weights down to the cut, 1e-24 below, and one ratio
// (at least 1/(n + 1)^2) further, all stay normal.
constexpr double kEstimateTinyWeight = 1e-250;
constexpr double kEstimateTinyP = 1e-246;

}  // namespace

std::optional<FisherEstimate> fisherEstimate(long long a, long long b, long long c, long long d) {
    if (a < 0 || b < 0 || c < 0 || d < 0) throw CheckError("Fisher精确检验要求各格数值不小于0。");
    const long long n = a + b + c + d;
    if (n > kFisherEstimateLimit) return std::nullopt;
    const long long r1 = a + b, c1 = a + c, shift = n - r1 - c1;
    const long long lo = std::max(0LL, r1 + c1 - n), hi = std::min(r1, c1);
    if (n == 0 || lo == hi) return FisherEstimate{};
    const long long mode = std::clamp((r1 + 1) * (c1 + 1) / (n + 2), lo, hi);
    // Plain names, not a structured binding: the lambdas below capture them,
    // which clang 14 (the fuzz build) does not allow for bindings.
    const TwoSidedBound bound = twoSidedBound(a, n, r1, c1);
    const bool positive = bound.positive;
    const long long mirror = bound.mirror;
    auto up = [&](long long i) {  // P(i + 1) / P(i)
        return static_cast<double>((r1 - i) * (c1 - i)) / static_cast<double>((i + 1) * (shift + i + 1));
    };
    auto down = [&](long long i) {  // P(i - 1) / P(i)
        return static_cast<double>(i * (shift + i)) / static_cast<double>((r1 - i + 1) * (c1 - i + 1));
    };

    // From the mode to the observed table: every weight on the way is larger
    // than the observed one, so it only adds to the total.
    double total = 1, w = 1, nextToObserved = 1;
    if (a > mode) {
        for (long long i = mode; i < a; ++i) {
            nextToObserved = w;
            w *= up(i);
            total += w;
        }
    } else {
        for (long long i = mode; i > a; --i) {
            nextToObserved = w;
            w *= down(i);
            total += w;
        }
    }
    const double observed = w;
    if (observed < kEstimateTinyWeight) return FisherEstimate{{0, kEstimateTinyP}, {0, kEstimateTinyP}};
    const double tieLow = observed * (1 - kEstimateTieBand), tieHigh = observed * (1 + kEstimateTieBand);
    if (a != mode && nextToObserved <= tieHigh) return std::nullopt;
    const double cut = observed * 1e-24;
    double one = observed, two = observed;

    // Outward from a table of weight `from`, adding the tables no more
    // probable than the observed one until a weight falls below the cut;
    // false when one of them comes too near the observed weight to judge.
    auto side = [&](long long i, double weight, auto step, auto ratio, long long end) {
        while (i != end && weight >= cut) {
            weight *= ratio(i);
            i += step;
            total += weight;
            if (weight <= tieHigh) {
                if (weight >= tieLow) return false;
                if (positive ? i >= a : i <= a) one += weight;
                if (positive ? i >= a || i <= mirror : i <= a || i >= mirror) two += weight;
            }
        }
        return true;
    };
    const bool sure = a >= mode ? side(a, observed, 1, up, hi) && side(mode, 1.0, -1, down, lo)
                                : side(a, observed, -1, down, lo) && side(mode, 1.0, 1, up, hi);
    if (!sure) return std::nullopt;
    const double p1 = one / total, p2 = two / total;
    return FisherEstimate{{p1, p1 * kEstimateRelativeError}, {p2, p2 * kEstimateRelativeError}};
}

}  // namespace tallymere
