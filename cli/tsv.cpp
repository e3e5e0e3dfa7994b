#include "cli/tsv.hpp"

#include <algorithm>
#include <iostream>

#include "base/errors.hpp"
#include "base/quoted.hpp"

namespace tallymere::cli {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

// The page's data sheet starts with 100 sample columns.
constexpr std::size_t kSheetColumns = 101;

bool isStandardInput(const std::string& file) { return file.empty() || file == "-"; }

std::string inputName(const std::string& file) {
    return isStandardInput(file) ? std::string("标准输入") : "文件" + quoteInput(file);
}

}  // namespace

std::istream& openInput(const std::string& file, std::ifstream& stream, std::string_view cannotOpen) {
    if (isStandardInput(file)) return std::cin;
    stream.open(file, std::ios::binary);
    if (!stream) throw CheckError(std::string(cannotOpen) + quoteInput(file) + "。");
    return stream;
}

std::string unreadableInput(const std::string& file) { return "无法读取" + inputName(file) + "。"; }

InputText::InputText(const std::string& file, std::string_view cannotOpen)
    : stream_(isStandardInput(file) ? stdin : std::fopen(file.c_str(), "rb")),
      owned_(!isStandardInput(file)),
      name_(file) {
    if (!stream_) throw CheckError(std::string(cannotOpen) + quoteInput(file) + "。");
}

InputText::InputText(std::FILE* stream, std::string name) : stream_(stream), owned_(false), name_(std::move(name)) {}

InputText::~InputText() {
    if (owned_) std::fclose(stream_);
}

bool InputText::readBlock() {
    if (atEnd_) return false;
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kBlockBytes);
    const std::size_t got = std::fread(buffer_.data() + old, 1, kBlockBytes, stream_);
    buffer_.resize(old + got);
    if (got < kBlockBytes) {
        // A directory, a closed standard input or a failing disk, not the end.
        if (std::ferror(stream_)) throw CheckError(unreadableInput(name_));
        atEnd_ = true;
    }
    total_ += got;
    if (total_ > kMaxInputBytes) throw CheckError(inputName(name_) + "超过64 MB，无法计算。");
    return got > 0;
}

bool InputText::nextLine(std::string& line) {
    for (;;) {
        const std::size_t end = buffer_.find_first_of("\r\n", scanned_);
        if (end == std::string::npos) {
            // No line end in what was read: keep the unfinished line and read on.
            buffer_.erase(0, start_);
            start_ = 0;
            scanned_ = buffer_.size();
            if (readBlock()) continue;
            if (buffer_.empty()) return false;
            line = buffer_;  // the last line, without a line end
            buffer_.clear();
            scanned_ = 0;
            break;
        }
        if (buffer_[end] == '\r' && end + 1 == buffer_.size() && !atEnd_) {
            // A CR at the end of the block: a LF in the next one belongs to it.
            buffer_.erase(0, start_);
            scanned_ = end - start_;
            start_ = 0;
            readBlock();
            continue;
        }
        line.assign(buffer_, start_, end - start_);
        std::size_t next = end + 1;
        if (buffer_[end] == '\r' && next < buffer_.size() && buffer_[next] == '\n') ++next;
        start_ = scanned_ = next;
        break;
    }
    if (firstLine_ && line.starts_with(kBom)) line.erase(0, kBom.size());  // a mark from Windows editors
    firstLine_ = false;
    ++lineNumber_;
    // A NUL or another control byte is binary data, not a blank between cells.
    if (hasControlCharacter(line))
        throw ConversionError(line, "第" + std::to_string(lineNumber_) + "行" + quoteInput(line) + "：" +
                                        std::string(kControlCharacterText));
    return true;
}

std::vector<std::vector<std::string>> readTableRows(InputText& input) {
    const auto tooLarge = [] {
        return CheckError("表格超过" + std::to_string(kMaxTableCells) + "个单元格（行数×最长一行的格数），无法计算。");
    };
    std::vector<std::vector<std::string>> rows;
    std::size_t widest = 0;
    std::string line, field;
    while (input.nextLine(line)) {
        std::vector<std::string> cells;
        std::size_t emptyRun = 0;  // empty fields that widen the row only if a value follows
        PasteFieldCursor cursor(line);
        while (cursor.next(field)) {
            if (field.empty()) {
                ++emptyRun;
                continue;
            }
            const std::size_t width = cells.size() + emptyRun + 1;
            if ((rows.size() + 1) * std::max(widest, width) > kMaxTableCells) throw tooLarge();
            cells.resize(width - 1);
            emptyRun = 0;
            cells.push_back(field);
        }
        if (cells.empty()) continue;
        widest = std::max(widest, cells.size());
        rows.push_back(std::move(cells));
    }
    return rows;
}

TextGrid readSheetColumns(InputText& input, std::span<ColumnChoice* const> choices) {
    // The sheet columns kept, in the order first chosen: kept[k] is held in
    // column k + 1 of the returned sheet.
    std::vector<int> kept;
    for (const ColumnChoice* choice : choices)
        if (choice->column >= 1 && std::find(kept.begin(), kept.end(), choice->column) == kept.end())
            kept.push_back(choice->column);

    TextGrid sheet(static_cast<int>(std::max(kSheetColumns, kept.size() + 1)), 2);
    std::size_t lines = 0, widest = 0;
    std::string line, field;
    while (input.nextLine(line)) {
        if (lines == kMaxSheetLines) throw CheckError("数据表超过" + std::to_string(kMaxSheetLines) + "行，无法计算。");
        const int row = static_cast<int>(++lines);
        if (row >= sheet.RowCount()) sheet.setRowCount(row + 1);
        PasteFieldCursor cursor(line);
        std::size_t fields = 0;
        while (cursor.next(field)) {
            const int column = static_cast<int>(++fields);
            for (std::size_t k = 0; k < kept.size(); ++k)
                if (kept[k] == column) sheet.setCell(static_cast<int>(k) + 1, row, field);
        }
        widest = std::max(widest, fields);
    }

    const std::size_t columns = std::max(kSheetColumns, widest + 1);
    sheet.setColCount(static_cast<int>(columns));
    for (ColumnChoice* choice : choices) {
        if (choice->column < 1 || static_cast<std::size_t>(choice->column) >= columns) continue;
        choice->column = static_cast<int>(std::find(kept.begin(), kept.end(), choice->column) - kept.begin()) + 1;
    }
    return sheet;
}

std::string gridText(const TextGrid& grid) {
    std::string text;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            if (c > 0) text += '\t';
            text += grid.cell(c, r);
        }
        text += '\n';
    }
    return text;
}

}  // namespace tallymere::cli
