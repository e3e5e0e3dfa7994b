/*
 * Computes effect sizes with 95% intervals, and an exact paired test, from tables of counts or
 * from a t or F statistic. The large-sample intervals for counts build on normalQuantile975, while
 * the standardised mean differences scale the limits that noncentralityInterval finds by solving
 * noncentralTCdf for the noncentrality. Undefined cases leave in one of two ways: an empty
 * optional where a table has no such measure, or a FloatFault where a checked argument or result
 * is not usable.
 */
#include "stats/effect_sizes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "report/document.hpp"
#include "stats/checked.hpp"
#include "stats/kernels.hpp"
#include "stats/math_policy.hpp"
#include "stats/monotone_root.hpp"

namespace tallymere {

std::string exactPText(long double p, int p_dec) { return report::pValueHtml(p, p_dec); }

// Computed on the first call and kept for later ones; the value is about 1.96.
long double normalQuantile975() {
    static const long double z =
        boost::math::quantile(boost::math::normal_distribution<long double, MathPolicy>(0, 1), 0.975L);
    return z;
}

IntervalEstimate roundedEstimate(const IntervalEstimate& e, int decimals) {
    return {RoundFloat(decimals, e.value), RoundFloat(decimals, e.lower), RoundFloat(decimals, e.upper)};
}

std::string ratioIntervalText(const IntervalEstimate& e) { return formatNumber(e.lower) + "-" + formatNumber(e.upper); }

std::optional<IntervalEstimate> relativeRisk(const FourFoldCells& t) {
    const long double r1 = t.a + t.b, r2 = t.c + t.d;
    if (t.a == 0 || t.c == 0 || r1 == 0 || r2 == 0) return std::nullopt;
    // For a = 10, b = 90, c = 5, d = 95 the ratio is 0.1 / 0.05 = 2 and the standard error √(0.1 −
    // 0.01 + 0.2 − 0.01) ≈ 0.529. The limits are then 2 divided and multiplied by exp(1.96 ·
    // 0.529) ≈ 2.82, about 0.71 and 5.64.
    const long double rr = divide(t.a / r1, t.c / r2);
    const long double se = checkedSqrt(finite(1 / t.a - 1 / r1 + 1 / t.c - 1 / r2));
    const long double z = normalQuantile975();
    return IntervalEstimate{rr, finite(rr * std::exp(-z * se)), finite(rr * std::exp(z * se))};
}

namespace {

// Wilson's score interval of a proportion x/n.
std::pair<long double, long double> wilson(long double x, long double n) {
    const long double z = normalQuantile975(), z2 = z * z;
    const long double centre = (x + z2 / 2) / (n + z2);
    // The z2 / 4 term keeps the width above zero even at x = 0 or x = n: 0 of 10 gives about 0 to
    // 0.278. The inner maximum keeps a negative product out of the root.
    const long double half = z / (n + z2) * std::sqrt(std::max(0.0L, x * (n - x) / n) + z2 / 4);
    return {std::max(0.0L, centre - half), std::min(1.0L, centre + half)};
}

}  // namespace

std::optional<IntervalEstimate> riskDifference(const FourFoldCells& t) {
    const long double n1 = t.a + t.b, n2 = t.c + t.d;
    if (n1 == 0 || n2 == 0) return std::nullopt;
    const long double p1 = t.a / n1, p2 = t.c / n2, rd = p1 - p2;
    const auto [l1, u1] = wilson(t.a, n1);
    const auto [l2, u2] = wilson(t.c, n2);
    // The difference is smallest when the first risk is low and the second high, so the lower
    // limit pairs l1 with u2 and the upper limit pairs u1 with l2.
    return IntervalEstimate{rd, rd - std::sqrt((p1 - l1) * (p1 - l1) + (u2 - p2) * (u2 - p2)),
                            rd + std::sqrt((u1 - p1) * (u1 - p1) + (p2 - l2) * (p2 - l2))};
}

std::optional<long double> phiCoefficient(const FourFoldCells& t) {
    const FourFoldMargins m = fourFoldMargins(t);
    const long double product = finite(m.r1 * m.r2 * m.c1 * m.c2);
    if (product == 0) return std::nullopt;
    return finite((t.a * t.d - t.b * t.c) / std::sqrt(product));
}

long double mcNemarExactP(long long b, long long c) {
    const long long m = b + c;
    if (b < 0 || c < 0 || m == 0) throw FloatFault(FaultKind::InvalidOperation);
    const boost::math::binomial_distribution<long double, MathPolicy> dist(static_cast<long double>(m), 0.5L);
    // Doubling can pass 1 when the counts are equal, hence the cap: b = c = 1 gives 2 · 0.75 =
    // 1.5, returned as 1. For b = 1, c = 5 the result is 2 · 7/64 ≈ 0.219.
    return std::min(1.0L, 2 * finite(boost::math::cdf(dist, static_cast<long double>(std::min(b, c)))));
}

IntervalEstimate pairedOddsRatioExact(long long b, long long c) {
    using Binomial = boost::math::binomial_distribution<long double, MathPolicy>;
    const long double m = static_cast<long double>(b + c), x = static_cast<long double>(b);
    if (b < 0 || c < 0 || m == 0) throw FloatFault(FaultKind::InvalidOperation);
    constexpr long double inf = std::numeric_limits<long double>::infinity();
    // At the edges the bound is set directly: 0 when b = 0, and 1 when c = 0, which odds turns
    // into infinity instead of dividing by zero. For b = 0, c = 5 the upper bound is about 0.522,
    // an odds of about 1.09.
    const long double pl = b == 0 ? 0 : Binomial::find_lower_bound_on_p(m, x, 0.025L);
    const long double pu = c == 0 ? 1 : Binomial::find_upper_bound_on_p(m, x, 0.025L);
    const auto odds = [&](long double p) { return p >= 1 ? inf : p / (1 - p); };
    return {c == 0 ? inf : x / static_cast<long double>(c), odds(finite(pl)), odds(finite(pu))};
}

// Each inner vector must hold at least as many entries as there are rows, since the loops index a
// square table without checking.
std::optional<IntervalEstimate> kappaWithInterval(const std::vector<std::vector<long double>>& n) {
    const std::size_t k = n.size();
    std::vector<long double> row(k, 0), col(k, 0);
    long double total = 0, diagonal = 0;
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < k; ++j) {
            row[i] += n[i][j];
            col[j] += n[i][j];
            total += n[i][j];
            if (i == j) diagonal += n[i][j];
        }
    // The negated comparison also turns away a NaN total; an empty table ends here too, with a
    // total of 0.
    if (!(total > 0)) return std::nullopt;
    long double pe = 0;
    for (std::size_t i = 0; i < k; ++i) pe += (row[i] / total) * (col[i] / total);
    if (1 - pe == 0) return std::nullopt;
    const long double po = diagonal / total, kappa = (po - pe) / (1 - pe);
    // Fleiss, Cohen and Everitt: the variance of κ away from κ = 0.
    long double on = 0, off = 0;
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < k; ++j) {
            const long double p = n[i][j] / total;
            if (i == j) {
                const long double w = 1 - (row[i] + col[i]) / total * (1 - kappa);
                on += p * w * w;
            } else {
                // The margins are crossed here, column i with row j, unlike the diagonal weight.
                // Swapping them changes the variance when row and column totals differ.
                const long double w = (col[i] + row[j]) / total;
                off += p * w * w;
            }
        }
    const long double shift = kappa - pe * (1 - kappa);
    // For the table 40, 10 / 10, 40 the agreement is 0.8, the chance agreement 0.5 and kappa 0.6.
    // The variance is (0.288 + 0.16 · 0.2 − 0.16) / (100 · 0.25) = 0.0064, so the interval is
    // about 0.443 to 0.757.
    const long double variance = (on + (1 - kappa) * (1 - kappa) * off - shift * shift) / (total * (1 - pe) * (1 - pe));
    const long double half = normalQuantile975() * std::sqrt(std::max(0.0L, variance));
    return IntervalEstimate{kappa, finite(kappa - half), finite(kappa + half)};
}

long double noncentralTCdf(long double t, long double df, long double delta) {
    if (std::fabs(t) <= kNoncentralSeriesLimit) {
        using NoncentralT = boost::math::non_central_t_distribution<long double, MathPolicy>;
        return boost::math::cdf(NoncentralT(df, delta), t);
    }
    // Mirroring both t and δ gives the complementary probability. The call recurses once only,
    // because −t is positive and still beyond the series limit.
    if (t < 0) return 1 - noncentralTCdf(-t, df, -delta);
    // T = (Z + δ)/W with Z standard normal and W = √(χ²(df)/df), so for t > 0
    // P(T ≤ t) = P(W ≥ (Z + δ)/t) = ∫ φ(z)·Q(df/2, df·w(z)²/2) dz with
    // w(z) = (z + δ)/t (the tail is 1 where w ≤ 0). φ leaves nothing beyond
    // |z| = 40 that long double could hold next to the rest.
    const auto integrand = [&](long double z) {
        const long double w = (z + delta) / t;
        const long double tail = w <= 0 ? 1 : boost::math::gamma_q(df / 2, df * w * w / 2, MathPolicy());
        return std::exp(-z * z / 2) * tail;
    };
    const long double integral =
        boost::math::quadrature::gauss_kronrod<long double, 61>::integrate(integrand, -40.0L, 40.0L, 20, 1e-16L);
    // The integrand leaves out the constant 1/√(2π) of the normal density, so it is applied here
    // once.
    return finite(integral / std::sqrt(2 * boost::math::constants::pi<long double>()));
}

IntervalEstimate noncentralityInterval(long double t, long double df) {
    // Called only for its throw: a NaN or infinite t must not reach the root search.
    finite(t);
    // The cdf at t falls as δ grows: the lower limit puts t at the 97.5%
    // point, the upper at the 2.5% point.
    const auto limit = [&](long double level) {
        return decreasingRoot([&](long double delta) { return noncentralTCdf(t, df, delta) - level; }, t, 2);
    };
    return {t, limit(0.975L), limit(0.025L)};
}

// The limits of δ scale by the same 1/√n as the estimate, so t = 3 with n = 9 gives d = 1. At
// least two values are needed for n − 1 to be positive.
IntervalEstimate cohensD(long double t, int n) {
    const IntervalEstimate delta = noncentralityInterval(t, n - 1);
    const long double root = std::sqrt(static_cast<long double>(n));
    return {delta.value / root, delta.lower / root, delta.upper / root};
}

IntervalEstimate hedgesG(long double t, int n1, int n2) {
    const long double df = static_cast<long double>(n1) + n2 - 2;
    // Subtracting logarithms keeps the gamma functions from overflowing at large df, where their
    // ratio is still moderate. For df = 10 the factor is about 0.923.
    const long double j = std::exp(std::lgamma(df / 2) - std::lgamma((df - 1) / 2)) / std::sqrt(df / 2);
    // Multiplying t by the root undoes the standard error and leaves the mean difference in pooled
    // standard deviations. The 1.0L matters, as 1 / n1 in integers would be 0 for n1 above 1.
    const long double scale = j * std::sqrt(1.0L / n1 + 1.0L / n2);
    const IntervalEstimate delta = noncentralityInterval(t, df);
    return {delta.value * scale, delta.lower * scale, delta.upper * scale};
}

IntervalEstimate varianceRatioInterval(long double F, int dfNum, int dfDen) {
    using FisherF = boost::math::fisher_f_distribution<long double, MathPolicy>;
    const long double upperNumDen = finite(boost::math::quantile(FisherF(dfNum, dfDen), 0.975L));
    // The degrees of freedom are swapped because the reciprocal of this quantile is the 2.5% point
    // of F with dfNum and dfDen, so the upper limit multiplies where the lower one divides.
    const long double upperDenNum = finite(boost::math::quantile(FisherF(dfDen, dfNum), 0.975L));
    return {F, F / upperNumDen, F * upperDenNum};
}

}  // namespace tallymere
