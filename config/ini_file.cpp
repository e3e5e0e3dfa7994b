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
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    std::string_view name;  // section or key name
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

#ifdef _WIN32
FILE* openFile(const fs::path& p, const char* mode) {
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(p.c_str(), wideMode.c_str());
}
#endif

std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string s = ".tmp-";
    std::uint64_t bits = generator();
    for (int i = 0; i < 12; ++i, bits >>= 4) s += digits[bits & 15];
    return s;
}

bool systemRename(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
#else
    return ::rename(from.c_str(), to.c_str()) == 0;
#endif
}

RenameStep renameStep = &systemRename;

fs::path temporaryBeside(const fs::path& target) {
    fs::path name = target.filename();
    name += randomSuffix();
    return target.parent_path() / name;
}

// Whether `name` is one of target's temporary files: the target's name,
// ".tmp-" and twelve lower-case hex digits (randomSuffix), nothing else.
bool isTemporaryOf(const fs::path& target, const std::string& name) {
    const std::string prefix = target.filename().string() + ".tmp-";
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// Removes the temporary files a save killed before its rename left beside
// target. Called only while the save lock is held: every save takes it
// before it creates its temporary file, so none found then is being written.
void removeStaleTemporaries(const fs::path& target) {
    std::error_code ec;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryOf(target, it->path().filename().string())) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) fs::remove(it->path(), ignored);
    }
}

bool isLink(const fs::path& file) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(file, ec));
}

LinkedFileError linkNotRead(const fs::path& file) {
    return LinkedFileError("配置文件是符号链接，未读取：" + pathText(file));
}

// Whether the file could be written where it is (opened for writing, never
// through a link).
bool writableInPlace(const fs::path& file) {
#ifdef _WIN32
    FILE* probe = openFile(file, "r+b");
    if (!probe) return false;
    std::fclose(probe);
    return true;
#else
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#endif
}

#ifdef _WIN32

bool readSettingsBytes(const fs::path& file, Links, std::string& bytes) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxSettingsBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad() || text.str().size() > kMaxSettingsBytes) return false;
    bytes = text.str();
    return true;
}

// No save lock on Windows yet: saves of two programs at once may still lose
// one of the changes there.
class SaveLock {
public:
    explicit SaveLock(const fs::path&) {}
    bool locked() const { return false; }
};

// Writes the bytes to a new temporary file beside the target, pushes them to
// the disk and renames the file over the target.
bool replaceFile(const fs::path& target, const std::string& bytes, bool exists) {
    std::error_code ec;
    fs::path temp;
    do {
        temp = temporaryBeside(target);
    } while (fs::exists(temp, ec));
    FILE* out = openFile(temp, "wb");
    if (!out) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fflush(out) == 0 && ok;
    ok = ok && _commit(_fileno(out)) == 0;
    ok = std::fclose(out) == 0 && ok;
    if (ok && exists) {
        std::error_code ignored;
        fs::permissions(temp, fs::status(target, ignored).permissions(), ignored);
    }
    ok = ok && renameStep(temp, target);
    if (!ok) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

#else

// Reads the whole file into bytes, opened without blocking (a FIFO put in
// the file's place after the check above would otherwise wait for a writer)
// and checked again to be a regular file of at most kMaxSettingsBytes. A
// link put in the file's place after the check is refused at the open.
bool readSettingsBytes(const fs::path& file, Links links, std::string& bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0 && errno == ELOOP && links == Links::Refuse) throw linkNotRead(file);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::uintmax_t>(st.st_size) <= kMaxSettingsBytes;
    std::string text;
    char block[16384];
    while (ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(block, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the same limit.
        if (text.size() > kMaxSettingsBytes) ok = false;
    }
    ::close(fd);
    if (ok) bytes = std::move(text);
    return ok;
}

// An advisory lock (flock) on the settings file's folder, held around each
// read, change and write of the file, so that two programs saving at once
// take turns and the second reads what the first wrote. The folder, not the
// file, is locked: the rename gives the file a new inode at every save, and
// a lock file beside it would be one more file in the user's folder. Another
// program's save takes milliseconds; one that holds the lock longer than
// kLockWaitMs makes this save fail (FileAccessError) rather than lose a
// change. A folder that cannot be opened is not locked, and the save then
// reports its own failure.
class SaveLock {
public:
    explicit SaveLock(const fs::path& file) {
        const fs::path folder = file.parent_path();
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        for (int waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += kLockPollMs) {
            if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks on this file system
            if (waited >= kLockWaitMs) {
                ::close(fd_);
                throw FileAccessError("无法写入配置文件：" + pathText(file));
            }
            ::usleep(kLockPollMs * 1000);
        }
        locked_ = true;
    }
    ~SaveLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    bool locked() const { return locked_; }

private:
    static constexpr int kLockPollMs = 5;
    static constexpr int kLockWaitMs = 3000;
    int fd_ = -1;
    bool locked_ = false;
};

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Pushes the folder's entries to the disk, so that the rename itself
// survives a power failure. A file system that cannot sync a folder (EINVAL)
// has nothing more to do; a folder that cannot be opened cannot be synced.
bool syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

// Writes the bytes to a new temporary file beside the target, created
// exclusively (never an existing file or a planted link) with the target's
// permissions and, where the process may give it away, its owner; pushes
// them to the disk, renames the file over the target and syncs the folder.
bool replaceFile(const fs::path& target, const std::string& bytes, bool exists) {
    struct stat old {};
    if (exists && (::lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))) return false;
    const mode_t mode = exists ? (old.st_mode & 07777) : 0666;  // a new file: 0666 less the umask
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryBeside(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    if (exists) {
        // Owner first: a change of owner clears the set-user-ID bits that the
        // mode then restores. Another user's file keeps its group at least
        // where this user belongs to it; what cannot be kept is the saving
        // user's, as for a file the user creates.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
                [[maybe_unused]] const int group = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            }
        }
        // Exactly the old mode, whatever the umask. A file system that sets no
        // modes leaves the one the file was created with, which is no wider.
        [[maybe_unused]] const int moded = ::fchmod(fd, mode);
    }
    ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && renameStep(temp, target);
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return syncFolder(target.parent_path());
}

#endif

}  // namespace

RenameStep setRenameStep(RenameStep step) {
    const RenameStep previous = renameStep;
    renameStep = step ? step : &systemRename;
    return previous;
}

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
    // Lines end at CR LF, LF or a lone CR (a last line ending in a CR, or a
    // file with old Macintosh line ends); each keeps its own line end.
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        Line line;
        if (end == std::string_view::npos) {
            line.text = text;
            text = {};
        } else {
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            line.text = text.substr(0, end);
            line.eol = crlf ? "\r\n" : std::string(1, text[end]);
            text.remove_prefix(end + line.eol.size());
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

IniFile IniFile::load(const fs::path& file, Links links) {
    std::error_code ec;
    if (links == Links::Refuse && isLink(file)) throw linkNotRead(file);
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) throw MissingFileError(file);
    const auto unreadable = [&] { return FileAccessError("无法读取配置文件：" + pathText(file)); };
    // Only a regular file is read: a FIFO would block for ever, a device such
    // as /dev/zero never end, a folder holds no text.
    if (ec || !fs::is_regular_file(status)) throw unreadable();
    std::string bytes;
    if (!readSettingsBytes(file, links, bytes)) throw unreadable();
    return fromText(bytes);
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

    if (isLink(file)) throw LinkedFileError("配置文件是符号链接，未写入：" + pathText(file));
    // The rename below would also replace a read-only file in a writable
    // folder; a file the user protected is refused like a direct write.
    const bool exists = fs::exists(fs::symlink_status(file, ec));
    if (exists && !writableInPlace(file)) throw failed();
    if (!replaceFile(file, bytes, exists)) throw failed();
}

void writeSetting(const fs::path& file, std::string_view section, std::string_view key, std::string_view value) {
    const SaveLock lock(file);
    if (lock.locked()) removeStaleTemporaries(file);
    IniFile ini = IniFile::load(file);
    ini.setValue(section, key, value);
    ini.save(file);
}

}  // namespace tallymere::config
