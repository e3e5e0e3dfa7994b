/*
 * Stores a grid of texts as one vector of strings per row and turns blocks of it into
 * tab-separated text and back. No stored row ends in an empty cell, so code that shortens a row or
 * empties its last cell has to trim it afterwards, and a read past a row's stored end gives an
 * empty text. Changes of the grid's size finish in clampFocus, which brings focus and selection
 * back within the new bounds. Pasted text goes through pasteLines, then a PasteFieldCursor for
 * each line, then setCell, starting at the focused cell.
 */
#include "stats/text_grid.hpp"

#include <algorithm>
#include <cstring>

#include "base/numbers.hpp"

namespace tallymere {

namespace {

// Drops the empty cells at the end of a row's storage.
void trimRow(std::vector<std::string>& row) {
    while (!row.empty() && row.back().empty()) row.pop_back();
}

}  // namespace

TextGrid::TextGrid(int colCount, int rowCount, int fixedCols, int fixedRows)
    : colCount_(std::max(colCount, 0)),
      fixedCols_(fixedCols),
      fixedRows_(fixedRows),
      rows_(static_cast<std::size_t>(std::max(rowCount, 0))),
      col_(fixedCols),
      row_(fixedRows),
      selection_{fixedCols, fixedRows, fixedCols, fixedRows} {
    clampFocus();
}

void TextGrid::setColCount(int count) {
    colCount_ = std::max(count, 0);
    const std::size_t cols = static_cast<std::size_t>(colCount_);
    for (auto& row : rows_) {
        // Cells past a row's stored end are empty already, so growing the grid changes no row.
        if (row.size() <= cols) continue;
        row.resize(cols);
        // The cut can leave an empty cell at the end: {"a", "", "b"} cut to two columns is {"a",
        // ""} and is trimmed to {"a"}.
        trimRow(row);
    }
    clampFocus();
}

void TextGrid::setRowCount(int count) {
    rows_.resize(static_cast<std::size_t>(std::max(count, 0)));
    clampFocus();
}

// The focus keeps its row number, so it ends up on the row that moved up; only when that number is
// past the new last row does clampFocus pull it back.
void TextGrid::deleteRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    rows_.erase(rows_.begin() + row);
    clampFocus();
}

void TextGrid::deleteCol(int col) {
    if (col < 0 || col >= colCount_) return;
    const std::size_t c = static_cast<std::size_t>(col);
    for (auto& r : rows_) {
        // A row that ends before this column has nothing here to remove and nothing to its right
        // to shift.
        if (c >= r.size()) continue;
        r.erase(r.begin() + col);
        trimRow(r);
    }
    --colCount_;
    clampFocus();
}

// Returns a reference into the row's storage, or to one shared empty string for a cell that is not
// stored. A reference into a row must not be used after that row has been changed.
const std::string& TextGrid::cell(int col, int row) const {
    static const std::string none;
    if (col < 0 || row < 0 || col >= colCount_ || row >= RowCount()) return none;
    const auto& r = rows_[static_cast<std::size_t>(row)];
    const std::size_t c = static_cast<std::size_t>(col);
    return c < r.size() ? r[c] : none;
}

void TextGrid::setCell(int col, int row, std::string text) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= RowCount()) return;
    auto& r = rows_[static_cast<std::size_t>(row)];
    const std::size_t c = static_cast<std::size_t>(col);
    if (c < r.size()) {
        r[c] = std::move(text);
        // Only a write to the last stored cell can leave an empty one at the end.
        if (c + 1 == r.size()) trimRow(r);
    } else if (!text.empty()) {
        // The gap between the old end and this cell fills with empty strings. An empty text past
        // the end needs no storage, so it is not written.
        r.resize(c + 1);
        r[c] = std::move(text);
    }
}

void TextGrid::clearRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    rows_[static_cast<std::size_t>(row)].clear();
}

void TextGrid::clearCol(int col) {
    for (int r = 0; r < RowCount(); ++r) setCell(col, r, {});
}

// Focus and selection keep their positions and do not follow the moved row.
void TextGrid::moveRow(int from, int to, int firstCol) {
    if (from == to || from < 0 || to < 0 || from >= RowCount() || to >= RowCount()) return;
    const auto first = rows_.begin() + std::min(from, to), last = rows_.begin() + std::max(from, to) + 1;
    // A whole row moves as one; kept header cells then go back to their rows.
    std::vector<std::string> kept;
    for (int r = std::min(from, to); r <= std::max(from, to); ++r)
        for (int c = 0; c < firstCol; ++c) kept.push_back(cell(c, r));
    if (from < to) {
        // Rotating by one place puts `from` at `to` and shifts the rest: moving row 2 to row 4
        // turns the order 2, 3, 4 into 3, 4, 2.
        std::rotate(first, first + 1, last);
    } else {
        std::rotate(first, last - 1, last);
    }
    // The kept cells are written back in the row and column order in which they were read, so a
    // single iterator matches them up.
    auto text = kept.begin();
    for (int r = std::min(from, to); r <= std::max(from, to); ++r)
        for (int c = 0; c < firstCol; ++c) setCell(c, r, std::move(*text++));
}

void TextGrid::moveCol(int from, int to, int firstRow) {
    if (from == to || from < 0 || to < 0 || from >= colCount_ || to >= colCount_) return;
    const int step = from < to ? 1 : -1;
    for (int r = std::max(firstRow, 0); r < RowCount(); ++r) {
        // Copied first, because the first step below overwrites this cell. Moving column 1 to 3
        // sets 1 from 2, 2 from 3, and then 3 from the copy.
        std::string moving = cell(from, r);
        // setCell takes its text by value, so the neighbour is copied before the row's storage can
        // be resized or trimmed.
        for (int c = from; c != to; c += step) setCell(c, r, cell(c + step, r));
        setCell(to, r, std::move(moving));
    }
}

void TextGrid::setFocus(int col, int row) {
    col_ = col;
    row_ = row;
    selection_ = {col, row, col, row};
    clampFocus();
}

void TextGrid::setSelection(GridRect rect) {
    const int lastCol = std::max(colCount_ - 1, fixedCols_), lastRow = std::max(RowCount() - 1, fixedRows_);
    rect.left = std::clamp(std::min(rect.left, rect.right), fixedCols_, lastCol);
    rect.right = std::clamp(std::max(rect.left, rect.right), fixedCols_, lastCol);
    rect.top = std::clamp(std::min(rect.top, rect.bottom), fixedRows_, lastRow);
    rect.bottom = std::clamp(std::max(rect.top, rect.bottom), fixedRows_, lastRow);
    selection_ = rect;
    if (col_ < rect.left || col_ > rect.right || row_ < rect.top || row_ > rect.bottom) {
        col_ = rect.left;
        row_ = rect.top;
    }
}

void TextGrid::selectAll() {
    const int keepCol = col_, keepRow = row_;
    setSelection({fixedCols_, fixedRows_, colCount_ - 1, RowCount() - 1});
    col_ = keepCol;
    row_ = keepRow;
}

// Clips the rectangle to the grid, then handles each row in the cheapest way its stored length
// allows, with a swap cell by cell as the general case. If nothing of the rectangle lies in the
// grid, or `held` starts right of it, both sides stay as they are.
void TextGrid::swapCells(const GridRect& rect, CellRows& held, int heldFrom) {
    const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, RowCount() - 1);
    const int left = std::max(rect.left, 0), right = std::min(rect.right, colCount_ - 1);
    if (top > bottom || left > right || heldFrom > left) return;
    // One entry for each row of the unclipped rectangle, since entries are indexed from rect.top
    // even where the rectangle begins above the grid.
    held.resize(static_cast<std::size_t>(rect.bottom - rect.top + 1));
    const std::size_t width = static_cast<std::size_t>(right - left + 1);
    // For columns 2 to 4 with heldFrom 1, width is 3, lead 2, end 5 and from 1: held entry 1 pairs
    // with column 2.
    const std::size_t lead = static_cast<std::size_t>(left), end = static_cast<std::size_t>(right + 1);
    // The held entry of column `left`.
    const std::size_t from = static_cast<std::size_t>(left - heldFrom);
    for (int r = top; r <= bottom; ++r) {
        auto& row = rows_[static_cast<std::size_t>(r)];
        auto& other = held[static_cast<std::size_t>(r - rect.top)];
        if (heldFrom == 0 && left == 0 && right == colCount_ - 1) {
            // The whole row: its storage changes hands.
            std::swap(row, other);
            // Held entries past the last column must not get into the grid's storage.
            if (row.size() > width) row.resize(width);
            trimRow(row);
            trimRow(other);
            continue;
        }
        if (heldFrom == 0 && row.size() <= end && other.size() <= end) {
            // Nothing right of the rectangle: the storage changes hands, and
            // the row's cells left of the rectangle go back to it.
            std::swap(row, other);
            // `other` now holds the grid's old row. With lead 2, a row {"h", "a", "b"} and held
            // {"", "", "x"} end as {"h", "a", "x"} and {"", "", "b"}.
            std::size_t kept = std::min(lead, other.size());
            while (kept > 0 && other[kept - 1].empty()) --kept;
            if (row.size() < kept) row.resize(kept);
            for (std::size_t k = 0; k < std::min(lead, row.size()); ++k) {
                if (k < kept) {
                    row[k] = std::move(other[k]);
                    // A moved-from string has an unspecified value, so it is cleared to count as
                    // empty.
                    other[k].clear();
                } else {
                    row[k].clear();  // held, not the rectangle's
                }
            }
            trimRow(row);
            trimRow(other);
            continue;
        }
        if (from == 0 && row.size() <= lead && other.size() <= width) {
            // Nothing in the row from the rectangle on (a paste below the
            // data): the held cells become the row, behind the row's cells
            // left of the rectangle, and the rectangle's empty cells are held.
            other.insert(other.begin(), lead, std::string());
            // With lead 2, a row {"a"} and held {"x", "y"}: held becomes {"", "", "x", "y"}, and
            // then {"a", "", "x", "y"} once the row's own cell is in place.
            for (std::size_t k = 0; k < row.size(); ++k) other[k] = std::move(row[k]);
            std::swap(row, other);
            other.clear();
            trimRow(row);
            continue;
        }
        // Both sides are padded to cover the rectangle so that every pair exists; cells outside it
        // stay where they are, and the padding is trimmed off again.
        if (row.size() < end) row.resize(end);
        if (other.size() < from + width) other.resize(from + width);
        for (std::size_t k = 0; k < width; ++k) std::swap(row[lead + k], other[from + k]);
        trimRow(row);
        trimRow(other);
    }
}

void TextGrid::clearData() {
    const std::size_t headers = static_cast<std::size_t>(std::max(fixedCols_, 0));
    for (std::size_t r = static_cast<std::size_t>(std::max(fixedRows_, 0)); r < rows_.size(); ++r) {
        auto& row = rows_[r];
        if (row.size() <= headers) continue;
        row.resize(headers);
        // The header cells that remain may themselves be empty at the end.
        trimRow(row);
    }
}

// Has to run after each change of the row or column count. Focus and selection are clamped to the
// same bounds, so a focus inside the selection stays inside: with one fixed column, selection 2 to
// 4 and focus 4, shrinking to three columns puts both at column 2.
void TextGrid::clampFocus() {
    // std::clamp needs its upper bound no lower than its lower one. In a grid with no non-fixed
    // cell the bound is therefore the fixed count, and the focus rests just outside the grid,
    // where cell reads empty and setCell does nothing.
    const int lastCol = std::max(colCount_ - 1, fixedCols_), lastRow = std::max(RowCount() - 1, fixedRows_);
    col_ = std::clamp(col_, fixedCols_, lastCol);
    row_ = std::clamp(row_, fixedRows_, lastRow);
    GridRect s = selection_;
    s.left = std::clamp(s.left, fixedCols_, lastCol);
    s.right = std::clamp(s.right, fixedCols_, lastCol);
    s.top = std::clamp(s.top, fixedRows_, lastRow);
    s.bottom = std::clamp(s.bottom, fixedRows_, lastRow);
    if (col_ < s.left || col_ > s.right || row_ < s.top || row_ > s.bottom) s = {col_, row_, col_, row_};
    selection_ = s;
}

bool blankCell(const TextGrid& grid, int col, int row) {
    const std::string& text = grid.cell(col, row);
    // The cast matters where char is signed: bytes from 128 up, as in UTF-8 letters, would
    // otherwise be negative and count as blank. An empty text is blank too.
    return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) <= 32; });
}

long double countOrZero(TextGrid& grid, int col, int row) {
    if (!blankCell(grid, col, row)) return parseNumber(grid.cell(col, row));
    grid.setCell(col, row, "0");
    return 0;
}

std::string StringGridSelectText(const TextGrid& grid) {
    const GridRect s = grid.selection();
    std::string text;
    for (int r = s.top; r <= s.bottom; ++r) {
        for (int c = s.left; c <= s.right; ++c) {
            // The TAB goes before each cell but the first, so empty cells keep their place: "a",
            // "" and "c" give "a", two TABs, "c".
            if (c > s.left) text += '\t';
            text += grid.cell(c, r);
        }
        text += "\r\n";
    }
    return text;
}

bool moveOnEnter(TextGrid& grid, bool ctrlStep) {
    const int lastCol = grid.ColCount() - 1, lastRow = grid.RowCount() - 1;
    const int first = grid.FixedCols();
    int col = grid.Col(), row = grid.Row();
    if (col == lastCol && row == lastRow) return true;
    if (col != lastCol) {
        ++col;
    } else {
        col = first;
        ++row;
    }
    // Applied after the ordinary step. With columns 1 to 4 open to the focus, Ctrl+Enter in column
    // 2 steps to 3 and goes on to column 1 of the next row, while in column 3 it steps to 4 and
    // stays there.
    if (ctrlStep && col != lastCol) {
        col = first;
        row = std::min(row + 1, lastRow);
    }
    grid.setFocus(col, row);
    return false;
}

// The results are views into `text`, which must outlive them.
std::vector<std::string_view> pasteLines(std::string_view text) {
    std::vector<std::string_view> lines;
    const std::size_t size = text.size();
    // An empty view may have a null data pointer, which memchr must not be given.
    if (size == 0) return lines;
    // The next CR and the next LF, each looked for with memchr only once the
    // lines have passed the one found before: a single sweep for each.
    const auto next = [&](char ch, std::size_t from) {
        const void* at = std::memchr(text.data() + from, ch, size - from);
        // `size` stands for "none left". It is never below `start` inside the loop, so a character
        // that has run out is not searched for again.
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : size;
    };
    std::size_t start = 0, cr = next('\r', 0), lf = next('\n', 0);
    while (start < size) {
        if (cr < start) cr = next('\r', start);
        if (lf < start) lf = next('\n', start);
        const std::size_t end = std::min(cr, lf);
        lines.push_back(text.substr(start, end - start));
        if (end == size) break;
        // CR LF counts as one break. "a\r\n\r\nb" gives "a", an empty line and "b"; after a final
        // break `start` equals `size` and the loop ends without another line.
        start = end + (text[end] == '\r' && end + 1 < size && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

namespace {

bool isBlank(char ch) { return static_cast<unsigned char>(ch) <= 32; }

// A quoted field from the opening quote at `at`: up to the next double quote
// that is not doubled, "" standing for one quote. Returns the index after
// the closing quote (the end of the line for an unclosed quote).
std::size_t readQuoted(std::string_view line, std::size_t at, std::string& field) {
    // Appends to `field`, so callers clear it first. For "a""b"c the field becomes a"b and the
    // index returned is that of c.
    std::size_t i = at + 1;
    while (i < line.size()) {
        if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                i += 2;
                continue;
            }
            return i + 1;
        }
        field += line[i++];
    }
    return i;
}

}  // namespace

PasteFieldCursor::PasteFieldCursor(std::string_view line, PasteRule rule)
    : line_(line),
      tabs_(rule == PasteRule::Block || line.find('\t') != std::string_view::npos),
      block_(rule == PasteRule::Block) {}

bool PasteFieldCursor::next(std::string& field) {
    std::string_view view;
    if (!next(view, field)) {
        field.clear();
        return false;
    }
    // A quoted field was written straight into `field`, and the view already points there; any
    // other view points into the line and has to be copied.
    if (view.data() != field.data()) field.assign(view);
    return true;
}

bool PasteFieldCursor::next(std::string_view& field, std::string& buffer) {
    if (done_) return false;
    const std::size_t size = line_.size();
    if (tabs_) {
        // Fields separated by each TAB; blanks are part of their field.
        if (!block_ && pos_ < size && line_[pos_] == '"') {
            buffer.clear();
            pos_ = readQuoted(line_, pos_, buffer);
            field = buffer;
            // The position stays on that text, with no TAB consumed: "a"b followed by a TAB and c
            // gives a, b and c.
            if (pos_ < size && line_[pos_] != '\t') return true;  // text after the quote starts the next field
        } else {
            // A plain loop: fields are short, where memchr's call costs more.
            std::size_t end = pos_;
            while (end < size && line_[end] != '\t') ++end;
            field = line_.substr(pos_, end - pos_);
            pos_ = end;
        }
        if (pos_ >= size) {
            // The field just read is still returned; only the following call reports the end.
            done_ = true;
        } else {
            // After a TAB at the very end the position equals the size but the cursor is not done,
            // so the next call yields the empty last field.
            ++pos_;  // the TAB; a field follows it, if only an empty one
        }
        return true;
    }
    // Fields separated by runs of blanks and control characters.
    while (pos_ < size && isBlank(line_[pos_])) ++pos_;
    // Blanks at the end of the line yield no field.
    if (pos_ >= size) {
        done_ = true;
        return false;
    }
    if (line_[pos_] == '"') {
        buffer.clear();
        pos_ = readQuoted(line_, pos_, buffer);
        field = buffer;
    } else {
        const std::size_t start = pos_;
        while (pos_ < size && !isBlank(line_[pos_])) ++pos_;
        field = line_.substr(start, pos_ - start);
    }
    return true;
}

std::vector<std::string> pasteFields(std::string_view line) {
    std::vector<std::string> fields;
    PasteFieldCursor cursor(line);
    for (std::string field; cursor.next(field);) fields.push_back(field);
    return fields;
}

void StringGridPasteText(TextGrid& grid, std::string_view text, PasteRule rule) {
    const std::vector<std::string_view> lines = pasteLines(text);
    std::string field;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line takes up a row even if it has no fields. Under PasteRule::Text an empty line
        // leaves its row unchanged, while under Block its single empty field empties the cell in
        // the focused column. Cells to the right of a line's last field keep their text.
        const int row = grid.Row() + static_cast<int>(i);
        if (row >= grid.RowCount()) break;
        PasteFieldCursor cursor(lines[i], rule);
        // Fields beyond the last column are dropped unread.
        for (int col = grid.Col(); col < grid.ColCount() && cursor.next(field); ++col) grid.setCell(col, row, field);
    }
}

// Header cells are not reached, because the selection is kept clear of them.
void StringGridDelSelectText(TextGrid& grid) {
    const GridRect s = grid.selection();
    for (int r = s.top; r <= s.bottom; ++r)
        for (int c = s.left; c <= s.right; ++c) grid.setCell(c, r, {});
}

}  // namespace tallymere
