#pragma once
// Every message box and confirmation of the program goes through here, so
// that tests can record messages instead of blocking on a modal dialog.

#include <QString>
#include <functional>

class QWidget;

namespace tallymere::ui {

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
};

// A plain message box with the program's title.
void showMessage(QWidget* parent, const QString& text);
// An error message: the same box with the warning icon.
void showError(QWidget* parent, const QString& text);
// A Yes/No confirmation; true for Yes.
bool confirmMessage(QWidget* parent, const QString& title, const QString& text);

// Replaces where messages go (nullptr restores the message boxes); returns
// the sink that was in place.
MessageSink* setMessageSink(MessageSink* sink);

// Loads Qt's own Chinese texts (the buttons 确定, 取消, 是, 否 of message
// boxes and dialogs) into the application; false when they are not installed.
bool installQtTranslations();

// Runs one user action; an error it raises ends the action and its message is
// shown as an error. Returns false when the action failed.
bool runGuarded(QWidget* parent, const std::function<void()>& action);

}  // namespace tallymere::ui
