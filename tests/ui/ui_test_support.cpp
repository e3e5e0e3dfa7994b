/*
 * Gives the window tests their common ground: message sinks in place of modal boxes, a temporary
 * kf.ini, a shown window over it, and keys sent to the widget with the focus. A fallback sink is
 * installed at program start; a test's recorder covers it and puts it back when destroyed. The
 * settings folder should outlive the window opened on it, because the directory is deleted with
 * it.
 */
#include "ui_test_support.hpp"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <sys/fsuid.h>
#include <unistd.h>

#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"

// The sink replaced here is restored by the destructor, so overlapping recorders must be destroyed
// in the reverse order of their creation.
RecordingSink::RecordingSink() : previous_(tallymere::ui::setMessageSink(this)) {}

namespace {
// Outside a test's own recorder, a message is reported instead of blocking
// the test program on a modal box.
class UnexpectedMessages : public tallymere::ui::MessageSink {
public:
    UnexpectedMessages() { tallymere::ui::setMessageSink(this); }
    void inform(QWidget*, const QString& text) override { qWarning("unexpected message: %s", qPrintable(text)); }
    bool confirm(QWidget*, const QString&, const QString& text) override {
        inform(nullptr, text);
        return false;
    }
} unexpectedMessages;
}  // namespace
RecordingSink::~RecordingSink() { tallymere::ui::setMessageSink(previous_); }

SettingsFolder::SettingsFolder(const std::string& body) {
    QFile f(dir.filePath("kf.ini"));
    // Without the Text flag the \r\n line ends reach the file unchanged.
    f.open(QIODevice::WriteOnly);
    f.write(body.data(), static_cast<qint64>(body.size()));
}

std::string SettingsFolder::defaultBody() {
    return "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\nsave_fun=0\r\nfun_num=1-1\r\nwin_max=0\r\ntoolbar="
           "1\r\n";
}

std::string SettingsFolder::kfIni() const {
    QFile f(dir.filePath("kf.ini"));
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// If there is no [Window] section, find gives npos and substr returns the whole text.
std::string withoutWindowSection(const std::string& kfIni) { return kfIni.substr(0, kfIni.find("[Window]")); }

std::unique_ptr<tallymere::MainWindow> openWindow(const SettingsFolder& folder) {
    auto w = std::make_unique<tallymere::MainWindow>(folder.path());
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get())) qWarning("window did not become active");
    return w;
}

SheetWindow openSheetWindow(const SettingsFolder& folder) {
    SheetWindow opened{openWindow(folder)};
    opened.window->action("tjy")->trigger();
    opened.page = opened.window->findChild<tallymere::ui::SampleSheetPage*>("jyPage1");
    opened.sheet = opened.window->findChild<tallymere::ui::SampleSheetGrid*>("SGrid3");
    return opened;
}

void typeIntoFocus(const QString& text, int key) {
    // Looked up once, so the final key goes to the widget that got the text. A failed check below
    // leaves only this helper: the calling test runs on, marked as failed.
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "nothing has the focus");
    if (!text.isEmpty()) QTest::keyClicks(target, text);
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

QLineEdit* lineEdit(QWidget* root, const char* name) { return root->findChild<QLineEdit*>(name); }

QString focusName() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

AsOrdinaryUser::AsOrdinaryUser() : root_(::geteuid() == 0) {
    if (root_) ::setfsuid(65534);
}

AsOrdinaryUser::~AsOrdinaryUser() {
    if (root_) ::setfsuid(0);
}
