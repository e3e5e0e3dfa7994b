// The program with its settings file deleted while it runs, as a process of
// its own: the main window starts on a kf.ini in a temporary folder, the file
// is removed, and then the settings window is opened ("open") or saves
// ("save"), or the update check runs ("jcgx"). Messages are printed instead of shown. The test that runs this
// checks that the process prints "配置文件不存在" and ends with status 0.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstring>

#include "app/main_window.hpp"
#include "ui/messages.hpp"
#include "ui/settings_window.hpp"

namespace {

class PrintingSink : public tallymere::ui::MessageSink {
public:
    void inform(QWidget*, const QString& text) override {
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    }
    bool confirm(QWidget* parent, const QString&, const QString& text) override {
        inform(parent, text);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) return 10;
    const bool atSave = std::strcmp(argv[1], "save") == 0;
    const bool atUpdateCheck = std::strcmp(argv[1], "jcgx") == 0;
    PrintingSink sink;
    tallymere::ui::setMessageSink(&sink);

    QTemporaryDir dir;
    QFile ini(dir.filePath("kf.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return 11;
    ini.write(
        "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\nsave_fun=1\r\nfun_num=1-1\r\nwin_max=0\r\ntoolbar=1\r\n");
    ini.close();

    tallymere::MainWindow window(dir.path().toStdString());
    window.show();
    QTimer::singleShot(0, &window, [&] {
        if (atSave) window.action("shz")->trigger();
        QFile::remove(dir.filePath("kf.ini"));
        if (atSave) {
            window.findChild<tallymere::ui::SettingsWindow*>()->findChild<QToolButton*>("Button1")->click();
        } else if (atUpdateCheck) {
            window.action("jcgx")->trigger();
        } else {
            window.action("shz")->trigger();
        }
    });
    // Still running after this long: the program did not end.
    QTimer::singleShot(20000, &app, [] {
        std::puts("still running");
        std::fflush(stdout);
        QCoreApplication::exit(20);
    });
    const int status = QApplication::exec();
    if (QFile::exists(dir.filePath("kf.ini"))) return 12;  // the program never creates it
    return status;
}
