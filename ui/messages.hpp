#pragma once
// Every message box, confirmation, file dialog and print dialog of the
// program goes through here, so that tests can record messages and answer
// dialogs instead of blocking on a modal dialog.

#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace tallymere::ui {

// What a save dialog answered.
struct SaveFileChoice {
    QString fileName;  // the file chosen; empty when the user cancelled
    QString filter;  // the file type selected, one of those offered
};

// The answer to "save the changes first?" (保存, 不保存, 取消).
enum class SaveChangesChoice { Save, Discard, Cancel };

// The answer to "this save would lose what the file holds" (另存为…,
// 仍然保存, 取消).
enum class OverwriteChoice { SaveAs, SaveAnyway, Cancel };

// Where messages go: message boxes in the program, a recorder in tests.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows a message.
    virtual void inform(QWidget* parent, const QString& text) = 0;
    // Shows an error message; a sink that does not tell errors apart takes it
    // as any other message.
    virtual void warn(QWidget* parent, const QString& text) { inform(parent, text); }
    // Asks a Yes/No question; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // Asks where to save a file, offering the file types in filters (as
    // "网页文件 (*.html *.htm)"), the type of the suggested name selected
    // (filterForName: the first that lists its suffix), else the first one.
    // A sink that shows no dialogs answers as if the user cancelled.
    virtual SaveFileChoice askSaveFile(QWidget* parent, const QString& title, const QString& suggestedName,
                                       const QStringList& filters);
    // Asks which file to open, starting in folder, offering the file types in
    // filters. A sink that shows no dialogs answers as if the user cancelled
    // (an empty name).
    virtual QString askOpenFile(QWidget* parent, const QString& title, const QString& folder,
                                const QStringList& filters);
    // Asks whether to save changes first, with the buttons 保存, 不保存 and
    // 取消. A sink that shows no dialogs answers 取消, which loses nothing.
    virtual SaveChangesChoice askSaveChanges(QWidget* parent, const QString& text);
    // Asks before a save writes over a file that holds what would be lost,
    // with the buttons 另存为… (the default), 仍然保存 and 取消. A sink that
    // shows no dialogs answers 取消, which loses nothing.
    virtual OverwriteChoice askOverwrite(QWidget* parent, const QString& text);
    // Whether the system has a printer to offer.
    virtual bool hasPrinter();
    // The system print dialog, which sets up printer; true when the user
    // chose to print. A sink that shows no dialogs answers as a cancel.
    virtual bool askPrint(QWidget* parent, QPrinter& printer);
};

// A plain message box with the program's title.
void showMessage(QWidget* parent, const QString& text);
// An error message: the same box with the warning icon.
void showError(QWidget* parent, const QString& text);
// A Yes/No confirmation; true for Yes.
bool confirmMessage(QWidget* parent, const QString& title, const QString& text);
// A save dialog (it asks before replacing a file, and adds the selected
// type's suffix to a name typed without one).
// The first of the file types ("CSV文件 (*.csv)") that lists the name's
// suffix, case aside; empty when none does or the name has no suffix.
QString filterForName(const QStringList& filters, const QString& name);
SaveFileChoice askSaveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                               const QStringList& filters);
// An open dialog; an empty name when the user cancelled.
QString askOpenFileName(QWidget* parent, const QString& title, const QString& folder, const QStringList& filters);
// The question 保存/不保存/取消 about unsaved changes.
SaveChangesChoice askSaveChanges(QWidget* parent, const QString& text);
// The question 另存为…/仍然保存/取消 before a save writes over a file.
OverwriteChoice askOverwrite(QWidget* parent, const QString& text);
// Whether there is a printer to print on.
bool printerAvailable();
// The print dialog; true when the user chose to print.
bool askPrint(QWidget* parent, QPrinter& printer);

// Replaces where messages go (nullptr restores the message boxes); returns
// the sink that was in place.
MessageSink* setMessageSink(MessageSink* sink);

// Loads Qt's own Chinese texts (the buttons 确定, 取消, 是, 否 of message
// boxes and dialogs) into the application; false when they are not installed.
bool installQtTranslations();

// Runs one user action; an error it raises ends the action and its message is
// shown as an error. A settings file found missing also ends the program
// (status 0). Returns false when the action failed.
bool runGuarded(QWidget* parent, const std::function<void()>& action);

}  // namespace tallymere::ui
