#pragma once
// Small helpers for tests of procedures that complete a text grid.

#include <string>
#include <vector>

#include "stats/text_grid.hpp"

namespace tallymere::test_grid {

using Rows = std::vector<std::vector<std::string>>;

// Writes data rows into the data cells, from cell (1, 1).
inline TextGrid withData(TextGrid g, const Rows& data) {
    for (std::size_t r = 0; r < data.size(); ++r)
        for (std::size_t c = 0; c < data[r].size(); ++c)
            g.setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, data[r][c]);
    return g;
}

// Every cell of the grid, headers included.
inline Rows cells(const TextGrid& g) {
    Rows out;
    for (int r = 0; r < g.RowCount(); ++r) {
        out.emplace_back();
        for (int c = 0; c < g.ColCount(); ++c) out.back().push_back(g.cell(c, r));
    }
    return out;
}

}  // namespace tallymere::test_grid
