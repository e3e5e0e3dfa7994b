#include "ui/messages.hpp"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace tallymere::ui {

namespace {

class BoxSink : public MessageSink {
public:
    void inform(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QApplication::applicationName(), text);
    }
    bool confirm(QWidget* parent, const QString& title, const QString& text) override {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
};

BoxSink boxes;
MessageSink* current = &boxes;

}  // namespace

void showMessage(QWidget* parent, const QString& text) { current->inform(parent, text); }

bool confirmMessage(QWidget* parent, const QString& title, const QString& text) {
    return current->confirm(parent, title, text);
}

MessageSink* setMessageSink(MessageSink* sink) {
    MessageSink* previous = current;
    current = sink ? sink : &boxes;
    return previous;
}

bool runGuarded(QWidget* parent, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        showMessage(parent, QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace tallymere::ui
