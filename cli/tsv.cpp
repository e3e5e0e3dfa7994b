#include "cli/tsv.hpp"

#include <sys/stat.h>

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

// Where the first CR or LF of the text from `from` on is, or npos.
std::size_t lineEnd(const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == '\n' || text[i] == '\r') return i;
    return std::string::npos;
}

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

std::optional<std::size_t> InputText::fileSize() const {
    struct stat status {};
    if (fstat(fileno(stream_), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::size_t>(status.st_size);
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
        const std::size_t end = lineEnd(buffer_, scanned_);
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

int sheetColumnCount(std::size_t widest) { return static_cast<int>(std::max(kSheetColumns, widest + 1)); }

void readSheetColumns(InputText& input, ReadSheetColumns& columns) {
    // Fields to the right of the last chosen column are not cut: whether a
    // chosen column exists depends only on lines reaching it.
    const auto last = static_cast<std::size_t>(std::max(columns.lastColumn(), 0));
    // A data line holds a value and its line end, two bytes at least.
    if (const std::optional<std::size_t> bytes = input.fileSize())
        columns.reserve(std::min(*bytes / 2 + 1, kMaxSheetLines));
    std::size_t lines = 0, widest = 0;
    std::string line, field;
    while (input.nextLine(line)) {
        if (lines == kMaxSheetLines) throw CheckError("数据表超过" + std::to_string(kMaxSheetLines) + "行，无法计算。");
        const int row = static_cast<int>(++lines);
        PasteFieldCursor cursor(line);
        std::size_t fields = 0;
        while (fields < last && cursor.next(field)) columns.add(static_cast<int>(++fields), row, field);
        widest = std::max(widest, fields);
    }
    columns.setColumnCount(sheetColumnCount(widest));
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
