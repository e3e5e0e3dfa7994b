#pragma once
// Exact results of a four-fold table beyond the report's Fisher p-values:
// the two-sided p by the probability rule alone, the mid-P value, and the
// conditional maximum-likelihood odds ratio with its exact interval, all from
// the distribution of cell a over the tables with the observed margins.

#include <optional>
#include <vector>

namespace tallymere {

// The distribution of cell a over the tables with the observed margins of a
// whole, non-negative table a b / c d, with the odds ratio as a parameter
// (Fisher's noncentral hypergeometric distribution; odds ratio 1 is the
// ordinary hypergeometric distribution of Fisher's test).
class FourFoldConditional {
public:
    // Margins that allow kFourFoldConditionalLimit tables or more are refused
    // (CheckError): the distribution is held table by table.
    FourFoldConditional(long long a, long long b, long long c, long long d);

    // Only one table has these margins: the distribution says nothing.
    bool degenerate() const { return lo_ == hi_; }
    bool atLowest() const { return observed_ == lo_; }
    bool atHighest() const { return observed_ == hi_; }

    // Probabilities of a = lo … hi under odds ratio exp(logOdds).
    std::vector<long double> probabilities(long double logOdds) const;
    // The mean of a under odds ratio exp(logOdds).
    long double mean(long double logOdds) const;
    // P(a ≥ observed) and P(a ≤ observed) under odds ratio exp(logOdds).
    long double upperTail(long double logOdds) const;
    long double lowerTail(long double logOdds) const;
    // Index of the observed table in probabilities().
    std::size_t observedIndex() const { return static_cast<std::size_t>(observed_ - lo_); }

private:
    long long lo_ = 0, hi_ = 0, observed_ = 0;
    std::vector<long double> logWeights_;  // ln of C(c1, i)·C(c2, r1 − i) over that of the most probable table
};

// How many tables with the margins of a four-fold table the exact results
// hold at most (64 MB of weights).
inline constexpr long long kFourFoldConditionalLimit = 1LL << 22;

// Two-sided exact p-values of a whole table, unrounded: every table no more
// probable than the observed one (ties judged by notMoreProbable), and the
// mid-P value, which counts the tables as probable as the observed one by half
// (so ½ when the observed table is the only one with its margins).
struct FisherProbabilityRule {
    long double p = 1;
    long double midP = 1;
    int p_dec = 4;  // the decimals they were rounded to, once they are
};
FisherProbabilityRule fisherProbabilityRule(long long a, long long b, long long c, long long d);

// The conditional maximum-likelihood odds ratio with its exact 95% interval
// (each limit leaves 2.5% in its tail of the noncentral hypergeometric
// distribution), unrounded. The estimate and upper limit are +∞ when a is at
// the top of its range (b or c is 0), the estimate and lower limit 0 at the
// bottom (a or d is 0). Nothing when only one table has the margins.
struct ConditionalOddsRatio {
    long double estimate = 1, lower = 0, upper = 0;
};
std::optional<ConditionalOddsRatio> conditionalOddsRatio(long long a, long long b, long long c, long long d);

}  // namespace tallymere
