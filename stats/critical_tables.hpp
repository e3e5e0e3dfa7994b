#pragma once
// The six built-in tables of critical values of t, F and chi-square, held as
// grids of cell texts, and the two lookups that turn a t or F statistic into
// a p-value range. Cells are addressed (column, row) from 0; column 0 holds
// the degrees of freedom, the header row(s) the levels.

#include <string>
#include <string_view>

#include "stats/text_grid.hpp"

namespace tallymere {

class CriticalTable {
public:
    // A table over colCount × rowCount cell texts stored row by row.
    constexpr CriticalTable(int colCount, int rowCount, int fixedRows, const char* const* cells)
        : colCount_(colCount), rowCount_(rowCount), fixedRows_(fixedRows), cells_(cells) {}

    // Number of columns, header column included.
    int ColCount() const { return colCount_; }
    // Number of rows, header rows included.
    int RowCount() const { return rowCount_; }
    // Header rows: 2 in the browsable t table, 1 elsewhere. Column 0 is the
    // one fixed column of every table.
    int FixedRows() const { return fixedRows_; }
    // The text of a cell; empty outside the table.
    std::string_view cell(int col, int row) const;

private:
    int colCount_, rowCount_, fixedRows_;
    const char* const* cells_;
};

// t lookup table (never shown): two-sided critical values of t at 0.1, 0.05
// and 0.01 for 1 to 600 degrees of freedom, 3 decimals.
const CriticalTable& tjyjzGrid1();
// F lookup table (never shown): upper 5% points of F, 3 significant figures.
const CriticalTable& fzbGrid1();
// Browsable chi-square table: upper-tail quantiles, 2 decimals and a blank.
const CriticalTable& kfzbStringGrid1();
// Browsable t table with two header rows (two-sided and one-sided levels).
const CriticalTable& tzbStringGrid1();
// Browsable F table at α = 0.05 (the same cells as fzbGrid1).
const CriticalTable& fzbStringGrid1();
// Browsable F table at α = 0.01.
const CriticalTable& fzbStringGrid2();

// A copy of a table as a text grid (one fixed column, the table's fixed rows),
// for a window that shows it.
TextGrid criticalTableGrid(const CriticalTable& table);

// Two-sided p range of |t| at df degrees of freedom from the t lookup table:
// "p>0.05", "p=0.05", "0.01&lt;p<0.05", "p=0.01" or "p<0.01". absT is the
// unrounded statistic, compared with the value of the stored cell texts. A df
// outside 1 to 600 has no row: CheckError naming the limit.
std::string tRangeFromTable(long double absT, int df);
// The largest df the t lookup table has a row for (600).
int tTableLastDf();

// p range of a variance ratio F (larger over smaller) from the 5% F table:
// "p=0.05", "p<0.05", "p>0.05", or "请查F界值表" when dfDen >= 1000 or
// dfNum >= 500. A df between two keys uses the smaller key.
std::string fRangeFromTable(long double F, int dfNum, int dfDen);

}  // namespace tallymere
