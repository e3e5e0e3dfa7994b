#pragma once
// What the program's file dialogs share: the folder they start in (the last
// one a report or data file was saved to or opened from, in this run) and the
// one way files are written, which never leaves a half-written file.

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <memory>

class QSaveFile;

namespace tallymere::ui {

// The folder a file dialog starts in: the last one used, else the user's
// documents folder, else the home folder (a dialog given a folder that does
// not exist shows another one, with a broken name).
QString startFolder();
// A file name as the file system's path.
std::filesystem::path localPath(const QString& file);
// Remembers the folder of a file saved or opened (or tried).
void rememberFolderOf(const QString& file);

// Writes bytes as the file fileName, replacing an old file only when all of
// them are written (they go to a temporary file in the same folder first);
// on failure no temporary file stays, the old file is unchanged, and an
// Error is raised: failurePrefix, the file, and why in the user's words.
void saveAtomically(const QString& fileName, const QByteArray& bytes, const QString& failurePrefix);

// saveAtomically in two steps, for a save whose writing may be cancelled:
// the bytes are written to the temporary file (any thread), and commit puts
// it in place of the old file. A file dropped without commit is removed and
// leaves the old file unchanged. The file replaced keeps its permissions; a
// new one gets those the user's umask gives.
std::unique_ptr<QSaveFile> writeBeside(const QString& fileName, const QByteArray& bytes, const QString& failurePrefix);
void commitBeside(QSaveFile& file, const QString& failurePrefix);

}  // namespace tallymere::ui
