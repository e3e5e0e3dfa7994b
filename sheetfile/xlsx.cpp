// Excel workbooks: read with minizip and expat, written with libxlsxwriter.

#include <expat.h>
#include <unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "sheetfile/sheet_file.hpp"

namespace tallymere::sheetfile {

namespace fs = std::filesystem;

namespace {

const char kNotWorkbook[] = "文件不是有效的Excel工作簿（.xlsx），可能已损坏或只是改了后缀名。";

// The local part of an expat name "namespace|local", or of a name read
// without namespaces, "prefix:local" (or a plain name).
std::string_view localName(const XML_Char* name) {
    std::string_view s(name);
    const std::size_t bar = s.find_last_of("|:");
    return bar == std::string_view::npos ? s : s.substr(bar + 1);
}

const XML_Char* attribute(const XML_Char** atts, std::string_view local, std::string_view nsPart = {}) {
    for (; *atts; atts += 2) {
        const std::string_view name(atts[0]);
        if (localName(atts[0]) != local) continue;
        if (!nsPart.empty() && name.find(nsPart) == std::string_view::npos) continue;
        return atts[1];
    }
    return nullptr;
}

// A namespace-aware expat parser that hands each element to the callbacks.
// A callback that finds the content wrong calls fail(); parsing then stops
// and the message is raised as a CheckError.
class XmlScan {
public:
    std::function<void(std::string_view, const XML_Char**)> onStart;
    std::function<void(std::string_view)> onEnd;
    std::function<void(std::string_view)> onText;

    // With namespaces, names carry their namespace ("uri|local"); without,
    // as written, which is quicker on a part of millions of elements whose
    // names are matched by their local part alone.
    explicit XmlScan(bool namespaces = true)
        : parser_(namespaces ? XML_ParserCreateNS(nullptr, '|') : XML_ParserCreate(nullptr)) {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlScan::start, &XmlScan::end);
        XML_SetCharacterDataHandler(parser_, &XmlScan::text);
    }
    ~XmlScan() { XML_ParserFree(parser_); }
    XmlScan(const XmlScan&) = delete;
    XmlScan& operator=(const XmlScan&) = delete;

    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        XML_StopParser(parser_, XML_FALSE);
    }
    void feed(const char* data, int size, bool last) {
        if (XML_Parse(parser_, data, size, last) == XML_STATUS_ERROR || !error_.empty()) {
            if (error_.empty()) error_ = kNotWorkbook;
            throw CheckError(error_);
        }
    }

private:
    static void start(void* self, const XML_Char* name, const XML_Char** atts) {
        auto* s = static_cast<XmlScan*>(self);
        if (s->onStart) s->onStart(localName(name), atts);
    }
    static void end(void* self, const XML_Char* name) {
        auto* s = static_cast<XmlScan*>(self);
        if (s->onEnd) s->onEnd(localName(name));
    }
    static void text(void* self, const XML_Char* s, int len) {
        auto* scan = static_cast<XmlScan*>(self);
        if (scan->onText) scan->onText(std::string_view(s, static_cast<std::size_t>(len)));
    }
    XML_Parser parser_;
    std::string error_;
};

class Zip {
public:
    explicit Zip(const fs::path& file) : zip_(unzOpen64(file.c_str())) {
        if (!zip_) throw CheckError(kNotWorkbook);
    }
    ~Zip() { unzClose(zip_); }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Unpacks one part through the scan; false when the workbook has no such part.
    bool scan(const std::string& part, XmlScan& xml) {
        if (unzLocateFile(zip_, part.c_str(), 2) != UNZ_OK) return false;  // 2: names match without regard to case
        if (unzOpenCurrentFile(zip_) != UNZ_OK) throw CheckError(kNotWorkbook);
        std::unique_ptr<void, int (*)(unzFile)> closer(zip_, unzCloseCurrentFile);
        std::string buffer(1 << 16, '\0');
        std::size_t total = 0;
        for (;;) {
            const int n = unzReadCurrentFile(zip_, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n < 0) throw CheckError(kNotWorkbook);
            total += static_cast<std::size_t>(n);
            if (total > kMaxXlsxPartBytes)
                throw CheckError("工作簿解压后超过了大小上限（" + std::to_string(kMaxXlsxPartBytes >> 20) +
                                 " MB），无法打开。");
            xml.feed(buffer.data(), n, n == 0);
            if (n == 0) return true;
        }
    }

private:
    unzFile zip_;
};

// The zip path of a relationship's target, relative to xl/.
std::string partPath(std::string target) {
    if (!target.empty() && target.front() == '/') return target.substr(1);
    while (target.compare(0, 2, "./") == 0) target.erase(0, 2);
    return "xl/" + target;
}

// Where the first worksheet and the shared strings are, from the workbook's
// part and its relationships.
struct WorkbookParts {
    std::string sheet;
    std::string sharedStrings = "xl/sharedStrings.xml";
};

WorkbookParts findParts(Zip& zip) {
    std::string firstSheetId;
    XmlScan book;
    book.onStart = [&](std::string_view name, const XML_Char** atts) {
        if (name != "sheet" || !firstSheetId.empty()) return;
        if (const XML_Char* id = attribute(atts, "id", "relationships")) firstSheetId = id;
    };
    if (!zip.scan("xl/workbook.xml", book) || firstSheetId.empty()) throw CheckError("工作簿中没有工作表，无法打开。");
    WorkbookParts parts;
    XmlScan rels;
    rels.onStart = [&](std::string_view name, const XML_Char** atts) {
        if (name != "Relationship") return;
        const XML_Char* id = attribute(atts, "Id");
        const XML_Char* target = attribute(atts, "Target");
        const XML_Char* type = attribute(atts, "Type");
        if (!target) return;
        if (id && firstSheetId == id) parts.sheet = partPath(target);
        if (type && std::string_view(type).ends_with("/sharedStrings")) parts.sharedStrings = partPath(target);
    };
    if (!zip.scan("xl/_rels/workbook.xml.rels", rels) || parts.sheet.empty())
        throw CheckError("工作簿中没有工作表，无法打开。");
    return parts;
}

// The shared strings: the text of each <si>, its phonetic runs (<rPh>) left out.
std::vector<std::string> readSharedStrings(Zip& zip, const std::string& part) {
    std::vector<std::string> strings;
    int phonetic = 0;
    bool inText = false, inItem = false;
    XmlScan xml(false);
    xml.onStart = [&](std::string_view name, const XML_Char**) {
        if (name == "si") {
            inItem = true;
            strings.emplace_back();
        } else if (name == "rPh") {
            ++phonetic;
        } else if (name == "t") {
            inText = inItem && phonetic == 0;
        }
    };
    xml.onEnd = [&](std::string_view name) {
        if (name == "si") inItem = false;
        if (name == "rPh") --phonetic;
        if (name == "t") inText = false;
    };
    xml.onText = [&](std::string_view text) {
        if (inText) strings.back() += text;
    };
    zip.scan(part, xml);
    return strings;
}

// Workbook text escapes the characters XML cannot hold (CR among them) as
// _xHHHH_, and a literal "_x" that would read as one as _x005F_x; Excel reads
// them back as the characters.
std::string unescapeText(std::string text) {
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::size_t at = text.find("_x");
    if (at == std::string::npos) return text;
    std::string out;
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find("_x", at)) {
        unsigned code = 0;
        bool ok = at + 7 <= text.size() && text[at + 6] == '_';
        for (std::size_t i = at + 2; ok && i < at + 6; ++i) {
            ok = hex(text[i]) >= 0;
            if (ok) code = code * 16 + static_cast<unsigned>(hex(text[i]));
        }
        if (!ok || (code >= 0xD800 && code <= 0xDFFF)) {
            ++at;
            continue;
        }
        out.append(text, from, at - from);
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        at += 7;
        from = at;
    }
    out.append(text, from);
    return out;
}

// "B12" → column 1, row 11 (both from 0); false when it is not a cell reference.
bool parseCellRef(std::string_view ref, std::size_t& col, std::size_t& row) {
    std::size_t i = 0, c = 0, r = 0;
    // Numbers beyond the limits stop growing there, so that the limit check names them.
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
        c = std::min(c * 26 + static_cast<std::size_t>(ref[i] - 'A' + 1), kMaxDataFileColumns + 1);
    if (i == 0 || i == ref.size()) return false;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        r = std::min(r * 10 + static_cast<std::size_t>(ref[i] - '0'), kMaxDataFileRows + 1);
    }
    if (r == 0) return false;
    col = c - 1;
    row = r - 1;
    return true;
}

// Whether a stored number is already in the program's number format: a plain
// decimal with at most 15 significant digits, no trailing zeros after the
// point, at least 0.00001 and below 10^15 (as most workbooks hold measurements:
// "50.12"). Formatting takes most of the time of opening a large workbook.
bool isPlainNumber(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    const auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || !digits(whole) || !digits(fraction)) return false;
    if (point != std::string_view::npos && (fraction.empty() || fraction.back() == '0')) return false;
    if (whole.size() > 1 && whole.front() == '0') return false;
    if (whole == "0") {
        const std::size_t zeros = fraction.find_first_not_of('0');
        // 0 itself is the slow path's (it may be "-0"); below 0.00001 is exponent form.
        return zeros != std::string_view::npos && zeros < 5 && fraction.size() - zeros <= 15;
    }
    return whole.size() + fraction.size() <= 15;
}

// A number as the workbook stores it, in the program's number format (the
// 15 significant digits that Excel shows); other text stays as it is.
std::string numberText(const std::string& stored) {
    if (isPlainNumber(stored)) return stored;
    const char* begin = stored.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite(value)) return stored;
    return formatNumber(static_cast<long double>(value));
}

// A text as the workbook must hold it: a literal "_xHHHH_" is written with its
// underscore escaped (_x005F_), so that it is not read as an escape
// (libxlsxwriter escapes the characters themselves, not this).
std::string escapeLiteralEscapes(const std::string& text) {
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool escape = text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_' &&
                            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                        text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        out += escape ? std::string("_x005F_x") : std::string(1, text[i]);
        if (escape) ++i;
    }
    return out;
}

}  // namespace

Rows readXlsx(const fs::path& file) {
    Zip zip(file);
    const WorkbookParts parts = findParts(zip);
    const std::vector<std::string> shared = readSharedStrings(zip, parts.sharedStrings);

    Rows rows;
    SheetInputCheck limits(PasteRule::Text, SheetSource::File);
    std::size_t row = 0, col = 0, width = 0;
    bool rowSeen = false, cellSeen = false;
    std::string type, value;
    bool collecting = false, inInline = false;
    int phonetic = 0;
    XmlScan xml(false);
    xml.onStart = [&](std::string_view name, const XML_Char** atts) {
        if (name == "row") {
            const XML_Char* r = attribute(atts, "r");
            const std::size_t next = rowSeen ? row + 1 : 0;
            const unsigned long long number = r ? std::strtoull(r, nullptr, 10) : 0;
            row = number == 0
                      ? next
                      : static_cast<std::size_t>(std::min<unsigned long long>(number, kMaxDataFileRows + 1) - 1);
            rowSeen = true;
            cellSeen = false;
        } else if (name == "c") {
            const XML_Char* ref = attribute(atts, "r");
            std::size_t c = cellSeen ? col + 1 : 0, r = row;
            if (ref && !parseCellRef(ref, c, r)) xml.fail(kNotWorkbook);
            col = c;
            row = r;
            cellSeen = true;
            const XML_Char* t = attribute(atts, "t");
            type = t ? t : "n";
            value.clear();
        } else if (name == "v") {
            collecting = true;
        } else if (name == "is") {
            inInline = true;
        } else if (name == "rPh") {
            ++phonetic;
        } else if (name == "t" && inInline) {
            collecting = phonetic == 0;
        }
    };
    xml.onEnd = [&](std::string_view name) {
        if (name == "v" || name == "t") collecting = false;
        if (name == "is") inInline = false;
        if (name == "rPh") --phonetic;
        if (name != "c" || value.empty()) return;
        std::string text;
        if (type == "s") {
            char* end = nullptr;
            const unsigned long index = std::strtoul(value.c_str(), &end, 10);
            if (*end != '\0' || index >= shared.size()) return xml.fail(kNotWorkbook);
            text = unescapeText(shared[index]);
        } else if (type == "b") {
            text = value == "1" ? "TRUE" : "FALSE";
        } else if (type == "n") {
            text = numberText(value);
        } else {
            text = unescapeText(std::move(value));  // str, inlineStr, e (#DIV/0!), d (a date as text)
        }
        value.clear();
        if (text.empty()) return;
        try {
            limits.addCellAt(row, col, text);
        } catch (const CheckError& e) {
            return xml.fail(e.what());
        }
        if (rows.size() <= row) {
            rows.resize(row + 1);
            rows[row].reserve(width);  // most rows are as wide as the one before
        }
        auto& cells = rows[row];
        if (cells.size() <= col) cells.resize(col + 1);
        width = std::max(width, cells.size());
        cells[col] = std::move(text);
    };
    xml.onText = [&](std::string_view text) {
        if (collecting) value += text;
    };
    if (!zip.scan(parts.sheet, xml)) throw CheckError("工作簿中没有工作表，无法打开。");
    return rows;
}

void writeXlsx(const fs::path& file, const TableView& rows) {
    if (rows.rowCount() > kMaxDataFileRows)
        throw CheckError("数据表的行数超过了Excel工作表的上限（" + std::to_string(kMaxDataFileRows) +
                         "行，含变量名行），无法保存为.xlsx文件。请保存为CSV文件。");
    for (std::size_t r = 0; r < rows.rowCount(); ++r)
        if (rows.width(r) > kMaxDataFileColumns)
            throw CheckError("数据表的列数超过了Excel工作表的上限（" + std::to_string(kMaxDataFileColumns) +
                             "列），无法保存为.xlsx文件。请保存为CSV文件。");
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go to the file as they are written
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (!book) throw CheckError("无法创建Excel工作簿。");
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (std::size_t r = 0; r < rows.rowCount() && error == LXW_NO_ERROR; ++r) {
        for (std::size_t c = 0; c < rows.width(r) && error == LXW_NO_ERROR; ++c) {
            const std::string& cell = rows.cell(r, c);
            if (cell.empty()) continue;
            long double number = 0;
            const auto row = static_cast<lxw_row_t>(r);
            const auto column = static_cast<lxw_col_t>(c);
            if (readsAsNumber(cell, &number) && std::isfinite(static_cast<double>(number))) {
                error = worksheet_write_number(sheet, row, column, static_cast<double>(number), nullptr);
            } else {
                error = worksheet_write_string(sheet, row, column, escapeLiteralEscapes(cell).c_str(), nullptr);
            }
        }
    }
    errno = 0;
    const lxw_error closed = workbook_close(book);  // frees the workbook in every case
    const int err = errno;  // why the file could not be written, when the system said
    if (error == LXW_NO_ERROR) error = closed;
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw CheckError("有单元格的文字超过了Excel允许的32767个字符，无法保存为.xlsx文件。");
    if (error == LXW_NO_ERROR) return;
    const std::string reason = systemErrorReason(err);
    throw CheckError("无法写入Excel工作簿：" + (reason.empty() ? std::string(lxw_strerror(error)) : reason));
}

}  // namespace tallymere::sheetfile
