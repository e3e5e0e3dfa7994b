#include "sheetfile/sheet_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "base/errors.hpp"

namespace tallymere::sheetfile {

namespace fs = std::filesystem;

namespace {

std::string lowerSuffix(const fs::path& file) {
    std::string suffix = file.extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return suffix;
}

void checkFileSize(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        if (fs::is_directory(file, ec)) throw CheckError("这是一个文件夹，不是数据文件。");
        throw CheckError(fs::exists(file, ec) ? "无法读取文件。" : "文件不存在。");
    }
    SheetInputCheck(PasteRule::Text, SheetSource::File).checkLeastBytes(size);
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw CheckError("无法读取文件。");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw CheckError("无法读取文件。");
    return bytes;
}

}  // namespace

std::optional<FileKind> fileKindOf(const fs::path& file) {
    const std::string suffix = lowerSuffix(file);
    if (suffix == ".csv") return FileKind::Csv;
    if (suffix == ".tsv" || suffix == ".txt") return FileKind::Tsv;
    if (suffix == ".xlsx") return FileKind::Xlsx;
    return std::nullopt;
}

Rows readDataFile(const fs::path& file, char* separator) {
    const std::optional<FileKind> kind = fileKindOf(file);
    if (!kind) throw CheckError("只能打开.csv、.tsv、.txt和.xlsx文件。");
    checkFileSize(file);
    if (*kind == FileKind::Xlsx) return readXlsx(file);
    const std::string text = textAsUtf8(fileBytes(file));
    const char guessed = guessSeparator(text, *kind);
    if (separator) *separator = guessed;
    return parseDelimited(text, guessed);
}

DataFileContents readDataFileContents(const fs::path& file, std::stop_token stop) {
    DataFileContents contents;
    contents.rows = readDataFile(file, &contents.separator);
    if (stop.stop_requested()) throw ReadStopped();
    return contents;
}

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

TableView::TableView(const TextGrid& sheet) : sheet_(&sheet) {
    for (int r = 1; r < sheet.RowCount(); ++r)
        for (int c = 1; c < sheet.ColCount(); ++c)
            if (!sheet.cell(c, r).empty()) {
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
        std::vector<std::string>().swap(row);
    }
    return sheet;
}

}  // namespace tallymere::sheetfile
