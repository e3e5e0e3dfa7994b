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

#include "sheetfile/sheet_file.hpp"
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

// A table or sheet input read line by line (or record by record, for a
// .csv file): standard input for "" or "-", otherwise the file. Every read
// is checked: a read error (a directory, a closed standard input) is a
// CheckError naming the input (unreadableInput), and so is an input beyond
// kMaxInputBytes.
//
// The text is read in one pass as it is (a data file: as long as it is
// well-formed UTF-8). An input that starts with a UTF-16 byte-order mark
// (Excel's "Unicode text"), or a data file that turns out not to be UTF-8,
// is read again whole and converted as the data sheet converts a file
// (sheetfile::textAsUtf8: GBK and GB18030, or refused with a message); the
// read that finds this throws Reread, after which the input hands out the
// converted text from its start. Its readers below catch it and start
// again. Bytes read from a pipe are kept until then, as they cannot be read
// again.
class InputText {
public:
    // Thrown when the input is to be read again from its start.
    struct Reread {};

    // Opens the file; one that cannot be opened is a CheckError: cannotOpen,
    // the file name quoted, and "。". A data file (`dataFile`) is refused
    // whole when it holds a NUL byte, as the data sheet refuses it; other
    // text makes such a line a bad line.
    InputText(const std::string& file, std::string_view cannotOpen, bool dataFile = false);
    // Reads an open stream, which stays open; `name` as for the file above.
    InputText(std::FILE* stream, std::string name, bool dataFile = false);
    ~InputText();
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;

    // The next line, without its line end (CR LF, a lone CR or LF; a final
    // line break makes no further line). A UTF-8 byte-order mark before the
    // first line is dropped. False at the end of the input. A line holding a
    // control character other than TAB (a NUL, say) is a ConversionError
    // naming the line and quoting it.
    bool nextLine(std::string& line);

    // The next record of a CSV text (RFC 4180, as sheetfile::parseDelimited
    // reads it): its fields, split at `separator`; a field that starts with
    // a double quote runs to the closing quote and may hold the separator,
    // line breaks and "" for one quote. False at the end of the input.
    bool nextCsvRecord(std::vector<std::string>& fields, char separator);
    // The separator of a text data file of this kind, guessed from its first
    // record as the data sheet guesses it (sheetfile::guessSeparator).
    char guessSeparator(sheetfile::FileKind kind);

    // The size of the input in bytes when it is a regular file (standard
    // input redirected from one included); nothing for a pipe or a terminal.
    std::optional<std::size_t> fileSize() const;
    // The file name given ("" or "-" for standard input).
    const std::string& name() const { return name_; }

private:
    // Appends the next block of the input; false at its end. Throws Reread
    // when the input is to be read again (see above).
    bool readBlock();
    // Reads the whole input again and converts it, then throws Reread.
    [[noreturn]] void rereadWhole();
    // Lets go of the text before start_, which was handed out.
    void dropHandedOut();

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
    bool dataFile_ = false;
    bool converted_ = false;  // buffer_ holds the whole input, converted
    bool seekable_ = false;
    std::size_t checked_ = 0;  // buffer_ checked as well-formed UTF-8 up to here
    std::string kept_;  // the bytes read from an input that cannot be read again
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
