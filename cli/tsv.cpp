#include "cli/tsv.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "base/errors.hpp"
#include "base/quoted.hpp"
#include "sheetfile/sheet_file.hpp"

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

InputText::InputText(const std::string& file, std::string_view cannotOpen, bool dataFile)
    : stream_(isStandardInput(file) ? stdin : std::fopen(file.c_str(), "rb")),
      owned_(!isStandardInput(file)),
      name_(file),
      dataFile_(dataFile) {
    if (!stream_) throw CheckError(std::string(cannotOpen) + quoteInput(file) + "。");
    seekable_ = fileSize().has_value();
}

InputText::InputText(std::FILE* stream, std::string name, bool dataFile)
    : stream_(stream), owned_(false), name_(std::move(name)), dataFile_(dataFile) {
    seekable_ = fileSize().has_value();
}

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
    const bool first = total_ == 0;
    total_ += got;
    if (total_ > kMaxInputBytes) throw CheckError(inputName(name_) + "超过64 MB，无法计算。");
    if (converted_) return got > 0;
    if (!seekable_ && (dataFile_ || first)) kept_.append(buffer_, old, got);
    // UTF-16 (a byte-order mark FF FE or FE FF) is converted whole.
    if (first && got >= 2 && (buffer_.compare(old, 2, "\xFF\xFE") == 0 || buffer_.compare(old, 2, "\xFE\xFF") == 0))
        rereadWhole();
    // Text other than a data file is read as it is, as it always was.
    if (!dataFile_) {
        std::string().swap(kept_);
        return got > 0;
    }
    // Well-formed UTF-8 so far; a sequence cut at the block's end waits for the rest.
    checked_ = std::max(checked_, start_);
    while (checked_ < buffer_.size()) {
        // Eight bytes of ASCII without a NUL at a time, the common case.
        if (checked_ + 8 <= buffer_.size()) {
            std::uint64_t word;
            std::memcpy(&word, buffer_.data() + checked_, 8);
            const std::uint64_t nul = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
            if ((word & 0x8080808080808080ULL) == 0 && nul == 0) {
                checked_ += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(buffer_[checked_]) < 0x80) {
            if (buffer_[checked_] == '\0') rereadWhole();
            ++checked_;
            continue;
        }
        const std::string_view rest = std::string_view(buffer_).substr(checked_, 4);
        const std::size_t length = utf8SequenceLength(rest);
        if (length == 0 && rest.size() < 4 && !atEnd_) break;
        if (length == 0) rereadWhole();
        checked_ += length;
    }
    return got > 0;
}

void InputText::rereadWhole() {
    std::string bytes;
    if (seekable_) {
        if (std::fseek(stream_, 0, SEEK_SET) != 0) throw CheckError(unreadableInput(name_));
    } else {
        bytes = std::move(kept_);
    }
    atEnd_ = false;
    for (;;) {
        const std::size_t old = bytes.size();
        bytes.resize(old + kBlockBytes);
        const std::size_t got = std::fread(bytes.data() + old, 1, kBlockBytes, stream_);
        bytes.resize(old + got);
        if (got < kBlockBytes) {
            if (std::ferror(stream_)) throw CheckError(unreadableInput(name_));
            break;
        }
        if (bytes.size() > kMaxInputBytes) throw CheckError(inputName(name_) + "超过64 MB，无法计算。");
    }
    std::string().swap(kept_);
    // Text with a NUL byte (UTF-16 aside) is binary: read as it is, its lines
    // are refused where they hold one; a data file is refused whole, as the
    // sheet does.
    const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    if (dataFile_ || utf16 || bytes.find('\0') == std::string::npos) {
        try {
            bytes = sheetfile::textAsUtf8(std::move(bytes));
        } catch (const CheckError& e) {
            throw CheckError("无法读取" + inputName(name_) + "：" + e.what());
        }
    }
    buffer_ = std::move(bytes);
    start_ = scanned_ = checked_ = 0;
    total_ = buffer_.size();
    atEnd_ = converted_ = true;
    firstLine_ = true;
    lineNumber_ = 0;
    throw Reread{};
}

void InputText::dropHandedOut() {
    buffer_.erase(0, start_);
    checked_ = checked_ > start_ ? checked_ - start_ : 0;
    start_ = 0;
}

bool InputText::nextLine(std::string& line) {
    for (;;) {
        const std::size_t end = lineEnd(buffer_, scanned_);
        if (end == std::string::npos) {
            // No line end in what was read: keep the unfinished line and read on.
            dropHandedOut();
            scanned_ = buffer_.size();
            if (readBlock()) continue;
            if (buffer_.empty()) return false;
            line = buffer_;  // the last line, without a line end
            buffer_.clear();
            scanned_ = checked_ = 0;
            break;
        }
        if (buffer_[end] == '\r' && end + 1 == buffer_.size() && !atEnd_) {
            // A CR at the end of the block: a LF in the next one belongs to it.
            scanned_ = end - start_;
            dropHandedOut();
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

bool InputText::nextCsvRecord(std::vector<std::string>& fields, char separator) {
    // The fields are parsed into the strings already there, whose room is
    // kept from record to record; what is parsed is copied out, so the
    // buffer may be refilled between fields.
    std::size_t count = 0;
    const auto nextField = [&]() -> std::string& {
        if (count == fields.size()) fields.emplace_back();
        std::string& next = fields[count++];
        next.clear();
        return next;
    };
    std::string* field = &nextField();
    bool open = false;  // something read since the last record ended
    const auto need = [&](std::size_t at) {
        // The byte at `at` is there, reading on when it is not yet.
        while (at >= buffer_.size()) {
            at -= start_;
            dropHandedOut();
            if (!readBlock() && at >= buffer_.size()) return false;
        }
        return true;
    };
    if (firstLine_) {
        need(start_ + kBom.size() - 1);
        if (buffer_.compare(start_, kBom.size(), kBom) == 0) start_ += kBom.size();
        firstLine_ = false;
    }
    for (;;) {
        if (!need(start_)) break;
        const char c = buffer_[start_];
        if (c == '"' && field->empty()) {
            open = true;
            // A quoted field: to the closing quote, "" standing for one quote.
            ++start_;
            for (;;) {
                if (!need(start_)) break;
                const std::size_t q = buffer_.find('"', start_);
                if (q == std::string::npos) {
                    field->append(buffer_, start_);
                    start_ = buffer_.size();
                    continue;
                }
                field->append(buffer_, start_, q - start_);
                start_ = q + 1;
                if (need(start_) && buffer_[start_] == '"') {
                    field->push_back('"');
                    ++start_;
                    continue;
                }
                break;
            }
            // What stands between the closing quote and the separator belongs
            // to the field, as spreadsheets read it.
            continue;
        }
        if (c == separator) {
            open = true;
            field = &nextField();
            ++start_;
        } else if (c == '\r' || c == '\n') {
            ++start_;
            if (c == '\r' && need(start_) && buffer_[start_] == '\n') ++start_;
            fields.resize(count);
            ++lineNumber_;
            return true;
        } else {
            open = true;
            // Plain characters up to the next special one in one step.
            std::size_t j = start_;
            while (j < buffer_.size() && buffer_[j] != separator && buffer_[j] != '\r' && buffer_[j] != '\n') ++j;
            field->append(buffer_, start_, j - start_);
            start_ = j;
        }
    }
    fields.resize(count);
    if (!open) return false;
    ++lineNumber_;
    return true;
}

char InputText::guessSeparator(sheetfile::FileKind kind) {
    // The first record whole: up to a line end outside quotes, or the end.
    for (std::size_t from = start_;;) {
        bool quoted = false;
        std::size_t i = from;
        for (; i < buffer_.size(); ++i) {
            if (buffer_[i] == '"') quoted = !quoted;
            if (!quoted && (buffer_[i] == '\n' || buffer_[i] == '\r')) break;
        }
        if (i < buffer_.size() || !readBlock()) break;
    }
    std::string_view text = std::string_view(buffer_).substr(start_);
    if (firstLine_ && text.starts_with(kBom)) text.remove_prefix(kBom.size());
    return sheetfile::guessSeparator(text, kind);
}

std::vector<std::vector<std::string>> readTableRows(InputText& input) {
    const auto tooLarge = [] {
        return CheckError("表格超过" + std::to_string(kMaxTableCells) + "个单元格（行数×最长一行的格数），无法计算。");
    };
    std::vector<std::vector<std::string>> rows;
    std::size_t widest = 0;
    std::string line, field;
    for (;;) {
        try {
            if (!input.nextLine(line)) break;
        } catch (const InputText::Reread&) {
            rows.clear();  // the input starts again, converted
            widest = 0;
            continue;
        }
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
    for (;;) {
        try {
            if (!input.nextLine(line)) break;
        } catch (const InputText::Reread&) {
            columns.restart();  // the input starts again, converted
            lines = widest = 0;
            continue;
        }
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
