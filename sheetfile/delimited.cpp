// CSV and TSV text: encodings, separators, RFC 4180 fields.

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "base/errors.hpp"
#include "sheetfile/sheet_file.hpp"

namespace tallymere::sheetfile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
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
// nothing when they are not valid in that encoding.
std::optional<std::string> convertToUtf8(std::string_view bytes, const char* encoding) {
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
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}

const char kNotText[] = "文件不是文本文件（CSV或TSV），请检查文件的类型。";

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
        if (!isValidUtf8(bytes)) throw CheckError("文件开头标明是UTF-8编码，但其中有不是UTF-8的字节。");
        return bytes;
    }
    if (isValidUtf8(bytes)) return bytes;
    auto text = convertToUtf8(bytes, "GB18030");
    if (!text) throw CheckError("文件既不是UTF-8编码也不是GBK（GB18030）编码，请另存为UTF-8编码的CSV文件后再打开。");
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

Rows parseDelimited(std::string_view text, char separator) {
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
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        for (std::size_t c = 0; c < rows.width(r); ++c) {
            if (c) out.push_back(separator);
            const std::string& cell = rows.cell(r, c);
            if (cell.find_first_of(std::string_view(special, 4)) == std::string::npos) {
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
