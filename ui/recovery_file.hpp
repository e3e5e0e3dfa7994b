#pragma once
// The sheet's recovery file: the unsaved sheet, written now and then, so that
// a crash loses little. It holds the user's data (often patients' data), so
// it is private: mode 0600 in a folder of mode 0700 that the user owns, never
// written or read through a symbolic link, and written to a temporary file in
// the same folder that is then renamed into place.
//
// Each running copy of the program has a recovery file of its own, held by a
// lock file beside it for as long as the copy runs: a second copy never takes
// the first one's. The file's first line names the data file the sheet came
// from and its form; the rest is the sheet as CSV.

#include <QString>
#include <string>

#include "sheetfile/sheet_file.hpp"

namespace tallymere::ui::recovery {

// The data file a recovered sheet belongs to; an empty name for none.
struct Source {
    QString file;
    char separator = ',';
};

// This copy's recovery file. The first call chooses it: a recovery file left
// by a copy that is no longer running (its lock is taken over), else a free
// one. Empty when none can be held (see refusal()).
QString file();
// Why no recovery file can be kept, in the user's words (the data folder
// belongs to another user, or is not a folder); empty when one can be kept
// or the folder merely cannot be written.
QString refusal();
// Whether this copy's recovery file exists (a symbolic link in its place
// counts, so that it is set aside rather than followed).
bool exists();

// Writes the sheet's CSV text with its source. An Error says why it failed.
void write(const Source& source, const std::string& csvText);

// The recovery file's contents; an Error says why it cannot be restored.
struct Contents {
    Source source;
    sheetfile::Rows rows;
};
Contents read();

// Renames the recovery file to a new name beside it that no write uses,
// never replacing another file; returns the new name (empty when it could
// not be renamed).
QString setAside();
// Removes the recovery file; its lock stays held.
void remove();
// At a normal exit: removes the recovery file and gives up its lock.
void release();

}  // namespace tallymere::ui::recovery
