// Excel workbooks: read with minizip and expat, written with libxlsxwriter.

#include <expat.h>
#include <unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "sheetfile/sheet_file.hpp"

namespace tallymere::sheetfile {

namespace fs = std::filesystem;

namespace {

const char kNotWorkbook[] = "文件不是有效的Excel工作簿（.xlsx），可能已损坏或只是改了后缀名。";
const char kNoSheet[] = "工作簿中没有工作表，无法打开。";
std::string tooDeep() {
    return "工作簿的XML嵌套超过了" + std::to_string(kMaxXlsxDepth) + "层，不是电子表格程序保存的工作簿，无法打开。";
}
const char kOutOfMemory[] = "out of memory";
// No tag of a worksheet, with its attributes, comes near this length.
constexpr std::size_t kMaxXmlTokenBytes = std::size_t{4} << 20;

// The local part of an expat name "namespace|local", or of a name read
// without namespaces, "prefix:local" (or a plain name).
// Called for every element and attribute of a worksheet: one backward walk.
std::string_view localName(const XML_Char* name) {
    const std::string_view s(name);
    for (std::size_t i = s.size(); i-- > 0;)
        if (s[i] == '|' || s[i] == ':') return s.substr(i + 1);
    return s;
}

const XML_Char* attribute(const XML_Char** atts, std::string_view local, std::string_view nsPart = {}) {
    for (; *atts; atts += 2) {
        if (localName(atts[0]) != local) continue;
        if (!nsPart.empty() && std::string_view(atts[0]).find(nsPart) == std::string_view::npos) continue;
        return atts[1];
    }
    return nullptr;
}

// A namespace-aware expat parser that hands each element to the callbacks.
// A callback that finds the content wrong calls fail(); parsing then stops
// and the message is raised as a CheckError. Elements nest at most
// kMaxXlsxDepth deep, and no single piece of markup (a tag with its
// attributes, a comment) may run longer than kMaxXmlTokenBytes: expat keeps
// every open level and the whole of an unfinished tag in memory.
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
        if (!parser_) throw std::bad_alloc();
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
        fed_ += static_cast<std::size_t>(size);
        if (XML_Parse(parser_, data, size, last) == XML_STATUS_ERROR || !error_.empty()) {
            if (error_.empty()) error_ = XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY ? kOutOfMemory : kNotWorkbook;
            if (error_ == kOutOfMemory) throw std::bad_alloc();
            throw CheckError(error_);
        }
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        if (at < 0 ? fed_ > kMaxXmlTokenBytes : fed_ - static_cast<std::size_t>(at) > kMaxXmlTokenBytes)
            throw CheckError(kNotWorkbook);
    }

private:
    // A callback's refusal, or its running out of memory, stops the parse;
    // no exception crosses expat's C code.
    template <typename Call>
    static void guarded(XmlScan* s, Call&& call) {
        if (!s->error_.empty()) return;
        try {
            call();
        } catch (const CheckError& e) {
            s->fail(e.what());
        } catch (const std::bad_alloc&) {
            s->fail(kOutOfMemory);
        }
    }
    static void start(void* self, const XML_Char* name, const XML_Char** atts) {
        auto* s = static_cast<XmlScan*>(self);
        if (++s->depth_ > kMaxXlsxDepth) return s->fail(tooDeep());
        guarded(s, [&] {
            if (s->onStart) s->onStart(localName(name), atts);
        });
    }
    static void end(void* self, const XML_Char* name) {
        auto* s = static_cast<XmlScan*>(self);
        --s->depth_;
        guarded(s, [&] {
            if (s->onEnd) s->onEnd(localName(name));
        });
    }
    static void text(void* self, const XML_Char* data, int len) {
        auto* s = static_cast<XmlScan*>(self);
        guarded(s, [&] {
            if (s->onText) s->onText(std::string_view(data, static_cast<std::size_t>(len)));
        });
    }
    XML_Parser parser_;
    std::string error_;
    std::size_t depth_ = 0;
    std::size_t fed_ = 0;
};

// The workbook's zip file. Every part read counts toward one budget of
// unpacked bytes for the whole file, checked as the bytes come; a stop
// request is seen between blocks.
class Zip {
public:
    Zip(const fs::path& file, std::stop_token stop) : zip_(unzOpen64(file.c_str())), stop_(std::move(stop)) {
        if (!zip_) throw CheckError(kNotWorkbook);
    }
    ~Zip() { unzClose(zip_); }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Unpacks one part through the scan; false when the workbook has no such
    // part. With `progress`, the share of the part unpacked so far is put there.
    bool scan(const std::string& part, XmlScan& xml, Progress* progress = nullptr) {
        if (unzLocateFile(zip_, part.c_str(), 2) != UNZ_OK) return false;  // 2: names match without regard to case
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw CheckError(kNotWorkbook);
        if (unzOpenCurrentFile(zip_) != UNZ_OK) throw CheckError(kNotWorkbook);
        std::size_t done = 0;
        std::unique_ptr<void, int (*)(unzFile)> closer(zip_, unzCloseCurrentFile);
        std::string buffer(1 << 16, '\0');
        for (;;) {
            if (stop_.stop_requested()) throw ReadStopped();
            const int n = unzReadCurrentFile(zip_, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n == UNZ_CRCERROR) throw CheckError(damaged(part));
            if (n < 0) throw CheckError(kNotWorkbook);
            unpacked_ += static_cast<std::size_t>(n);
            done += static_cast<std::size_t>(n);
            // The size the part states is only a guide: the bar stops short of the end.
            if (progress && info.uncompressed_size > 0)
                *progress = static_cast<int>(
                    std::min(0.99, static_cast<double>(done) / static_cast<double>(info.uncompressed_size)) *
                    kProgressDone);
            if (unpacked_ > kMaxXlsxUnpackedBytes)
                throw CheckError("工作簿解压后超过了大小上限（" + std::to_string(kMaxXlsxUnpackedBytes >> 20) +
                                 " MB），无法打开。");
            if (n == 0) {
                // The part's checksum is compared once all of it is unpacked.
                closer.release();
                if (unzCloseCurrentFile(zip_) != UNZ_OK) throw CheckError(damaged(part));
                xml.feed(buffer.data(), 0, true);
                return true;
            }
            xml.feed(buffer.data(), n, false);
        }
    }

private:
    static std::string damaged(const std::string& part) {
        return "文件已损坏：工作簿中的“" + part + "”未通过校验，无法打开。";
    }
    unzFile zip_;
    std::stop_token stop_;
    std::size_t unpacked_ = 0;
};

// The zip path of a relationship's target, relative to xl/.
std::string partPath(std::string target) {
    if (!target.empty() && target.front() == '/') return target.substr(1);
    while (target.compare(0, 2, "./") == 0) target.erase(0, 2);
    return "xl/" + target;
}

// The workbook's parts that are read: the worksheet shown, the shared
// strings and the styles; and what the workbook says of its sheets.
struct WorkbookParts {
    std::string sheet;
    std::string sheetName;
    std::vector<std::string> otherSheets;
    std::string sharedStrings = "xl/sharedStrings.xml";
    std::string styles = "xl/styles.xml";
    bool date1904 = false;
};

// The worksheet read is the one the spreadsheet shows on opening: the active
// tab (bookViews), or the first visible worksheet when that tab is hidden or
// is no worksheet (a chart sheet).
WorkbookParts findParts(Zip& zip) {
    struct Sheet {
        std::string name, id;
        bool visible = true;
    };
    std::vector<Sheet> sheets;
    std::size_t activeTab = 0;
    WorkbookParts parts;
    XmlScan book;
    book.onStart = [&](std::string_view name, const XML_Char** atts) {
        if (name == "sheet") {
            Sheet sheet;
            if (const XML_Char* id = attribute(atts, "id", "relationships")) sheet.id = id;
            if (const XML_Char* n = attribute(atts, "name")) sheet.name = n;
            const XML_Char* state = attribute(atts, "state");
            sheet.visible = !state || std::string_view(state) == "visible";
            if (sheets.size() < kMaxDataFileColumns) sheets.push_back(std::move(sheet));
        } else if (name == "workbookView") {
            if (const XML_Char* tab = attribute(atts, "activeTab")) activeTab = std::strtoul(tab, nullptr, 10);
        } else if (name == "workbookPr") {
            const XML_Char* date1904 = attribute(atts, "date1904");
            parts.date1904 = date1904 && (std::string_view(date1904) == "1" || std::string_view(date1904) == "true");
        }
    };
    if (!zip.scan("xl/workbook.xml", book) || sheets.empty()) throw CheckError(kNoSheet);
    std::map<std::string, std::string> worksheets;  // relationship id → part
    XmlScan rels;
    rels.onStart = [&](std::string_view name, const XML_Char** atts) {
        if (name != "Relationship") return;
        const XML_Char* id = attribute(atts, "Id");
        const XML_Char* target = attribute(atts, "Target");
        const XML_Char* type = attribute(atts, "Type");
        if (!target || !type) return;
        const std::string_view kind(type);
        if (id && kind.ends_with("/worksheet") && worksheets.size() < sheets.size()) worksheets[id] = partPath(target);
        if (kind.ends_with("/sharedStrings")) parts.sharedStrings = partPath(target);
        if (kind.ends_with("/styles")) parts.styles = partPath(target);
    };
    if (!zip.scan("xl/_rels/workbook.xml.rels", rels)) throw CheckError(kNoSheet);
    const auto isWorksheet = [&](const Sheet& sheet) { return sheet.visible && worksheets.count(sheet.id) != 0; };
    std::size_t shown = activeTab < sheets.size() && isWorksheet(sheets[activeTab]) ? activeTab : sheets.size();
    for (std::size_t i = 0; shown == sheets.size() && i < sheets.size(); ++i)
        if (isWorksheet(sheets[i])) shown = i;
    if (shown == sheets.size()) throw CheckError(kNoSheet);
    parts.sheet = worksheets[sheets[shown].id];
    parts.sheetName = sheets[shown].name;
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (i != shown) parts.otherSheets.push_back(sheets[i].name);
    return parts;
}

// The shared strings: the text of each <si>, its phonetic runs (<rPh>) left
// out. No sheet can use more of them, or more text, than it can hold.
std::vector<std::string> readSharedStrings(Zip& zip, const std::string& part) {
    std::vector<std::string> strings;
    std::size_t bytes = 0;
    int phonetic = 0;
    bool inText = false, inItem = false;
    XmlScan xml(false);
    xml.onStart = [&](std::string_view name, const XML_Char**) {
        if (name == "si") {
            inItem = true;
            if (strings.size() == kMaxXlsxSharedStrings)
                return xml.fail("工作簿的共享文字超过了" + std::to_string(kMaxXlsxSharedStrings) + "条，无法打开。");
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
        if (!inText) return;
        bytes += text.size();
        if (bytes > kMaxXlsxSharedStringBytes)
            return xml.fail("工作簿的共享文字超过了" + std::to_string(kMaxXlsxSharedStringBytes >> 20) +
                            " MB，无法打开。");
        strings.back() += text;
    };
    zip.scan(part, xml);
    return strings;
}

// How a cell's number format shows its value.
enum class Shown : unsigned char { General, Date, Time, DateTime, Formatted };

// The built-in number formats that show dates or times: 14–22 and 45–47, and
// the ones of Chinese, Japanese and Korean Excel, 27–36 and 50–58 (yyyy"年"m"月"d"日" ...).
Shown builtInFormat(unsigned long id) {
    if (id == 0) return Shown::General;
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return Shown::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) return Shown::Time;
    if (id == 22) return Shown::DateTime;
    return Shown::Formatted;
}

// A format code's dates and times: y, m, d, h, s outside quoted text,
// [brackets] (colours, conditions, locales), and escaped (\x), spacing (_x)
// and fill (*x) characters. An m is minutes beside h or s, a month otherwise.
Shown customFormat(std::string_view code) {
    bool date = false, month = false, time = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            i = close == std::string_view::npos ? code.size() : close;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            i = close == std::string_view::npos ? code.size() : close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == 'y' || c == 'd') {
            date = true;
        } else if (c == 'm') {
            month = true;
        } else if (c == 'h' || c == 's') {
            time = true;
        }
    }
    date = date || (month && !time);
    if (date && time) return Shown::DateTime;
    if (date) return Shown::Date;
    if (time) return Shown::Time;
    return code == "General" || code == "general" ? Shown::General : Shown::Formatted;
}

// How each cell style (the s attribute, an index of cellXfs) shows numbers.
// Excel holds at most 64,000 cell styles; the rest are not looked at.
std::vector<Shown> readStyles(Zip& zip, const std::string& part) {
    constexpr std::size_t kMaxStyles = 65'536;
    std::map<unsigned long, Shown> custom;
    std::vector<unsigned long> formatOfStyle;
    bool inCellXfs = false;
    XmlScan xml(false);
    xml.onStart = [&](std::string_view name, const XML_Char** atts) {
        if (name == "numFmt" && custom.size() < kMaxStyles) {
            const XML_Char* id = attribute(atts, "numFmtId");
            const XML_Char* code = attribute(atts, "formatCode");
            if (id && code) custom[std::strtoul(id, nullptr, 10)] = customFormat(code);
        } else if (name == "cellXfs") {
            inCellXfs = true;
        } else if (name == "xf" && inCellXfs && formatOfStyle.size() < kMaxStyles) {
            const XML_Char* id = attribute(atts, "numFmtId");
            formatOfStyle.push_back(id ? std::strtoul(id, nullptr, 10) : 0);
        }
    };
    xml.onEnd = [&](std::string_view name) {
        if (name == "cellXfs") inCellXfs = false;
    };
    zip.scan(part, xml);
    std::vector<Shown> shown;
    shown.reserve(formatOfStyle.size());
    for (const unsigned long id : formatOfStyle) {
        const auto it = custom.find(id);
        shown.push_back(it != custom.end() ? it->second : builtInFormat(id));
    }
    return shown;
}

// A date serial number as the spreadsheet shows it, in ISO form
// ("2024-03-01", "13:05:07", "2024-03-01 13:05:07"), in the workbook's date
// system: 1900 (day 1 is 1900-01-01, and day 60 the 1900-02-29 that Excel
// keeps from Lotus 1-2-3) or 1904 (day 0 is 1904-01-01).
// Nothing for a serial that the spreadsheet cannot show as a date.
std::optional<std::string> dateText(long double serial, Shown shown, bool date1904) {
    if (!(serial >= 0 && serial < 2'958'466)) return std::nullopt;  // up to 9999-12-31
    const long long seconds = std::llround(serial * 86'400);
    const long long days = seconds / 86'400, inDay = seconds % 86'400;
    namespace chr = std::chrono;
    std::string date;
    if (!date1904 && days == 60) {
        date = "1900-02-29";
    } else if (!date1904 && days == 0) {
        date = "1900-01-00";
    } else {
        const chr::sys_days base = date1904 ? chr::sys_days(chr::year{1904} / 1 / 1)
                                            : chr::sys_days(chr::year{1899} / 12 / (days < 60 ? 31 : 30));
        const chr::year_month_day ymd(base + chr::days(days));
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        date = buffer;
    }
    char time[16];
    std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", inDay / 3600, inDay / 60 % 60, inDay % 60);
    if (shown == Shown::Date) return date;
    if (shown == Shown::Time) return std::string(time);
    return date + " " + time;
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

// Whether a number cell's text is a decimal number as XML Schema writes one:
// a sign, digits with or without a point, an exponent; "0x1A", "inf", "nan"
// and blanks are not.
bool isDecimalNumber(std::string_view s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

// "B12" for column 1, row 11 (both from 0).
std::string cellName(std::size_t row, std::size_t col) {
    std::string letters;
    for (std::size_t c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

// The value of a number cell's text, read as long double (which holds
// 1e-400, beyond double). A text that is no decimal number, or a value that
// long double cannot hold, is refused naming the cell.
long double cellNumber(const std::string& stored, std::size_t row, std::size_t col) {
    const std::string cell = "单元格" + cellName(row, col);
    if (!isDecimalNumber(stored))
        throw CheckError(cell + "标明是数值，其中却是" + quoteInput(stored) + "，不是十进制数，文件可能已损坏。");
    errno = 0;
    const long double value = std::strtold(stored.c_str(), nullptr);
    if (errno == ERANGE && (value == 0 || std::isinf(value)))
        throw CheckError(cell + "的数值" + quoteInput(stored) + "超出了本程序能计算的范围，无法打开。");
    return value;
}

// A number as the workbook stores it, in the program's number format (the
// 15 significant digits that Excel shows).
std::string numberText(const std::string& stored, std::size_t row, std::size_t col) {
    if (isPlainNumber(stored)) return stored;
    return formatNumber(cellNumber(stored, row, col));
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

Rows readXlsx(const fs::path& file, FileExtras* extras, std::stop_token stop, Progress* progress) {
    Zip zip(file, std::move(stop));
    const WorkbookParts parts = findParts(zip);
    const std::vector<Shown> styles = readStyles(zip, parts.styles);
    const std::vector<std::string> shared = readSharedStrings(zip, parts.sharedStrings);
    FileExtras found;
    found.sheetName = parts.sheetName;
    found.otherSheets = parts.otherSheets;

    Rows rows;
    SheetInputCheck limits(PasteRule::Text, SheetSource::File);
    std::size_t row = 0, col = 0, width = 0;
    bool rowSeen = false, cellSeen = false;
    std::string type, value;
    Shown shown = Shown::General;
    bool collecting = false, inInline = false, formula = false, valueSeen = false;
    int phonetic = 0;
    XmlScan xml(false);
    // A cell's text grows no longer than the longest cell the sheet holds.
    const auto collect = [&](std::string_view text) {
        if (value.size() + text.size() > kMaxDataFileCellChars * 4)
            return xml.fail("单元格" + cellName(row, col) + "有超过" + std::to_string(kMaxDataFileCellChars) +
                            "个字符，无法打开。一个数值用不了这么多字符，请检查文件的内容。");
        value += text;
    };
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
            if (ref && !parseCellRef(ref, c, r)) return xml.fail(kNotWorkbook);
            col = c;
            row = r;
            cellSeen = true;
            const XML_Char* t = attribute(atts, "t");
            type = t ? t : "n";
            const XML_Char* s = attribute(atts, "s");
            const unsigned long style = s ? std::strtoul(s, nullptr, 10) : 0;
            shown = style < styles.size() ? styles[style] : Shown::General;
            value.clear();
            formula = valueSeen = false;
        } else if (name == "v") {
            collecting = valueSeen = true;
        } else if (name == "f") {
            formula = found.formulas = true;
        } else if (name == "is") {
            inInline = valueSeen = true;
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
        if (name != "c") return;
        // A formula written without its result (as openpyxl and other
        // programs that do not calculate write one) has no value to read;
        // an empty text result is written as an empty text.
        if (formula && value.empty() && type != "str")
            return xml.fail(
                "单元格" + cellName(row, col) +
                "是公式，但文件中没有保存它的计算结果。请在电子表格程序中打开该文件，重新计算并保存后再打开。");
        if (!valueSeen || value.empty()) return;
        std::string text;
        if (type == "s") {
            char* end = nullptr;
            const unsigned long index = std::strtoul(value.c_str(), &end, 10);
            if (*end != '\0' || index >= shared.size()) return xml.fail(kNotWorkbook);
            text = unescapeText(shared[index]);
        } else if (type == "b") {
            text = value == "1" ? "TRUE" : "FALSE";
        } else if (type == "n") {
            const bool isDate = shown == Shown::Date || shown == Shown::Time || shown == Shown::DateTime;
            std::optional<std::string> date;
            if (isDate) date = dateText(cellNumber(value, row, col), shown, parts.date1904);
            text = date ? std::move(*date) : numberText(value, row, col);
            found.formattedCells = found.formattedCells || shown != Shown::General;
        } else {
            found.formattedCells = found.formattedCells || type == "d";
            text = unescapeText(std::move(value));  // str, inlineStr, e (#DIV/0!), d (a date as text)
        }
        value.clear();
        if (text.empty()) return;
        limits.addCellAt(row, col, text);
        if (rows.size() <= row) {
            rows.resize(row + 1);
            rows[row].reserve(width);  // most rows are as wide as the one before
        }
        auto& cells = rows[row];
        if (cells.size() <= col) cells.resize(col + 1);
        // Which of two values in one place the spreadsheet would show is not
        // known: neither is taken.
        if (!cells[col].empty())
            return xml.fail("单元格" + cellName(row, col) + "在文件中出现了两次，文件可能已损坏，无法打开。");
        width = std::max(width, cells.size());
        cells[col] = std::move(text);
    };
    xml.onText = [&](std::string_view text) {
        if (collecting) collect(text);
    };
    if (!zip.scan(parts.sheet, xml, progress)) throw CheckError(kNoSheet);
    if (extras) *extras = std::move(found);
    return rows;
}

void writeXlsx(const fs::path& file, const TableView& rows, Progress* progress) {
    checkSavable(rows, FileKind::Xlsx);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go to the file as they are written
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (!book) throw CheckError("无法创建Excel工作簿。");
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (std::size_t r = 0; r < rows.rowCount() && error == LXW_NO_ERROR; ++r) {
        // Packing the file at the end takes about a tenth of the time.
        if (progress && r % 1024 == 0)
            *progress =
                static_cast<int>(static_cast<double>(r) / static_cast<double>(rows.rowCount()) * 0.9 * kProgressDone);
        for (std::size_t c = 0; c < rows.width(r) && error == LXW_NO_ERROR; ++c) {
            const std::string& cell = rows.cell(r, c);
            if (cell.empty()) continue;
            long double number = 0;
            const auto row = static_cast<lxw_row_t>(r);
            const auto column = static_cast<lxw_col_t>(c);
            // The variable names are text, as typed: "007" stays "007".
            if (r > 0 && readsAsNumber(cell, &number) && std::isfinite(static_cast<double>(number))) {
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
    if (error == LXW_NO_ERROR) {
        std::error_code ec;
        if (fs::file_size(file, ec) <= kMaxDataFileBytes || ec) return;
        fs::remove(file, ec);
        throw CheckError("数据表保存为工作簿后超过了数据文件的大小上限（" + std::to_string(kMaxDataFileBytes >> 20) +
                         " MB），保存的文件将无法再打开，因此未保存。请把数据分成几个较小的文件。");
    }
    const std::string reason = systemErrorReason(err);
    throw CheckError("无法写入Excel工作簿：" + (reason.empty() ? std::string(lxw_strerror(error)) : reason));
}

}  // namespace tallymere::sheetfile
