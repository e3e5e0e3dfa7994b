#include "config/ini_file.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tallymere::config {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name
    std::string_view value;  // key lines: the value without surrounding blanks
    std::size_t valueStart = 0;
};

// Section headers are "[name]", keys "name=value"; blank lines, comments
// (";" or "#") and anything else are kept but carry no setting.
ParsedLine parseLine(std::string_view line) {
    const std::string_view t = trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return {};
    if (t.front() == '[') {
        const std::size_t close = t.find(']');
        if (close == std::string_view::npos) return {};
        return {LineKind::Section, trimmed(t.substr(1, close - 1)), {}, 0};
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    const std::string_view key = trimmed(line.substr(0, eq));
    if (key.empty()) return {};
    std::size_t valueStart = eq + 1;
    while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;
    return {LineKind::Key, key, trimmed(line.substr(valueStart)), valueStart};
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

FILE* openFile(const fs::path& p, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(p.c_str(), wideMode.c_str());
#else
    return std::fopen(p.c_str(), mode);
#endif
}

// Pushes the written bytes to the disk, so that the rename never exposes a
// file whose contents are still only in memory.
bool syncToDisk(FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string s = ".tmp-";
    std::uint64_t bits = generator();
    for (int i = 0; i < 12; ++i, bits >>= 4) s += digits[bits & 15];
    return s;
}

}  // namespace

std::string pathText(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

IniFile IniFile::fromText(std::string_view text) {
    IniFile ini;
    if (text.substr(0, kBom.size()) == kBom) {
        ini.bom_ = kBom;
        text.remove_prefix(kBom.size());
    }
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        Line line;
        if (nl == std::string_view::npos) {
            line.text = text;
            text = {};
        } else {
            const bool crlf = nl > 0 && text[nl - 1] == '\r';
            line.text = text.substr(0, crlf ? nl - 1 : nl);
            line.eol = crlf ? "\r\n" : "\n";
            text.remove_prefix(nl + 1);
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

IniFile IniFile::load(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) throw MissingFileError(file);
    const auto unreadable = [&] { return FileAccessError("无法读取配置文件：" + pathText(file)); };
    if (ec || fs::is_directory(status)) throw unreadable();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw unreadable();
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw unreadable();
    return fromText(bytes.str());
}

std::optional<std::size_t> IniFile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine p = parseLine(lines_[i].text);
        if (p.kind == LineKind::Section && sameName(p.name, section)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::findKey(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine p = parseLine(lines_[i].text);
        if (p.kind == LineKind::Section) {
            inSection = sameName(p.name, section);
        } else if (p.kind == LineKind::Key && inSection && sameName(p.name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::optional<std::size_t> i = findKey(section, key);
    if (!i) return std::nullopt;
    return std::string(parseLine(lines_[*i].text).value);
}

std::string IniFile::lineEnd() const {
    for (const Line& line : lines_)
        if (!line.eol.empty()) return line.eol;
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    // Names are the program's own constants; a bad one is a programming error.
    if (section.empty() || hasLineBreak(section) || section.find(']') != std::string_view::npos ||
        trimmed(section) != section)
        throw std::invalid_argument("bad INI section name");
    if (key.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos || trimmed(key) != key ||
        key.front() == '[' || key.front() == ';' || key.front() == '#')
        throw std::invalid_argument("bad INI key name");
    if (hasLineBreak(value)) throw CheckError("配置项的值不能包含换行符。");

    if (const std::optional<std::size_t> i = findKey(section, key)) {
        Line& line = lines_[*i];
        line.text = line.text.substr(0, parseLine(line.text).valueStart) + std::string(value);
        return;
    }
    const std::string eol = lineEnd();
    const std::string newKey = std::string(key) + "=" + std::string(value);
    if (const std::optional<std::size_t> header = findSection(section)) {
        std::size_t last = *header;
        for (std::size_t i = *header + 1; i < lines_.size(); ++i) {
            const LineKind kind = parseLine(lines_[i].text).kind;
            if (kind == LineKind::Section) break;
            if (kind == LineKind::Key) last = i;
        }
        if (lines_[last].eol.empty()) lines_[last].eol = eol;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), Line{newKey, eol});
        return;
    }
    if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol;
    lines_.push_back(Line{"[" + std::string(section) + "]", eol});
    lines_.push_back(Line{newKey, eol});
}

std::string IniFile::text() const {
    std::string s = bom_;
    for (const Line& line : lines_) s += line.text + line.eol;
    return s;
}

void IniFile::save(const fs::path& file) const {
    const std::string bytes = text();
    const auto failed = [&] { return FileAccessError("无法写入配置文件：" + pathText(file)); };
    std::error_code ec;

    // A link is followed, so that the file it names is replaced, not the link.
    fs::path target = file;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        const fs::path real = fs::canonical(file, ec);
        if (!ec) target = real;
    }
    // The rename below would also replace a read-only file in a writable
    // folder; a file the user protected is refused like a direct write.
    const bool exists = fs::exists(target, ec);
    if (exists) {
        FILE* probe = openFile(target, "r+b");
        if (!probe) throw failed();
        std::fclose(probe);
    }

    fs::path temp;
    do {
        fs::path name = target.filename();
        name += randomSuffix();
        temp = target.parent_path() / name;
    } while (fs::exists(temp, ec));
    FILE* out = openFile(temp, "wb");
    if (!out) throw failed();
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fflush(out) == 0 && ok;
    ok = ok && syncToDisk(out);
    ok = std::fclose(out) == 0 && ok;
    if (ok && exists) {
        // The new file keeps the old one's permission bits; failing that is harmless.
        std::error_code ignored;
        fs::permissions(temp, fs::status(target, ignored).permissions(), ignored);
    }
    if (ok) fs::rename(temp, target, ec);
    if (!ok || ec) {
        fs::remove(temp, ec);
        throw failed();
    }
}

void writeSetting(const fs::path& file, std::string_view section, std::string_view key, std::string_view value) {
    IniFile ini = IniFile::load(file);
    ini.setValue(section, key, value);
    ini.save(file);
}

}  // namespace tallymere::config
