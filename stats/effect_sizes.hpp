#pragma once
// Effect sizes with their 95% confidence intervals, and the exact tests that
// the reports add when the user asks for exact results ("显示精确p值和置信区间"):
// every added value of the four-fold, paired, R×R, t and F reports is
// computed here, unrounded; the procedures round and render them.

#include <optional>
#include <string>
#include <vector>

#include "stats/fourfold_rules.hpp"

namespace tallymere {

// The text of a p-value in a row of exact results (the p already rounded to
// p_dec by roundP): a p that rounds to 0 shows as a bound. Every such row
// goes through here.
std::string exactPText(long double p, int p_dec);

// The 97.5% point of the standard normal distribution, the multiplier of a
// 95% interval.
long double normalQuantile975();

// An estimate with its 95% interval, unrounded.
struct IntervalEstimate {
    long double value = 0, lower = 0, upper = 0;
};

// An estimate and its interval, each rounded to `decimals`.
IntervalEstimate roundedEstimate(const IntervalEstimate& estimate, int decimals);
// The interval of a ratio as the odds-ratio rows write it: the limits joined by "-".
std::string ratioIntervalText(const IntervalEstimate& estimate);

// Relative risk (a/(a+b)) / (c/(c+d)) with its interval on the log scale,
// exp(ln RR ± z·√(1/a − 1/(a+b) + 1/c − 1/(c+d))). Nothing when a or c is 0
// (the ratio is 0 or infinite, its logarithm has no interval) or a row total is 0.
std::optional<IntervalEstimate> relativeRisk(const FourFoldCells& cells);

// Risk difference a/(a+b) − c/(c+d) with Newcombe's hybrid score interval
// (from the Wilson intervals of the two risks). Nothing when a row total is 0.
std::optional<IntervalEstimate> riskDifference(const FourFoldCells& cells);

// φ = (ad − bc) / √(r1·r2·c1·c2). Nothing when a margin is 0.
std::optional<long double> phiCoefficient(const FourFoldCells& cells);

// McNemar's exact test: the two-sided binomial p of b against b + c
// discordant pairs with probability ½, min(1, 2·P(X ≤ min(b, c))). Whole counts.
long double mcNemarExactP(long long b, long long c);

// The paired odds ratio b/c with its exact interval from the Clopper–Pearson
// interval of b/(b + c). The upper limit is +∞ when c = 0. Whole counts, b + c > 0.
IntervalEstimate pairedOddsRatioExact(long long b, long long c);

// Cohen's Kappa of a k × k table with its large-sample 95% interval (the
// standard error of Fleiss, Cohen and Everitt, 1969). Nothing when N = 0 or
// the chance agreement is 1.
std::optional<IntervalEstimate> kappaWithInterval(const std::vector<std::vector<long double>>& counts);

// P(T ≤ t) for T noncentral t with df degrees of freedom and noncentrality
// δ. Up to |t| = kNoncentralSeriesLimit from Boost's series; beyond it,
// where those series give up (at t ≈ 47,800 their term count overflows), by
// quadrature of the normal and chi-square laws that make T, accurate at any t.
long double noncentralTCdf(long double t, long double df, long double delta);
inline constexpr long double kNoncentralSeriesLimit = 1000;

// The 95% interval of the noncentrality δ of a t statistic t with df degrees
// of freedom: the δ for which t is the 97.5% and the 2.5% point of the
// noncentral t distribution.
IntervalEstimate noncentralityInterval(long double t, long double df);

// Standardised mean differences with their intervals from the noncentral t
// distribution. One sample: d = (mean − μ0)/s. Paired: d_z = mean of the
// differences / their standard deviation. Both are t/√n.
IntervalEstimate cohensD(long double t, int n);
// Two independent samples: Hedges' g = J·(mean1 − mean2)/s_pooled with the
// exact small-sample correction J = Γ(df/2) / (√(df/2)·Γ((df − 1)/2)),
// df = n1 + n2 − 2; its interval is that of d scaled by J.
IntervalEstimate hedgesG(long double t, int n1, int n2);

// The 95% interval of a variance ratio F (numerator df first):
// F / F(0.975; dfNum, dfDen) to F · F(0.975; dfDen, dfNum).
IntervalEstimate varianceRatioInterval(long double F, int dfNum, int dfDen);

}  // namespace tallymere
