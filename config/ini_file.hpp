#pragma once
// A small INI reader and writer for kf.ini. Section and key names match
// without regard to ASCII letter case; a write changes only the one line it
// must (or adds the key or section) and keeps every other byte of the file:
// comments, blank lines, order, the byte-order mark and the line ends. Each
// save replaces the file atomically, so the old file survives any failure.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"

namespace tallymere::config {

// The settings file is not where it should be. The program never creates it.
class MissingFileError : public CheckError {
public:
    // file: the path that was looked for.
    explicit MissingFileError(std::filesystem::path file) : CheckError("配置文件不存在"), file_(std::move(file)) {}
    // The path that was looked for.
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

// The file exists but could not be read, or a write could not be completed
// ("无法写入配置文件：<path>"); after a failed write the old file is intact.
class FileAccessError : public CheckError {
public:
    using CheckError::CheckError;
};

// The largest settings file read, far beyond any real kf.ini; a larger one
// is refused as unreadable.
inline constexpr std::uintmax_t kMaxSettingsBytes = std::uintmax_t{1} << 20;

// The path as UTF-8 text, for messages.
std::string pathText(const std::filesystem::path& p);

// Whether a read follows a symbolic link in the file's own place. The
// settings file is never read or written through one: a link planted there
// could hand the program another user's settings, or carry the user's (the
// service's login among them) out of their folder.
enum class Links {
    Refuse,  // a link is refused with LinkedFileError
    Follow,  // read the file it names (installed defaults, a file named on the command line)
};

// The settings file is a symbolic link: "配置文件是符号链接，未读取：<path>"
// or "…未写入：<path>".
class LinkedFileError : public FileAccessError {
public:
    using FileAccessError::FileAccessError;
};

class IniFile {
public:
    // An empty file.
    IniFile() = default;

    // Takes the bytes of a file. A UTF-8 byte-order mark is kept aside and
    // written back; CR LF, LF and lone CR line ends are all understood, and
    // each line keeps its own, so text() gives back the very same bytes.
    static IniFile fromText(std::string_view text);

    // Reads a file: MissingFileError when there is none, FileAccessError when
    // it cannot be read, is not a regular file (a FIFO, a device, a folder)
    // or is larger than kMaxSettingsBytes, LinkedFileError when it is a
    // symbolic link and links are refused. It never waits for a writer.
    static IniFile load(const std::filesystem::path& file, Links links = Links::Refuse);

    // The value of a key (blanks around it removed), or nothing when the
    // section or the key is absent. With repeated sections or keys the first
    // one in the file counts, for reading and writing alike.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Sets a key. An existing line keeps everything up to its value; a new key
    // goes after the last key of the section; a missing section is added at
    // the end of the file, spelled as given here. A value holding a line
    // break would split the line and is refused with a CheckError.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // The file's bytes as they would be written.
    std::string text() const;

    // Replaces the file with text(): a temporary file beside it is created
    // exclusively with the file's permissions (and owner, where the process
    // may give it away), written and pushed to the disk, then renamed over
    // it, and the folder is pushed to the disk too. A read-only file or
    // folder, or any failure before the rename, throws FileAccessError and
    // leaves the file as it was; a folder that cannot be pushed to the disk
    // afterwards is reported too, although the file then holds the new text.
    // A file that is a symbolic link is neither followed nor replaced:
    // LinkedFileError, and the link and what it names stay as they were.
    void save(const std::filesystem::path& file) const;

private:
    struct Line {
        std::string text;  // without the line end
        std::string eol;  // "\r\n", "\n", or "" for a last line without one
    };
    // Index of the key's line, or of the section's header (key empty).
    std::optional<std::size_t> findKey(std::string_view section, std::string_view key) const;
    std::optional<std::size_t> findSection(std::string_view section) const;
    std::string lineEnd() const;

    std::string bom_;
    std::vector<Line> lines_;
};

// The step of a save that moves the written temporary file over the
// settings file: the system's rename, true when it succeeded. A test puts a
// failing one in its place to see that a save which cannot finish is
// reported and leaves nothing behind. Returns the step that was in place;
// nullptr restores the system's.
using RenameStep = bool (*)(const std::filesystem::path& from, const std::filesystem::path& to);
RenameStep setRenameStep(RenameStep step);

// Loads the file, sets one key and saves it again at once. The file must
// exist (MissingFileError otherwise); write failures throw FileAccessError.
// The read, change and write hold a lock on the file's folder, so two
// programs writing at once both keep their change (the second waits, at
// most a few seconds). Under the lock, temporary files of saves that were
// killed before their rename (the file's name, ".tmp-" and twelve hex
// digits) are removed.
void writeSetting(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  std::string_view value);

}  // namespace tallymere::config
