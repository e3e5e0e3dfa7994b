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
    // Asks a Yes/No question; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
};

// A plain message box with the program's title.
void showMessage(QWidget* parent, const QString& text);
// A Yes/No confirmation; true for Yes.
bool confirmMessage(QWidget* parent, const QString& title, const QString& text);

// Replaces where messages go (nullptr restores the message boxes); returns
// the sink that was in place.
MessageSink* setMessageSink(MessageSink* sink);

// Runs one user action; an error it raises ends the action and its message is
// shown. Returns false when the action failed.
bool runGuarded(QWidget* parent, const std::function<void()>& action);

}  // namespace tallymere::ui
