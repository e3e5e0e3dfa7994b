// Runs of the program that the data files test cannot be itself: the main
// window starts on the kf.ini in the folder given as the first argument and
// data go into the sheet; then, by the second argument:
//
//   killed      the recovery file is written (as its timer would after 30
//               seconds) and the process kills itself with SIGKILL, so that
//               nothing of a normal exit runs;
//   killed-with-file FILE
//               the same, after the sheet was saved as FILE and C2 of data
//               row 1 then changed to 66;
//   hold        the recovery file is written, "ready" is printed, and the
//               copy keeps running (holding its recovery file) until it is
//               killed: a second copy beside it;
//   full-disk FILE
//               the sheet is saved over FILE with the files this process may
//               write limited to 4 KB (RLIMIT_FSIZE, as a full disk cuts a
//               write short), and the message shown is printed.

#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <string>

#include "app/main_window.hpp"
#include "ui/messages.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"

namespace {

// Messages are printed, never shown in a box that waits for a click.
class PrintedMessages : public tallymere::ui::MessageSink {
public:
    void inform(QWidget*, const QString& text) override { std::printf("%s\n", text.toUtf8().constData()); }
    bool confirm(QWidget*, const QString&, const QString& text) override {
        inform(nullptr, text);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("TallymereV2.1");
    if (argc < 3) return 10;
    const std::string mode = argv[2];
    PrintedMessages messages;
    tallymere::ui::setMessageSink(&messages);
    tallymere::MainWindow window(argv[1]);
    window.show();
    window.action("tjy")->trigger();
    auto* page = window.findChild<tallymere::ui::SampleSheetPage*>("jyPage1");
    page->sheet()->setCurrentCell(1, 1);
    page->sheet()->pasteText("身高\t体重\r\n170\t65.5\r\n\"有,逗号\"\t\r\n", true);
    if (!page->isModified()) return 11;
    if (mode == "full-disk" && argc == 4) {
        // Well beyond 4 KB of cells.
        page->sheet()->setCurrentCell(1, 2);
        page->sheet()->pasteText(QString("12.5\t13.25\r\n").repeated(2000), true);
        const rlimit limit{4096, 4096};
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the process
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 13;
        return page->saveDataFile(QString::fromLocal8Bit(argv[3]), ',') ? 14 : 0;
    }
    if (mode == "killed-with-file" && argc == 4) {
        if (!page->saveDataFile(QString::fromLocal8Bit(argv[3]), ',')) return 15;
        page->sheet()->setCurrentCell(2, 2);
        page->sheet()->pasteText("66", false);
    }
    page->writeRecovery();
    if (mode == "hold") {
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) QThread::sleep(1);
    }
    std::raise(SIGKILL);
    return 12;
}
