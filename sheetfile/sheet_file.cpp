/*
 * Reads data files into rows, checks before saving that a table stays within the limits for data
 * files, and converts between rows and the grid. Reading goes by the file's suffix: after a size
 * check, text is decoded, its separator guessed and its records parsed, while a workbook goes to
 * readXlsx. Problems with a file or table are thrown as CheckError, and a requested stop ends
 * reading with ReadStopped.
 */
#include "sheetfile/sheet_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

#include "base/errors.hpp"

namespace tallymere::sheetfile {

namespace fs = std::filesystem;

namespace {

// Only A to Z are changed, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lowerSuffix(const fs::path& file) {
    std::string suffix = file.extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return suffix;
}

void checkFileSize(const fs::path& file) {
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing, which lets the lines
    // below look up the cause and choose the message.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        if (fs::is_directory(file, ec)) throw CheckError("这是一个文件夹，不是数据文件。");
        throw CheckError(fs::exists(file, ec) ? "无法读取文件。" : "文件不存在。");
    }
    SheetInputCheck(PasteRule::Text, SheetSource::File).checkLeastBytes(size);
}

std::string fileBytes(const fs::path& file) {
    // Binary mode keeps the bytes as stored; textAsUtf8 needs them unaltered to recognise byte
    // order marks and UTF-16.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw CheckError("无法读取文件。");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw CheckError("无法读取文件。");
    return bytes;
}

}  // namespace

// The suffix alone decides, in either case of letters; the content is not looked at. A .txt file
// counts as Tsv, for which guessSeparator may still settle on a comma or semicolon.
std::optional<FileKind> fileKindOf(const fs::path& file) {
    const std::string suffix = lowerSuffix(file);
    if (suffix == ".csv") return FileKind::Csv;
    if (suffix == ".tsv" || suffix == ".txt") return FileKind::Tsv;
    if (suffix == ".xlsx") return FileKind::Xlsx;
    return std::nullopt;
}

// separator may be null when the caller has no use for it. This form can be neither stopped nor
// followed by progress.
Rows readDataFile(const fs::path& file, char* separator) {
    DataFileContents contents = readDataFileContents(file);
    if (separator) *separator = contents.separator;
    return std::move(contents.rows);
}

DataFileContents readDataFileContents(const fs::path& file, std::stop_token stop, Progress* progress) {
    const std::optional<FileKind> kind = fileKindOf(file);
    if (!kind) throw CheckError("只能打开.csv、.tsv、.txt和.xlsx文件。");
    checkFileSize(file);
    DataFileContents contents;
    try {
        if (*kind == FileKind::Xlsx) {
            contents.rows = readXlsx(file, &contents.extras, stop, progress);
        } else {
            std::string text = textAsUtf8(fileBytes(file));
            // Decoding takes no stop token, so a request made during it is noticed here, before
            // parsing begins.
            if (stop.stop_requested()) throw ReadStopped();
            contents.separator = guessSeparator(text, *kind);
            contents.rows = parseDelimited(text, contents.separator, stop, progress);
        }
    } catch (const std::bad_alloc&) {
        // Frees the rows read so far before the exception is built, as memory has just run out.
        contents = {};
        throw CheckError(kOutOfMemoryText);
    }
    // parseDelimited looks at the token only once every 4096 records, so a later request is caught
    // here and the finished rows are dropped.
    if (stop.stop_requested()) throw ReadStopped();
    return contents;
}

namespace {

// Characters, not bytes: every byte that does not continue a UTF-8 sequence.
std::size_t charCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

std::string columnLetters(std::size_t col) {
    std::string letters;
    // Letters run from A = 1 with no zero digit, hence the c - 1. For col 27, c is 28: 27 % 26
    // gives B, then c becomes 1 and gives A, so the result is AB.
    for (std::size_t c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

// What a byte asks of a cell as saved: quotes in a text file (it is a
// separator, a quote or a line break) or an escape in a workbook's XML.
constexpr unsigned kQuoted = 1, kEscaped = 2;
constexpr std::array<unsigned char, 256> kMarks = [] {
    std::array<unsigned char, 256> marks{};
    for (const char ch : std::string_view(",;\t\"\r\n")) marks[static_cast<unsigned char>(ch)] = kQuoted;
    for (const char ch : std::string_view("&<>")) marks[static_cast<unsigned char>(ch)] = kEscaped;
    return marks;
}();

CheckError notSavable(const std::string& what) {
    return CheckError("数据表" + what + "，保存的文件将无法再打开，因此未保存。请把数据分成几个较小的文件。");
}

}  // namespace

void checkSavable(const TableView& rows, FileKind kind) {
    std::size_t widest = 0;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) widest = std::max(widest, rows.width(r));
    if (kind == FileKind::Xlsx && rows.rowCount() > kMaxDataFileRows)
        throw CheckError("数据表的行数超过了Excel工作表的上限（" + std::to_string(kMaxDataFileRows) +
                         "行，含变量名行），无法保存为.xlsx文件。请保存为CSV文件。");
    if (widest > kMaxDataFileColumns)
        throw notSavable("的列数超过了数据文件的上限（" + std::to_string(kMaxDataFileColumns) + "列）");
    // The full rectangle counts, empty cells included: 1000 rows of which one has 50 cells count
    // as 50000.
    if (rows.rowCount() * widest > kMaxDataFileCells)
        throw notSavable("超过了数据文件的上限" + std::to_string(kMaxDataFileCells) +
                         "个单元格（行数×最长一行的格数）");
    // The bytes of a text file as delimitedText writes it (a field quoted
    // when it holds any separator); of a workbook, the worksheet's XML that
    // reading it unpacks (each cell with its markup, < > & escaped). The
    // size of a workbook as stored is known once written (writeXlsx).
    std::uintmax_t bytes = 3, xml = 0;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        const std::size_t width = rows.width(r);
        // A row of n fields has n - 1 separators and two bytes of line end: 3 fields take 2 + 2 =
        // 4.
        bytes += width + 1;  // separators and CR LF
        xml += 32;
        for (std::size_t c = 0; c < width; ++c) {
            const std::string& cell = rows.cell(r, c);
            if (cell.empty()) continue;
            // A text never has more characters than bytes, so the slower count runs only for cells
            // whose byte size is already over the limit.
            if (cell.size() > kMaxDataFileCellChars && charCount(cell) > kMaxDataFileCellChars)
                throw notSavable("的单元格" + columnLetters(c) + std::to_string(r + 1) + "有超过" +
                                 std::to_string(kMaxDataFileCellChars) + "个字符，超过了数据文件的上限");
            bytes += cell.size();
            xml += cell.size() + 64;
            // One look-up a byte: most cells are numbers, with none of these.
            unsigned marks = 0, quotes = 0, escapes = 0;
            for (const char ch : cell) {
                const unsigned mark = kMarks[static_cast<unsigned char>(ch)];
                marks |= mark;
                quotes += ch == '"';
                // Counts only the growth: an ampersand becomes five characters, 4 more than
                // before, and an angle bracket four, 3 more.
                escapes += mark & kEscaped ? (ch == '&' ? 4 : 3) : 0;
            }
            // Two enclosing quotes, and one more for each inner quote, which is doubled: a"b grows
            // from 3 bytes to 6.
            if (marks & kQuoted) bytes += 2 + quotes;
            xml += escapes;
        }
    }
    if (kind != FileKind::Xlsx && bytes > kMaxDataFileBytes)
        throw notSavable("保存后超过了数据文件的大小上限（" + std::to_string(kMaxDataFileBytes >> 20) + " MB）");
    if (kind == FileKind::Xlsx && xml > kMaxXlsxUnpackedBytes)
        throw notSavable("保存为工作簿后，解压超过了工作簿的上限（" + std::to_string(kMaxXlsxUnpackedBytes >> 20) +
                         " MB）");
}

// Gives an empty string for a code not listed, so the caller must be ready to have no reason to
// show.
std::string systemErrorReason(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return "没有写入该文件或文件夹的权限。";
        case ENOSPC: return "磁盘空间不足。";
        case EDQUOT: return "超出磁盘配额。";
        case EROFS: return "磁盘是只读的。";
        case EISDIR: return "同名的文件夹已存在。";
        case ENAMETOOLONG: return "文件名太长。";
        case EFBIG: return "文件超出了系统允许的大小。";
        default: return {};
    }
}

// Finds the last row and column that hold text, leaving out the grid's row 0 and column 0. The
// view keeps a pointer to the sheet, which must therefore outlive it.
TableView::TableView(const TextGrid& sheet) : sheet_(&sheet) {
    for (int r = 1; r < sheet.RowCount(); ++r)
        for (int c = 1; c < sheet.ColCount(); ++c)
            if (!sheet.cell(c, r).empty()) {
                // Rows are visited in rising order, so plain assignment keeps the last one;
                // columns start over in each row and need the maximum.
                lastRow_ = static_cast<std::size_t>(r);
                lastCol_ = std::max(lastCol_, static_cast<std::size_t>(c));
            }
}

Rows rowsOfSheet(const TextGrid& sheet) {
    const TableView table(sheet);
    Rows rows(table.rowCount());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& row = rows[r];
        row.reserve(table.width(r));
        for (std::size_t c = 0; c < table.width(r); ++c) row.push_back(table.cell(r, c));
    }
    return rows;
}

// Empties rows as it goes: cells are moved into the grid, and rows keeps its length but holds only
// empty rows afterwards. The added 1 makes room for the grid's row 0 and column 0, so a widest row
// of 3 cells needs 4 columns, and cell (0, 0) lands at column 1, row 1.
TextGrid sheetOfRows(Rows& rows, int minCols, int minRows) {
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.size());
    const int cols = std::max(minCols, static_cast<int>(width) + 1);
    const int rowCount = std::max(minRows, static_cast<int>(rows.size()) + 1);
    TextGrid sheet(cols, rowCount);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& row = rows[r];
        // From the last cell back, so that the grid's row is sized once.
        for (std::size_t c = row.size(); c-- > 0;)
            if (!row[c].empty()) sheet.setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, std::move(row[c]));
        // Swapping with an empty vector releases the row's storage, which clear() would keep, so
        // the memory of a large table is given back row by row.
        std::vector<std::string>().swap(row);
    }
    return sheet;
}

}  // namespace tallymere::sheetfile
