#pragma once
// The sample data sheet as a document: the data file it was opened from or
// saved to, that file's form, what the file holds beyond the table, and
// whether the sheet differs from it. The page, the status line, the exit
// question and the recovery file all take these from here.
//
// "Modified" is the clean state of the sheet's undo stack: an edit leaves
// it, undoing back to what was opened or saved returns to it, and computing
// (which is no step of the stack) never touches it. Opening a file starts a
// new undo history, so that no undo can bring one file's data back under
// another file's name.
//
// Opening and saving run off the window's thread; after half a second a
// progress dialog offers 取消, which leaves the sheet and the file as they
// were. Meanwhile the window takes no input but goes on drawing and moving.

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "sheetfile/sheet_file.hpp"

class QTimer;
class QWidget;

namespace tallymere::ui {

class SampleSheetGrid;

class SheetDocument : public QObject {
    Q_OBJECT
public:
    // The document of sheet, shown on page (the parent of its dialogs).
    // sheetReplaced runs after a file or a recovery replaced the sheet.
    SheetDocument(SampleSheetGrid* sheet, QWidget* page, std::function<void()> sheetReplaced);
    ~SheetDocument() override;

    // The file the sheet was last opened from or saved to; empty for none.
    const QString& fileName() const { return fileName_; }
    // Whether the sheet differs from that file (or, without one, from the
    // empty sheet).
    bool isModified() const;
    // What the file held beyond the table when it was read.
    const sheetfile::FileExtras& extras() const { return extras_; }
    // The sheet came back from a recovery file and has not been saved since.
    bool restored() const { return restored_; }
    // The document in the status line: the file's name (数据表 without one),
    // the worksheet read, and "（未保存）" while modified.
    QString statusText() const;
    // An open or save is running.
    bool busy() const { return busy_; }

    // "打开数据…": unsaved changes first, then the open dialog, then the file.
    void openData();
    // Opens a file after asking about unsaved changes. True when opened.
    bool openDataAsking(const QString& file);
    // Opens a file: the sheet is replaced only once the whole file has been
    // read and found within the limits; otherwise a message says why and the
    // sheet stays as it was (also when 取消 was pressed). True when opened.
    bool openDataFile(const QString& file);
    // "保存数据": to the file the sheet came from, in its form; without one,
    // as "数据另存为…". True when saved.
    bool saveData();
    // "数据另存为…": asks for the file and its type. True when saved.
    bool saveDataAs();
    // Writes the sheet to file (the kind by its suffix; separator for CSV).
    // Writing over the document's own file asks first when that file holds
    // more than is written, or when the sheet came from a recovery file. The
    // old file is replaced only by a complete new one. True when saved.
    bool saveDataFile(const QString& file, char separator);
    // Before the sheet is replaced or the program ends: with unsaved changes,
    // asks 保存/不保存/取消. False when the user cancelled or the save failed.
    bool maySetAsideChanges();

    // The recovery file (see recovery_file.hpp): written at most every 30
    // seconds while the sheet is modified, removed once it is not.
    void writeRecovery();
    // Takes the recovery file's sheet as unsaved changes of the file it came
    // from. A recovery file that cannot be restored is set aside under a new
    // name, which the message gives. True when restored.
    bool restoreRecovery();

    // How a file is read; tests put a slow or failing reader in its place.
    using Reader =
        std::function<sheetfile::DataFileContents(const std::filesystem::path&, std::stop_token, sheetfile::Progress*)>;
    // Replaces the reader (an empty one restores the real reader); returns
    // the one that was in place.
    static Reader setReader(Reader reader);
    // How the sheet becomes the bytes of a file of its kind (the separator
    // for text); tests put a slow writer in its place.
    using Writer = std::function<std::string(const sheetfile::TableView& rows, sheetfile::FileKind kind, char separator,
                                             std::stop_token stop, sheetfile::Progress* progress)>;
    // Replaces the writer (an empty one restores the real writer); returns
    // the one that was in place.
    static Writer setWriter(Writer writer);

signals:
    // The file name or the modified state changed.
    void changed(const QString& file, bool modified);
    // A file was opened or saved (for the recent files).
    void used(const QString& file);

private:
    // Runs work off the window's thread until it ends or 取消 is pressed
    // (false); a progress dialog saying label shows after half a second. Its
    // bar shows the progress the work reports, or moves to and fro until the
    // work reports some.
    bool runInBackground(const QString& label, std::function<void(std::stop_token, sheetfile::Progress*)> work);
    // The question before file is written over; false when the save stops
    // here (saveAs: the user chose 另存为…).
    bool mayWriteOver(const QString& file, bool* saveAs);
    void setDocument(const QString& file, char separator, sheetfile::FileExtras extras, bool restored);
    void cleanChanged(bool clean);
    void announce();

    SampleSheetGrid* sheet_;
    QWidget* page_;
    std::function<void()> sheetReplaced_;
    QString fileName_;
    char separator_ = ',';
    sheetfile::FileExtras extras_;
    bool restored_ = false;
    bool busy_ = false;
    bool recoveryOff_ = false;  // a recovery file that could not be set aside is kept as it is
    QTimer* recoveryTimer_ = nullptr;
    std::unique_ptr<QWidget> runnerHost_;  // holds the runner of opens and saves
};

}  // namespace tallymere::ui
