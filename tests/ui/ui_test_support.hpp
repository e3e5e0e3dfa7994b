#pragma once
// Shared fixture pieces of the window tests: a settings folder with kf.ini,
// a message recorder in place of message boxes, and small helpers.

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/main_window.hpp"
#include "ui/messages.hpp"

class QLineEdit;

// Records messages instead of showing boxes; confirmations get `answer`.
class RecordingSink : public tallymere::ui::MessageSink {
public:
    RecordingSink();
    ~RecordingSink() override;
    void inform(QWidget*, const QString& text) override { messages << text; }
    bool confirm(QWidget*, const QString&, const QString& text) override {
        messages << text;
        return answer;
    }
    QStringList messages;
    bool answer = true;

private:
    tallymere::ui::MessageSink* previous_;
};

// A temporary folder holding a kf.ini with the given body.
struct SettingsFolder {
    explicit SettingsFolder(const std::string& body = defaultBody());
    static std::string defaultBody();
    std::string kfIni() const;  // the file's current text
    std::filesystem::path path() const { return dir.path().toStdString(); }
    QTemporaryDir dir;
};

// A kf.ini's text without the main window's geometry section, which each
// exit may add or change.
std::string withoutWindowSection(const std::string& kfIni);

// A shown, active main window over a settings folder.
std::unique_ptr<tallymere::MainWindow> openWindow(const SettingsFolder& folder);

namespace tallymere::ui {
class SampleSheetPage;
class SampleSheetGrid;
}  // namespace tallymere::ui

// A main window opened on the t test page of the sample data sheet, with
// the page and its sheet (null when they were not found).
struct SheetWindow {
    std::unique_ptr<tallymere::MainWindow> window;
    tallymere::ui::SampleSheetPage* page = nullptr;
    tallymere::ui::SampleSheetGrid* sheet = nullptr;
};
SheetWindow openSheetWindow(const SettingsFolder& folder);

// File permission checks as an ordinary user, even when the tests run as
// root (who may write anything): the file system user of this thread is
// "nobody" while it lives.
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool root_;
};

// Types text into the focused widget, then presses a key there.
void typeIntoFocus(const QString& text, int key);
QLineEdit* lineEdit(QWidget* root, const char* name);
QString focusName();
