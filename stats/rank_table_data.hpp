#pragma once
// The stored T tables of the rank tests (generated rank_table_data.cpp):
// cell texts row after row, and per table row the lower bounds at
// α = 0.10, 0.05, 0.02, 0.01 (−1: none). Read them through rank_tables.hpp.

namespace tallymere::table_data {

extern const char* const signedRankTableCells[47 * 5];
extern const char* const rankSumTableCells[100 * 6];
extern const int signedRankLowerBounds[46 * 4];
extern const int rankSumLowerBounds[99 * 4];

}  // namespace tallymere::table_data
