// CSV and TSV text: encodings, separators, RFC 4180 fields.

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/errors.hpp"
#include "base/quoted.hpp"
#include "sheetfile/sheet_file.hpp"

namespace tallymere::sheetfile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // Eight plain ASCII bytes at a time: most of a data file.
        std::uint64_t eight = 0;
        if (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080ULL) == 0)) {
            p += 8;
            continue;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (end - p <= more) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int i = 2; i <= more; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += more + 1;
    }
    return true;
}

// The bytes converted from `encoding` to UTF-8 by the C library's iconv;
// nothing when they are not valid in that encoding, with `bad` set to the
// offset of the first byte that is not.
std::optional<std::string> convertToUtf8(std::string_view bytes, const char* encoding, std::size_t* bad = nullptr) {
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = out.data() + done;
        std::size_t outLeft = out.size() - done;
        const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        done = out.size() - outLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ or EINVAL: not this encoding
        break;
    }
    iconv_close(cd);
    if (!ok) {
        if (bad) *bad = bytes.size() - inLeft;
        return std::nullopt;
    }
    out.resize(done);
    return out;
}

const char kNotText[] = "文件不是文本文件（CSV或TSV），请检查文件的类型。";

// The line (from 1) that holds the byte at `offset`: a line ends at LF, or
// at a CR not followed by LF.
std::size_t lineAt(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    return line;
}

// The first byte of the text that is no part of well-formed UTF-8.
std::size_t firstBadUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t length = utf8SequenceLength(s.substr(i, 4));
        if (length == 0) return i;
        i += length;
    }
    return i;
}

// Whether a well-formed UTF-8 line holds a sequence of three or four bytes
// (Chinese characters are three): such a line is plainly UTF-8, which GBK
// text almost never forms by chance, as it often does two-byte sequences.
bool hasLongUtf8(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
}

// A file that is not UTF-8 throughout but has lines of plain UTF-8 Chinese
// mixes two encodings: read as GBK those lines would become other
// characters ("身高" as "韬珮"), so it is refused naming both lines.
void refuseMixedEncodings(std::string_view text) {
    std::size_t gbkLine = 0, utf8Line = 0, line = 0;
    for (std::size_t from = 0; from < text.size() && (gbkLine == 0 || utf8Line == 0);) {
        std::size_t end = text.find_first_of("\r\n", from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view content = text.substr(from, end - from);
        ++line;
        if (firstBadUtf8(content) < content.size()) {
            if (gbkLine == 0) gbkLine = line;
        } else if (utf8Line == 0 && hasLongUtf8(content)) {
            utf8Line = line;
        }
        from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    if (gbkLine && utf8Line)
        throw CheckError("文件混用了两种编码：第" + std::to_string(utf8Line) + "行是UTF-8编码，第" +
                         std::to_string(gbkLine) +
                         "行却不是，按哪一种读都会有文字读错。请在编辑器中把文件统一另存为UTF-8编码后再打开。");
}

}  // namespace

std::string textAsUtf8(std::string bytes) {
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        const bool little = bytes[0] == '\xFF';
        auto text = convertToUtf8(std::string_view(bytes).substr(2), little ? "UTF-16LE" : "UTF-16BE");
        if (!text || text->find('\0') != std::string::npos) throw CheckError(kNotText);
        return std::move(*text);
    }
    if (bytes.find('\0') != std::string::npos) throw CheckError(kNotText);
    if (bytes.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) {
        bytes.erase(0, kUtf8Bom.size());
        if (isValidUtf8(bytes)) return bytes;
        // Only for the message: the slower walk that finds the first bad byte.
        const std::size_t bad = firstBadUtf8(bytes);
        if (bad < bytes.size())
            throw CheckError("文件开头标明是UTF-8编码，但第" + std::to_string(lineAt(bytes, bad)) +
                             "行有不是UTF-8的字节。请在编辑器中把文件另存为UTF-8编码后再打开。");
        return bytes;
    }
    if (isValidUtf8(bytes)) return bytes;
    refuseMixedEncodings(bytes);
    std::size_t bad = 0;
    auto text = convertToUtf8(bytes, "GB18030", &bad);
    if (!text)
        throw CheckError("文件第" + std::to_string(lineAt(bytes, bad)) +
                         "行的字节既不是UTF-8编码也不是GBK（GB18030）编码，请另存为UTF-8编码的CSV文件后再打开。");
    return std::move(*text);
}

char guessSeparator(std::string_view text, FileKind kind) {
    if (kind == FileKind::Tsv && text.empty()) return '\t';
    // The first record, quoted fields skipped.
    std::size_t tabs = 0, commas = 0, semicolons = 0;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        tabs += c == '\t';
        commas += c == ',';
        semicolons += c == ';';
    }
    if (kind == FileKind::Csv) return semicolons > commas ? ';' : ',';
    // .tsv and .txt: TAB unless the first line plainly uses another separator.
    if (tabs == 0 && (commas > 0 || semicolons > 0)) return semicolons > commas ? ';' : ',';
    return '\t';
}

Rows parseDelimited(std::string_view text, char separator, std::stop_token stop, Progress* progress) {
    Rows rows;
    SheetInputCheck limits(PasteRule::Text, SheetSource::File);
    std::vector<std::string> row;
    std::string field;
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::size_t width = 0;  // of the row before, to size the next one at once
    const auto endField = [&] {
        if (row.empty()) {
            limits.startLine();
            row.reserve(width);
        }
        limits.addField(field);
        row.push_back(std::move(field));
        field.clear();
    };
    const auto endRecord = [&] {
        if (rows.size() % 4096 == 0) {
            if (stop.stop_requested()) throw ReadStopped();
            if (progress) *progress = static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * kProgressDone);
        }
        endField();
        width = row.size();
        rows.push_back(std::move(row));
        row = {};
    };
    bool recordOpen = false;  // something read since the last record ended
    while (i < n) {
        if (text[i] == '"' && field.empty()) {
            recordOpen = true;
            // A quoted field: to the closing quote, "" standing for one quote.
            ++i;
            while (i < n) {
                const std::size_t q = text.find('"', i);
                if (q == std::string_view::npos) {
                    field.append(text.substr(i));
                    i = n;
                    break;
                }
                field.append(text.substr(i, q - i));
                i = q + 1;
                if (i < n && text[i] == '"') {
                    field.push_back('"');
                    ++i;
                    continue;
                }
                break;
            }
            // Whatever stands between the closing quote and the separator
            // belongs to the field, as spreadsheets read it.
            continue;
        }
        const char c = text[i];
        if (c == separator) {
            recordOpen = true;
            endField();
            ++i;
        } else if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            endRecord();
            recordOpen = false;
        } else {
            recordOpen = true;
            // Plain characters up to the next special one in one step.
            std::size_t j = i;
            while (j < n && text[j] != separator && text[j] != '\r' && text[j] != '\n') ++j;
            field.append(text.substr(i, j - i));
            i = j;
        }
    }
    if (recordOpen) endRecord();
    return rows;
}

std::string delimitedText(const TableView& rows, char separator) {
    std::string out(kUtf8Bom);
    // The bytes that make a field quoted, looked up once a byte.
    std::array<bool, 256> special{};
    for (const char ch : {separator, '"', '\r', '\n'}) special[static_cast<unsigned char>(ch)] = true;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        for (std::size_t c = 0; c < rows.width(r); ++c) {
            if (c) out.push_back(separator);
            const std::string& cell = rows.cell(r, c);
            if (std::none_of(cell.begin(), cell.end(),
                             [&](char ch) { return special[static_cast<unsigned char>(ch)]; })) {
                out += cell;
                continue;
            }
            out.push_back('"');
            for (const char ch : cell) {
                if (ch == '"') out.push_back('"');
                out.push_back(ch);
            }
            out.push_back('"');
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace tallymere::sheetfile
