/*
 * Hands out views over stored tables of critical values and turns a t or F statistic into a
 * p-value range. The accessors return references to static views that own no text, so a reference
 * stays valid for the whole run. A lookup picks its cells by degrees of freedom, parses their
 * texts into numbers and compares these with the statistic. The outcome therefore rests on the
 * rounded values in the cells, not on a computed distribution.
 */
#include "stats/critical_tables.hpp"

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "report/document.hpp"
#include "stats/critical_table_data.hpp"

namespace tallymere {

// In a table of 4 columns, cell (2, 5) is entry 5 * 4 + 2 = 22. The bounds test comes first
// because the array pointer carries no length.
std::string_view CriticalTable::cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return {};
    return cells_[row * colCount_ + col];
}

const CriticalTable& tjyjzGrid1() {
    static constexpr CriticalTable table(4, 601, 1, table_data::tjyjzGrid1Cells);
    return table;
}

const CriticalTable& fzbGrid1() {
    static constexpr CriticalTable table(31, 51, 1, table_data::fzb05Cells);
    return table;
}

const CriticalTable& kfzbStringGrid1() {
    static constexpr CriticalTable table(14, 39, 1, table_data::kfzbStringGrid1Cells);
    return table;
}

const CriticalTable& tzbStringGrid1() {
    static constexpr CriticalTable table(9, 53, 2, table_data::tzbStringGrid1Cells);
    return table;
}

const CriticalTable& fzbStringGrid1() {
    static constexpr CriticalTable table(31, 51, 1, table_data::fzb05Cells);
    return table;
}

const CriticalTable& fzbStringGrid2() {
    static constexpr CriticalTable table(31, 51, 1, table_data::fzb01Cells);
    return table;
}

TextGrid criticalTableGrid(const CriticalTable& table) {
    TextGrid grid(table.ColCount(), table.RowCount(), 1, table.FixedRows());
    for (int row = 0; row < table.RowCount(); ++row)
        for (int col = 0; col < table.ColCount(); ++col) grid.setCell(col, row, std::string(table.cell(col, row)));
    return grid;
}

namespace {

long double cellValue(const CriticalTable& table, int col, int row) { return parseNumber(table.cell(col, row)); }

// The last key not above df among the numeric keys of column 0 (rows) or of
// row 0 (columns); the keys ascend and "∞" is skipped.
int rowForDf(const CriticalTable& table, int df) {
    // Row 0 is the header, so 0 doubles as the answer when no key is at or below df. The scan
    // keeps the last match, which is the nearest key only while the keys ascend.
    int found = 0;
    long double key = 0;
    for (int row = 1; row < table.RowCount(); ++row)
        if (readsAsNumber(table.cell(0, row), &key) && key <= df) found = row;
    return found;
}

int colForDf(const CriticalTable& table, int df) {
    int found = 0;
    long double key = 0;
    for (int col = 1; col < table.ColCount(); ++col)
        if (readsAsNumber(table.cell(col, 0), &key) && key <= df) found = col;
    return found;
}

}  // namespace

int tTableLastDf() { return tjyjzGrid1().RowCount() - 1; }  // row df holds df degrees of freedom

std::string tRangeFromTable(long double absT, int df) {
    const CriticalTable& table = tjyjzGrid1();
    const int last = tTableLastDf();
    if (df < 1 || df > last)
        throw CheckError("自由度为" + std::to_string(df) + "，超出t界值表的范围（自由度1～" + std::to_string(last) +
                         "），不能确定p值范围。");
    const long double c05 = cellValue(table, 2, df), c01 = cellValue(table, 3, df);
    // The tests rely on their order and on c05 being below c01. With cells 2.228 and 3.169, a t of
    // 2.5 fails the first two tests and passes the third.
    if (absT < c05) return "p>0.05";
    if (absT == c05) return "p=0.05";
    if (absT < c01) return std::string(report::kBetweenRange);
    if (absT == c01) return "p=0.01";
    return "p<0.01";
}

std::string fRangeFromTable(long double F, int dfNum, int dfDen) {
    if (dfNum < 1 || dfDen < 1) throw CheckError("自由度应不小于1，不能查F界值表。");
    // Large degrees of freedom are turned away before the lookup, which would otherwise settle on
    // the last numeric key.
    if (dfDen >= 1000 || dfNum >= 500) return "请查F界值表";
    const CriticalTable& table = fzbGrid1();
    const long double c = cellValue(table, colForDf(table, dfNum), rowForDf(table, dfDen));
    if (F == c) return "p=0.05";
    return F > c ? "p<0.05" : "p>0.05";
}

}  // namespace tallymere
