#include "stats/text_grid.hpp"

#include <algorithm>

#include "base/numbers.hpp"

namespace tallymere {

TextGrid::TextGrid(int colCount, int rowCount, int fixedCols, int fixedRows)
    : colCount_(std::max(colCount, 0)),
      fixedCols_(fixedCols),
      fixedRows_(fixedRows),
      rows_(static_cast<std::size_t>(std::max(rowCount, 0)), std::vector<std::string>(static_cast<std::size_t>(colCount_))),
      col_(fixedCols),
      row_(fixedRows),
      selection_{fixedCols, fixedRows, fixedCols, fixedRows} {
    clampFocus();
}

void TextGrid::setColCount(int count) {
    colCount_ = std::max(count, 0);
    for (auto& row : rows_) row.resize(static_cast<std::size_t>(colCount_));
    clampFocus();
}

void TextGrid::setRowCount(int count) {
    rows_.resize(static_cast<std::size_t>(std::max(count, 0)), std::vector<std::string>(static_cast<std::size_t>(colCount_)));
    clampFocus();
}

void TextGrid::deleteRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    rows_.erase(rows_.begin() + row);
    clampFocus();
}

void TextGrid::deleteCol(int col) {
    if (col < 0 || col >= colCount_) return;
    for (auto& r : rows_) r.erase(r.begin() + col);
    --colCount_;
    clampFocus();
}

const std::string& TextGrid::cell(int col, int row) const {
    static const std::string none;
    if (col < 0 || row < 0 || col >= colCount_ || row >= RowCount()) return none;
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TextGrid::setCell(int col, int row, std::string text) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= RowCount()) return;
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
}

void TextGrid::clearRow(int row) {
    for (int c = 0; c < colCount_; ++c) setCell(c, row, {});
}

void TextGrid::clearCol(int col) {
    for (int r = 0; r < RowCount(); ++r) setCell(col, r, {});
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

void TextGrid::clearData() {
    for (int r = fixedRows_; r < RowCount(); ++r)
        for (int c = fixedCols_; c < colCount_; ++c) setCell(c, r, {});
}

void TextGrid::clampFocus() {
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

long double cellNumberOrZero(TextGrid& grid, int col, int row) {
    long double value = 0;
    if (readsAsNumber(grid.cell(col, row), &value)) return value;
    grid.setCell(col, row, "0");
    return 0;
}

std::string StringGridSelectText(const TextGrid& grid) {
    const GridRect s = grid.selection();
    std::string text;
    for (int r = s.top; r <= s.bottom; ++r) {
        for (int c = s.left; c <= s.right; ++c) {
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
    if (ctrlStep && col != lastCol) {
        col = first;
        row = std::min(row + 1, lastRow);
    }
    grid.setFocus(col, row);
    return false;
}

std::vector<std::string_view> pasteLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

namespace {

bool isBlank(char ch) { return static_cast<unsigned char>(ch) <= 32; }

// A quoted field from the opening quote at `at`: up to the next double quote
// that is not doubled, "" standing for one quote. Returns the index after
// the closing quote (the end of the line for an unclosed quote).
std::size_t readQuoted(std::string_view line, std::size_t at, std::string& field) {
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

// Fields separated by each TAB; blanks are part of their field.
std::vector<std::string> tabFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        std::string field;
        if (i < line.size() && line[i] == '"') {
            i = readQuoted(line, i, field);
            fields.push_back(std::move(field));
            if (i < line.size() && line[i] != '\t') continue;  // text after the quote starts the next field
        } else {
            const std::size_t end = std::min(line.find('\t', i), line.size());
            fields.emplace_back(line.substr(i, end - i));
            i = end;
        }
        if (i >= line.size()) break;
        ++i;  // the TAB; a field follows it, if only an empty one
    }
    return fields;
}

// Fields separated by runs of blanks and control characters.
std::vector<std::string> blankFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string field;
        if (line[i] == '"') {
            i = readQuoted(line, i, field);
        } else {
            while (i < line.size() && !isBlank(line[i])) field += line[i++];
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

}  // namespace

std::vector<std::string> pasteFields(std::string_view line) {
    return line.find('\t') != std::string_view::npos ? tabFields(line) : blankFields(line);
}

void StringGridPasteText(TextGrid& grid, std::string_view text) {
    const std::vector<std::string_view> lines = pasteLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = grid.Row() + static_cast<int>(i);
        if (row >= grid.RowCount()) break;
        const std::vector<std::string> fields = pasteFields(lines[i]);
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const int col = grid.Col() + static_cast<int>(j);
            if (col >= grid.ColCount()) break;
            grid.setCell(col, row, fields[j]);
        }
    }
}

void StringGridDelSelectText(TextGrid& grid) {
    const GridRect s = grid.selection();
    for (int r = s.top; r <= s.bottom; ++r)
        for (int c = s.left; c <= s.right; ++c) grid.setCell(c, r, {});
}

}  // namespace tallymere
