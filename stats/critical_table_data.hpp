#pragma once
// The stored cell texts of the critical value tables, row after row
// (cell (col, row) is at row * column count + col). Defined in the generated
// critical_table_data.cpp; read them through critical_tables.hpp.

namespace tallymere::table_data {

extern const char* const tjyjzGrid1Cells[601 * 4];
extern const char* const fzb05Cells[51 * 31];
extern const char* const fzb01Cells[51 * 31];
extern const char* const kfzbStringGrid1Cells[39 * 14];
extern const char* const tzbStringGrid1Cells[53 * 9];

}  // namespace tallymere::table_data
