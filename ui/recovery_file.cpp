#include "ui/recovery_file.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "base/errors.hpp"
#include "ui/file_kit.hpp"

namespace tallymere::ui::recovery {

namespace {

// The first line of a recovery file: this mark, then the source as JSON.
constexpr char kHeaderMark[] = "#tallymere-recovery ";
// Room for the first line beyond the sheet's own limit.
constexpr qint64 kHeaderRoom = 64 * 1024;

// The recovery file of this running copy and the lock that holds it.
struct Slot {
    QString file;
    std::unique_ptr<QLockFile> lock;
};

Slot& ownSlot() {
    static Slot slot;
    return slot;
}

QString& refusalText() {
    static QString text;
    return text;
}

// Copies of the program that can run at once, each with its recovery file.
constexpr int kSlots = 16;

QString slotFile(const QDir& folder, int slot) {
    return folder.filePath(slot == 0 ? QStringLiteral("sheet-recovery.csv")
                                     : QStringLiteral("sheet-recovery-%1.csv").arg(slot + 1));
}

QString native(const QString& file) { return QDir::toNativeSeparators(file); }

#ifndef _WIN32

// Whether anything is at the path, a symbolic link included (not followed).
bool present(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The data folder made ready for recovery files: created with mode 0700, and
// one that exists narrowed to 0700. False when it cannot be used; a folder
// that belongs to another user (or is no folder) also sets refusalText.
bool prepareFolder(const QString& folder) {
    QDir().mkpath(QFileInfo(folder).absolutePath());  // the parents, as the user's umask has them
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;  // not writable: no word
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        refusalText() =
            QString(
                "数据文件夹“%1”不属于当前用户，程序不在其中保存恢复文件。本次运行中数据表的内容不会自动保存，"
                "请及时保存数据。")
                .arg(native(folder));
        return false;
    }
    return (st.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

// Writes bytes to a new private temporary file in the folder of target and
// renames it to target: a symbolic link at target is replaced, never followed.
void writePrivately(const QString& target, const QByteArray& bytes) {
    QByteArray pattern = QFile::encodeName(QFileInfo(target).absolutePath() + "/.sheet-recovery-XXXXXX");
    const int fd = ::mkstemp(pattern.data());  // mode 0600, created anew
    if (fd < 0) throw Error("无法写入恢复文件。");
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(pattern.constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok) {
        ::unlink(pattern.constData());
        throw Error("无法写入恢复文件。");
    }
}

// The bytes of the recovery file, read only when it is a plain file of the
// user's own, never through a symbolic link.
QByteArray readPrivately(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) throw Error("恢复文件是一个符号链接，程序没有读取它。");
        throw Error("无法读取恢复文件。");
    }
    struct stat st {};
    QByteArray bytes;
    const auto fail = [fd](const char* why) {
        ::close(fd);
        throw Error(why);
    };
    if (::fstat(fd, &st) != 0) fail("无法读取恢复文件。");
    if (!S_ISREG(st.st_mode)) fail("恢复文件不是普通文件，程序没有读取它。");
    if (st.st_uid != ::geteuid()) fail("恢复文件属于另一个用户，程序没有读取它。");
    if (st.st_size > static_cast<off_t>(sheetfile::kMaxDataFileBytes) + kHeaderRoom)
        fail("恢复文件超过64 MB，无法恢复。");
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

// Gives file a new name that nothing else has; the link is made first, so
// that no other file is ever replaced.
bool renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());  // should it stay, the next write replaces that name, not this file
        return true;
    }
    return errno != EEXIST && !present(to) && ::rename(a.constData(), b.constData()) == 0;
}

#else  // Windows: the user's profile folders are private by default.

bool present(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

bool prepareFolder(const QString& folder) { return QDir().mkpath(folder); }

void writePrivately(const QString& target, const QByteArray& bytes) { saveAtomically(target, bytes, ""); }

QByteArray readPrivately(const QString& file) {
    if (QFileInfo(file).isSymLink()) throw Error("恢复文件是一个符号链接，程序没有读取它。");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw Error("无法读取恢复文件。");
    if (in.size() > static_cast<qint64>(sheetfile::kMaxDataFileBytes) + kHeaderRoom)
        throw Error("恢复文件超过64 MB，无法恢复。");
    return in.readAll();
}

bool renameWithoutReplacing(const QString& from, const QString& to) { return !present(to) && QFile::rename(from, to); }

#endif

}  // namespace

QString file() {
    Slot& own = ownSlot();
    if (own.lock) return own.file;
    refusalText().clear();
    const QString folderPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folderPath.isEmpty() || !prepareFolder(folderPath)) return {};
    const QDir folder(folderPath);
    // A file whose lock can be taken was left by a copy that no longer runs:
    // those first, so that it is offered; then a slot without a file.
    for (const bool leftBehind : {true, false}) {
        for (int slot = 0; slot < kSlots; ++slot) {
            const QString candidate = slotFile(folder, slot);
            if (present(candidate) != leftBehind) continue;
            auto lock = std::make_unique<QLockFile>(candidate + ".lock");
            // Held for as long as the copy runs, however long; the lock of a
            // copy that was killed is taken over (its process is gone).
            lock->setStaleLockTime(0);
            if (!lock->tryLock(0)) continue;
            own = {candidate, std::move(lock)};
            return own.file;
        }
    }
    return {};
}

QString refusal() {
    file();
    return refusalText();
}

bool exists() {
    const QString f = file();
    return !f.isEmpty() && present(f);
}

void write(const Source& source, const std::string& csvText) {
    const QString target = file();
    if (target.isEmpty()) throw Error("无法写入恢复文件。");
    QJsonObject head;
    head["file"] = source.file;
    head["separator"] = QString(QChar::fromLatin1(source.separator));
    QByteArray bytes = kHeaderMark + QJsonDocument(head).toJson(QJsonDocument::Compact) + "\n";
    bytes.append(csvText.data(), static_cast<qsizetype>(csvText.size()));
    writePrivately(target, bytes);
}

Contents read() {
    const QString f = file();
    if (f.isEmpty()) throw Error("无法读取恢复文件。");
    QByteArray bytes = readPrivately(f);
    Contents contents;
    // A file without the first line (from an earlier version) is a sheet alone.
    if (bytes.startsWith(kHeaderMark)) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArray json =
            bytes.mid(sizeof kHeaderMark - 1, end < 0 ? -1 : end - qsizetype(sizeof kHeaderMark - 1));
        const QJsonObject head = QJsonDocument::fromJson(json).object();
        contents.source.file = head["file"].toString();
        const QString separator = head["separator"].toString();
        if (separator.size() == 1 && (separator == "," || separator == ";" || separator == "\t"))
            contents.source.separator = separator[0].toLatin1();
        bytes.remove(0, end < 0 ? bytes.size() : end + 1);
    }
    try {
        const std::string text = sheetfile::textAsUtf8(bytes.toStdString());
        contents.rows = sheetfile::parseDelimited(text, ',');
    } catch (const std::bad_alloc&) {
        throw Error("内存不足，无法恢复数据。");
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    return contents;
}

QString setAside() {
    const QString f = file();
    if (f.isEmpty() || !present(f)) return {};
    const QDir folder = QFileInfo(f).absoluteDir();
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? QString("unrestored-sheet-%1.csv").arg(stamp)
                                    : QString("unrestored-sheet-%1-%2.csv").arg(stamp).arg(n);
        const QString target = folder.filePath(name);
        if (present(target)) continue;
        if (renameWithoutReplacing(f, target)) return target;
        if (present(target)) continue;  // taken in between
        return {};
    }
    return {};
}

void remove() {
    const QString f = ownSlot().lock ? ownSlot().file : QString();
    if (!f.isEmpty()) QFile::remove(f);  // a link is removed, never what it points to
}

void release() {
    remove();
    ownSlot() = {};  // the lock file goes with its lock
}

}  // namespace tallymere::ui::recovery
