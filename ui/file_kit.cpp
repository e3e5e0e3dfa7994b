#include "ui/file_kit.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>

#include "base/errors.hpp"
#include "sheetfile/sheet_file.hpp"

namespace tallymere::ui {

namespace {

// The folder of the last file saved or opened in this run.
QString lastFolder;

// Why a file could not be written, in the user's words; err is the system's
// error number right after the failing call (0 when it is not known).
QString failureReason(const QFileDevice& file, int err) {
    if (file.error() == QFileDevice::ResourceError) return "磁盘空间不足。";  // how Qt reports a full disk
    if (err == ENOENT || err == ENOTDIR) {
        // A folder that exists but takes no files (a system folder, a mount
        // that went away) gives the same error numbers.
        if (QFileInfo(QFileInfo(file.fileName()).absolutePath()).isDir()) return "无法在该文件夹中创建文件。";
        return "文件夹不存在。";
    }
    const std::string reason = sheetfile::systemErrorReason(err);
    if (!reason.empty()) return QString::fromStdString(reason);
    return "系统提示：" + file.errorString();
}

}  // namespace

QString startFolder() {
    QString folder = lastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
    return folder;
}

std::filesystem::path localPath(const QString& file) {
#ifdef _WIN32
    return std::filesystem::path(file.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(file).toStdString());
#endif
}

void rememberFolderOf(const QString& file) { lastFolder = QFileInfo(file).absolutePath(); }

namespace {

[[noreturn]] void failSave(QSaveFile& file, int err, const QString& failurePrefix) {
    const QString text = failurePrefix + QDir::toNativeSeparators(file.fileName()) + "\n" + failureReason(file, err);
    file.cancelWriting();  // the temporary file goes, the old file stays
    throw Error(text.toStdString());
}

}  // namespace

std::unique_ptr<QSaveFile> writeBeside(const QString& fileName, const QByteArray& bytes, const QString& failurePrefix) {
    auto file = std::make_unique<QSaveFile>(fileName);
    // Unbuffered, so that a write cut short shows in what write() returns;
    // a buffered one would be cut short only inside commit(), which Qt then
    // reports as a success.
    errno = 0;
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) failSave(*file, errno, failurePrefix);
    // A full disk can take part of a write and report no error: every byte
    // must be accounted for.
    errno = 0;
    if (file->write(bytes) != bytes.size()) failSave(*file, errno, failurePrefix);
    return file;
}

void commitBeside(QSaveFile& file, const QString& failurePrefix) {
    errno = 0;
    if (!file.commit()) failSave(file, errno, failurePrefix);
}

void saveAtomically(const QString& fileName, const QByteArray& bytes, const QString& failurePrefix) {
    const std::unique_ptr<QSaveFile> file = writeBeside(fileName, bytes, failurePrefix);
    commitBeside(*file, failurePrefix);
}

}  // namespace tallymere::ui
