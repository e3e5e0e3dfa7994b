#pragma once
// Data files of the sample data sheet: CSV and TSV text and Excel .xlsx
// workbooks, read into a plain table of cell texts and written from one.
// The desktop program and tallymere-cli both read through here, so a file
// means the same to both.
//
// A table's row 0 is the variable-name row (sheet row 1), rows 1, 2, ... the
// data rows (sheet rows 2, 3, ...); cell k of a row is sample column C(k+1).
// Cells are kept as text exactly as the file has them; whether a cell is a
// number is for the tests to judge.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "stats/sample_sheet.hpp"
#include "stats/text_grid.hpp"

namespace tallymere::sheetfile {

// The most a data file may hold are the sheet's own limits (a paste meets
// the same ones): a larger file is refused with a message naming the limit
// before anything is shown. The names stay for the readers that use them.
inline constexpr std::uintmax_t kMaxDataFileBytes = kSheetInputMaxBytes;  // the file as stored
inline constexpr std::size_t kMaxDataFileCells = kSheetInputMaxCells;  // rows × the widest row
inline constexpr std::size_t kMaxDataFileColumns = kSheetMaxColumns;
inline constexpr std::size_t kMaxDataFileCellChars = kSheetCellMaxChars;
// The rows of an Excel worksheet, the most a workbook can be saved with.
inline constexpr std::size_t kMaxDataFileRows = 1'048'576;  // the name row included
// Bounds of reading a workbook, each checked as it is read (a small file can
// unpack to a huge one): the bytes that the parts read unpack to, all
// together (the sheet's 64 MB of text with the markup of its million
// cells); how deep its XML nests (a worksheet needs a few levels); and its
// shared strings, no more of them nor more text than the sheet holds.
inline constexpr std::size_t kMaxXlsxUnpackedBytes = 4 * kSheetInputMaxBytes;
inline constexpr std::size_t kMaxXlsxDepth = 64;
inline constexpr std::size_t kMaxXlsxSharedStrings = kMaxDataFileCells;
inline constexpr std::size_t kMaxXlsxSharedStringBytes = kSheetInputMaxBytes;

using Rows = std::vector<std::vector<std::string>>;

// A table written to a file, read in place: rows from 0, each with its
// cells from 0. It is either rows held as such or the sample data sheet's
// cells from column 1 and row 1 to the last non-empty row and column (every
// row as wide as the widest), so that a save copies no cell.
class TableView {
public:
    TableView(const Rows& rows) : rows_(&rows) {}  // rows are a table as they stand
    explicit TableView(const TextGrid& sheet);
    std::size_t rowCount() const { return rows_ ? rows_->size() : lastRow_; }
    std::size_t width(std::size_t row) const { return rows_ ? (*rows_)[row].size() : lastCol_; }
    const std::string& cell(std::size_t row, std::size_t col) const {
        return rows_ ? (*rows_)[row][col] : sheet_->cell(static_cast<int>(col) + 1, static_cast<int>(row) + 1);
    }

private:
    const Rows* rows_ = nullptr;
    const TextGrid* sheet_ = nullptr;
    std::size_t lastRow_ = 0, lastCol_ = 0;
};

// The kinds of data file, told by the file name's suffix.
enum class FileKind { Csv, Tsv, Xlsx };

// .csv, .tsv and .txt (text, TAB separated unless the first line says
// otherwise), .xlsx; any other suffix, none included, gives nothing.
std::optional<FileKind> fileKindOf(const std::filesystem::path& file);

// The file's table. Errors are CheckErrors whose message says what is wrong
// with the file (without naming it): a suffix not listed above, a file that
// cannot be read, is not what its suffix says, or is beyond the limits.
// With `separator`, a text file's separator is put there (for a save back
// in the same form).
Rows readDataFile(const std::filesystem::path& file, char* separator = nullptr);

// What a data file holds beyond the table that is read, for the question
// asked before a save would write over it.
struct FileExtras {
    std::string sheetName;  // the worksheet that was read; empty for a text file
    std::vector<std::string> otherSheets;  // the workbook's other worksheets, in order
    bool formulas = false;  // the sheet read held formulas (their values were read)
    bool formattedCells = false;  // cells shown as dates, times, percentages or in another number format
};

// A data file as read: its table, a text file's separator, and what it
// holds beyond the table.
struct DataFileContents {
    Rows rows;
    char separator = ',';
    FileExtras extras;
};

// Thrown by a read whose stop was requested; the caller drops the read.
struct ReadStopped : std::runtime_error {
    ReadStopped() : std::runtime_error("read stopped") {}
};

// How far a read or a write has come, in thousandths, for a progress bar
// shown by another thread; the reader or writer sets it now and then.
using Progress = std::atomic<int>;
inline constexpr int kProgressDone = 1000;

// readDataFile with what the file holds beyond its table. A stop request
// ends the read with ReadStopped. Running out of memory is the CheckError
// kOutOfMemoryText.
DataFileContents readDataFileContents(const std::filesystem::path& file, std::stop_token stop = {},
                                      Progress* progress = nullptr);

// What a read that ran out of memory says.
inline constexpr char kOutOfMemoryText[] = "内存不足，无法打开该文件。";

// Refuses, with a CheckError naming the limit, a table that a file of this
// kind could hold but that could not be opened again: beyond the limits of
// an opened file (its size as stored, cells, columns, characters in a cell)
// or, for a workbook, its rows and unpacked size. Called before a save
// writes anything; the saves call it too.
void checkSavable(const TableView& rows, FileKind kind);

// ---- text files --------------------------------------------------------------

// The text of a file's bytes as UTF-8: a UTF-8 byte-order mark is dropped; a
// UTF-16 file (with its byte-order mark, as Excel saves "Unicode text") is
// converted; bytes that are not valid UTF-8 are read as GB18030 (which holds
// GBK and GB2312), the encoding of Chinese Windows. Bytes that are neither,
// a file whose lines mix both (a line of UTF-8 Chinese among GBK lines would
// read as other characters), or bytes holding a NUL (no text file does) are
// a CheckError naming the first line concerned.
std::string textAsUtf8(std::string bytes);

// The separator of a text file: TAB for .tsv; for .csv a comma, or a
// semicolon when the first line holds more semicolons than commas; for
// .txt whichever of TAB, comma and semicolon the first line holds most of.
char guessSeparator(std::string_view text, FileKind kind);

// Splits text into rows by RFC 4180: fields end at the separator, records at
// CR LF, LF or CR (a final line break starts no further record); a field
// that starts with a double quote runs to the closing quote and may hold the
// separator, line breaks and "" for one quote. Beyond the limits is a
// CheckError; a stop request ends it with ReadStopped.
Rows parseDelimited(std::string_view text, char separator, std::stop_token stop = {}, Progress* progress = nullptr);

// The rows as text: UTF-8 with a byte-order mark (Excel reads a CSV file
// without one in the local code page and garbles Chinese names), fields
// quoted where they hold the separator, a quote or a line break, every
// record ended by CR LF.
std::string delimitedText(const TableView& rows, char separator);

// ---- workbooks ----------------------------------------------------------------

// The values of the worksheet that the spreadsheet shows on opening (the
// active one, or the first visible one): text cells as written, numbers in
// the general number format, dates and times in ISO form ("2024-03-01"),
// TRUE/FALSE, error values as shown (#DIV/0!), a formula's stored result.
// A formula without its result, a number cell that is not a decimal number
// or beyond long double, a cell given twice or a damaged part is a
// CheckError naming the cell or the part. With `extras`, what the workbook
// holds beyond the values is put there.
Rows readXlsx(const std::filesystem::path& file, FileExtras* extras = nullptr, std::stop_token stop = {},
              Progress* progress = nullptr);

// Writes the rows as one worksheet: the variable names (row 0) as text,
// other cells that read as numbers as numbers, the rest as text. The file is
// written in place (callers write to a temporary file); a table that
// checkSavable refuses is refused before the file is made, and a written
// file larger than a data file may be is removed and refused; a failure is a
// CheckError saying why.
void writeXlsx(const std::filesystem::path& file, const TableView& rows, Progress* progress = nullptr);

// Why a write failed, in the user's words, from the system's error number
// (ENOSPC: "磁盘空间不足。"); empty for a number without words of its own.
std::string systemErrorReason(int err);

// ---- the sheet -------------------------------------------------------------------

// The sheet's cells from column 1 and row 1 to the last non-empty ones.
Rows rowsOfSheet(const TextGrid& sheet);

// A sheet holding the rows from column 1 and row 1 on, with at least
// minCols columns and minRows rows (headers included). The rows are moved
// into the sheet and left empty.
TextGrid sheetOfRows(Rows& rows, int minCols, int minRows);

}  // namespace tallymere::sheetfile
