#include "stats/rank_tables.hpp"

#include <array>

#include "stats/rank_table_data.hpp"

namespace tallymere {

const CriticalTable& signedRankTTable() {
    static const CriticalTable table(5, 47, 1, table_data::signedRankTableCells);
    return table;
}

const CriticalTable& rankSumTTable() {
    static const CriticalTable table(6, 100, 1, table_data::rankSumTableCells);
    return table;
}

namespace {

// The range of a T significant at `reached` of the four levels, from 0.10 on.
std::string rangeText(int reached) {
    static const std::array<const char*, 5> texts = {"p≤0.01", "0.01&lt;p≤0.02", "0.02&lt;p≤0.05", "0.05&lt;p≤0.10",
                                                     "p>0.10"};
    return texts[static_cast<std::size_t>(4 - reached)];
}

// The range from a row's four lower bounds: T at or beyond a bound is
// significant at that level; levels are nested, so the last one reached
// decides.
std::string rangeOf(const int* bounds, long double T, long double mirror) {
    int reached = 0;  // levels at which T is significant, from 0.10 on
    for (int level = 0; level < 4; ++level) {
        const int lower = bounds[level];
        if (lower < 0) break;
        const auto upper = mirror - static_cast<long double>(lower);
        if (T > static_cast<long double>(lower) && T < upper) break;
        reached = level + 1;
    }
    return rangeText(reached);
}

}  // namespace

std::optional<std::string> signedRankRange(long double T, int n) {
    if (n < kSignedTableFirstN || n > kSignedTableLastN) return std::nullopt;
    const int* bounds = table_data::signedRankLowerBounds + (n - kSignedTableFirstN) * 4;
    return rangeOf(bounds, T, static_cast<long double>(n) * (n + 1) / 2);
}

std::optional<std::string> rankSumRange(long double T, int n1, int n2) {
    if (n1 < kRankSumTableFirstN1 || n1 > kRankSumTableLastN1 || n2 < n1 || n2 - n1 > kRankSumTableMostExtra)
        return std::nullopt;
    const int row = (n1 - kRankSumTableFirstN1) * (kRankSumTableMostExtra + 1) + (n2 - n1);
    return rangeOf(table_data::rankSumLowerBounds + row * 4, T, static_cast<long double>(n1) * (n1 + n2 + 1));
}

}  // namespace tallymere
