#pragma once
// The T tables (T界值表) of the Wilcoxon signed-rank and rank-sum tests, and
// the p ranges read from them. Each cell holds the lower and upper bound of
// T at a two-sided α; as the textbooks read them, a T inside the bounds has
// p > α, and a T equal to a bound or beyond it has p ≤ α.

#include <optional>
#include <string>

#include "stats/critical_tables.hpp"

namespace tallymere {

// Signed-rank T table: n = 5 … 50 non-zero differences, one row each.
const CriticalTable& signedRankTTable();
// Rank-sum T table: n1 = 2 … 10 (the smaller sample), n2 − n1 = 0 … 10.
const CriticalTable& rankSumTTable();

inline constexpr int kSignedTableFirstN = 5, kSignedTableLastN = 50;
inline constexpr int kRankSumTableFirstN1 = 2, kRankSumTableLastN1 = 10, kRankSumTableMostExtra = 10;

// The p range of T = min(T+, T−) of n non-zero differences, as report
// markup: "p>0.10", "0.05&lt;p≤0.10", "0.02&lt;p≤0.05", "0.01&lt;p≤0.02" or
// "p≤0.01"; nothing when n is outside the table.
std::optional<std::string> signedRankRange(long double T, int n);
// The same for T, the rank sum of the smaller sample of n1 (n1 ≤ n2).
std::optional<std::string> rankSumRange(long double T, int n1, int n2);

}  // namespace tallymere
