#pragma once
// The text grid that every grid page, the data sheet and the batch window
// edit, and that the procedures read and complete: a rectangle of text cells
// addressed (column, row) from 0, with fixed header rows and columns, a
// focused cell and a rectangular selection. The grid stores no numbers.
//
// A row stores its cells only up to its last non-empty one; the cells beyond
// are empty without taking memory, so a wide or long grid costs what its
// texts hold, not rows × columns.

#include <string>
#include <string_view>
#include <vector>

namespace tallymere {

struct GridRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
    bool operator==(const GridRect&) const = default;
};

class TextGrid {
public:
    // An empty grid; the first fixedCols columns and fixedRows rows are headers.
    TextGrid(int colCount, int rowCount, int fixedCols = 1, int fixedRows = 1);

    // Number of columns, header columns included.
    int ColCount() const { return colCount_; }
    // Number of rows, header rows included.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Number of header columns (0 or 1).
    int FixedCols() const { return fixedCols_; }
    // Number of header rows.
    int FixedRows() const { return fixedRows_; }

    // Sets the column count: growing adds empty cells, shrinking drops the last columns.
    void setColCount(int count);
    // Sets the row count: growing adds empty rows, shrinking drops the last ones.
    void setRowCount(int count);
    // Removes one row; the rows below move up. A row outside the grid is ignored.
    void deleteRow(int row);
    // Removes one column; the columns to its right move left.
    void deleteCol(int col);

    // The text of a cell; empty outside the grid.
    const std::string& cell(int col, int row) const;
    // Sets the text of a cell; a cell outside the grid is ignored.
    void setCell(int col, int row, std::string text);
    // Empties every cell of one row, headers included.
    void clearRow(int row);
    // Empties every cell of one column, headers included.
    void clearCol(int col);
    // Moves the cells of row `from` to row `to`; the rows between shift by
    // one toward `from`. Cells left of firstCol (the header column) stay.
    // Rows outside the grid are ignored.
    void moveRow(int from, int to, int firstCol = 0);
    // Moves the cells of column `from` to column `to`, the columns between
    // shifting by one; cells above firstRow (the header row) stay.
    void moveCol(int from, int to, int firstRow = 0);

    // Column of the focused cell, always a non-fixed cell (while the grid has one).
    int Col() const { return col_; }
    // Row of the focused cell.
    int Row() const { return row_; }
    // Moves the focus and makes the selection that single cell.
    void setFocus(int col, int row);

    // The selection, kept inside the non-fixed cells; it holds the focus.
    GridRect selection() const { return selection_; }
    // Selects a rectangle cut back to the non-fixed cells; a focus outside it
    // moves to its top-left cell.
    void setSelection(GridRect rect);
    // Selects every non-fixed cell; the focus stays.
    void selectAll();
    // Empties every non-fixed cell.
    void clearData();

    // The cells of a rectangle held outside a grid, one entry per row of the
    // rectangle, each row's texts from its left column on; a short or empty
    // row stands for empty cells. Undo keeps what an edit replaced in one.
    using CellRows = std::vector<std::vector<std::string>>;
    // Exchanges the cells of rect (within the grid) with `held`: afterwards
    // the grid shows what `held` held and `held` holds what the grid showed.
    // Nothing is copied; a rectangle as wide as the grid exchanges whole rows.
    void swapCells(const GridRect& rect, CellRows& held) { swapCells(rect, held, rect.left); }
    // The same exchange with held rows whose entry k is the cell of column
    // heldFrom + k (heldFrom at most rect.left). Entries left of rect.left
    // are not the rectangle's: they never reach the grid.
    // With heldFrom 0, a row with nothing right of the rectangle (in the grid
    // and in `held`) changes hands whole, only its cells left of the
    // rectangle going back: a paste gathers its rows that way, so that they
    // move into the sheet without a cell being shifted.
    void swapCells(const GridRect& rect, CellRows& held, int heldFrom);

private:
    void clampFocus();
    int colCount_;
    int fixedCols_, fixedRows_;
    // One entry per row, each holding the row's cells up to its last
    // non-empty one (never an empty cell at its end).
    std::vector<std::vector<std::string>> rows_;
    int col_, row_;
    GridRect selection_;
};

// True when a cell holds nothing but blanks: a count left out of a typed table.
bool blankCell(const TextGrid& grid, int col, int row);
// Reads a count of a typed table: a blank cell is rewritten "0" and read as
// 0, so the grid shows what was computed; any other text must read as a
// number (parseNumber). The tables check their cells (blankCell,
// readsAsNumber) before they change anything, so text is refused with the
// grid untouched rather than counted as 0.
long double countOrZero(TextGrid& grid, int col, int row);

// The selection as block text: cells joined by TAB, every row ended by CR LF.
std::string StringGridSelectText(const TextGrid& grid);

// How a pasted text is cut into fields.
enum class PasteRule {
    // Text from anywhere (a spreadsheet, a text file): the field rule of
    // pasteFields.
    Text,
    // Block text that this program's own grids copied (StringGridSelectText):
    // every line is split at each TAB and nothing else, so a line without a
    // TAB is one field and an empty line one empty field, and quotes are
    // kept. A one-column block, blanks and empty cells included, then comes
    // back exactly as it was copied.
    Block,
};

// Writes a pasted text into the grid from the focused cell: lines end at
// CR LF, CR or LF; fields follow the rule, and an empty field empties its
// cell. Lines and fields that fall outside the grid are dropped; the grid
// never grows. A block copied with StringGridSelectText of several columns
// pastes back as the same cells under either rule, a block of one column
// under PasteRule::Block.
void StringGridPasteText(TextGrid& grid, std::string_view text, PasteRule rule = PasteRule::Text);

// Empties every cell of the selection.
void StringGridDelSelectText(TextGrid& grid);

// Enter in a contingency grid: along the row, then to column 1 of the next
// row. On the last cell the focus stays and true is returned (the page then
// computes). With ctrlStep (Ctrl+Enter on the row-by-column grid), a focus
// that did not end in the last column moves on to column 1 of the next row,
// never beyond the last row.
bool moveOnEnter(TextGrid& grid, bool ctrlStep);

// The lines of a pasted text (a final line break makes no further line).
std::vector<std::string_view> pasteLines(std::string_view text);

// The fields of one pasted line. A line that holds a TAB is split at each
// TAB: two TABs in a row enclose an empty field, and blanks belong to their
// field, so block text from a grid or a spreadsheet keeps its columns. A line
// without a TAB is split at runs of characters with codes 32 or below, which
// yield no empty fields ("1 2 3" from a text file gives three fields). In
// both, a field that starts with a double quote runs to the next lone double
// quote, with "" for one quote inside; what follows the closing quote starts
// the next field.
std::vector<std::string> pasteFields(std::string_view line);

// The fields of one pasted line one at a time, exactly as pasteFields gives
// them, for readers that keep only some of the fields of a long line.
class PasteFieldCursor {
public:
    // A cursor before the first field of `line`, which must outlive it.
    explicit PasteFieldCursor(std::string_view line, PasteRule rule = PasteRule::Text);
    // Puts the next field into `field` and returns true; false after the last.
    bool next(std::string& field);
    // The same without a copy: `field` views the line itself, or `buffer`
    // for a quoted field (written there without its quotes); it stays valid
    // until the next call.
    bool next(std::string_view& field, std::string& buffer);

private:
    std::string_view line_;
    std::size_t pos_ = 0;
    bool tabs_;
    bool block_;
    bool done_ = false;
};

}  // namespace tallymere
