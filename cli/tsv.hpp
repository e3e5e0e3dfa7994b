#pragma once
// Tab-separated text in and out of tallymere-cli: the one reader of the
// table and sheet files, and the one printer of grids.

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/sample_sheet.hpp"
#include "stats/text_grid.hpp"

namespace tallymere::cli {

// What a command says when its file cannot be opened, followed by the file
// name in quotes: the table commands (rxc, rxr, batch) and the sheet commands
// (ttest, ftest) have always worded it differently, and scripts may match it.
inline constexpr std::string_view kCannotOpenTable = "无法打开文件";
inline constexpr std::string_view kCannotOpenSheet = "无法读取文件";

// The most a command reads, so that its memory stays bounded by a small
// multiple of its input (the README lists them): a table or sheet input of
// at most 64 MiB, a table (rxc, rxr) of at most a million cells counting
// rows × longest row, since every cell of that rectangle is computed, and a
// sheet (ttest, ftest) of at most two million lines. batch holds a few chunks
// of lines per job whatever its input's length.
inline constexpr std::size_t kMaxInputBytes = kSheetInputMaxBytes;  // the sheet page's limits too
inline constexpr std::size_t kMaxTableCells = kSheetInputMaxCells;
inline constexpr std::size_t kMaxSheetLines = 2'000'000;

// The stream the batch command reads: standard input for "" or "-",
// otherwise the file, opened into `stream`. A file that cannot be opened is
// a CheckError: cannotOpen, the file name quoted, and "。".
std::istream& openInput(const std::string& file, std::ifstream& stream, std::string_view cannotOpen);

// The message of an input that could not be read to its end: the file name
// quoted, or standard input for "" and "-".
std::string unreadableInput(const std::string& file);

// A table or sheet input read line by line: standard input for "" or "-",
// otherwise the file. Every read is checked: a read error (a directory, a
// closed standard input) is a CheckError naming the input (unreadableInput),
// and so is an input beyond kMaxInputBytes.
class InputText {
public:
    // Opens the file; one that cannot be opened is a CheckError: cannotOpen,
    // the file name quoted, and "。".
    InputText(const std::string& file, std::string_view cannotOpen);
    // Reads an open stream, which stays open; `name` as for the file above.
    InputText(std::FILE* stream, std::string name);
    ~InputText();
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;

    // The next line, without its line end (CR LF, a lone CR or LF; a final
    // line break makes no further line). A UTF-8 byte-order mark before the
    // first line is dropped. False at the end of the input. A line holding a
    // control character other than TAB (a NUL, say) is a ConversionError
    // naming the line and quoting it.
    bool nextLine(std::string& line);

    // The size of the input in bytes when it is a regular file (standard
    // input redirected from one included); nothing for a pipe or a terminal.
    std::optional<std::size_t> fileSize() const;

private:
    // Appends the next block of the input; false at its end.
    bool readBlock();

    std::FILE* stream_;
    bool owned_;
    std::string name_;
    std::string buffer_;  // bytes read, from the start of a line not yet handed out
    std::size_t start_ = 0;  // where in buffer_ the next line starts
    std::size_t scanned_ = 0;  // buffer_ searched for a line end up to here
    std::size_t total_ = 0;  // bytes read so far
    bool atEnd_ = false;
    bool firstLine_ = true;
    long long lineNumber_ = 0;  // lines handed out so far
};

// The rows of a tab-separated table: one row per line, cells split by the
// grids' paste rule (pasteFields): a line with a TAB at each TAB, keeping
// empty cells and blanks; a line without one at runs of blanks. Empty cells
// at the end of a line (a trailing TAB) do not widen the table, and lines
// left without cells are skipped. More than kMaxTableCells cells (rows ×
// longest row) is a CheckError, raised before they are all held.
std::vector<std::vector<std::string>> readTableRows(InputText& input);

// The number of columns, headers included, of a sheet whose longest row has
// `widest` cells: at least the page's 100 sample columns.
int sheetColumnCount(std::size_t widest);

// The chosen columns of a data sheet in tab-separated text, read in one
// pass as the sheet page would hold them after a paste: the first line
// holds the variable names (row 1), every further line a data row (rows 2,
// 3, ...), field k of a line in sample column k. Only the cells of the
// chosen columns are kept, and the sheet's column count is set. More than
// kMaxSheetLines lines is a CheckError.
void readSheetColumns(InputText& input, ReadSheetColumns& columns);

// The whole grid, headers included: cells joined by TAB, each row ended by LF.
std::string gridText(const TextGrid& grid);

}  // namespace tallymere::cli
