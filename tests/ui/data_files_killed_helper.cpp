// A run of the program that is killed: the main window starts on the kf.ini
// in the folder given as argument, data go into the sheet, the recovery file
// is written (as its timer would after 30 seconds), and the process kills
// itself with SIGKILL, so that nothing of a normal exit runs. The data
// files test then starts a window and restores the data.

#include <QAction>
#include <QApplication>
#include <csignal>

#include "app/main_window.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("TallymereV2.1");
    if (argc != 2) return 10;
    tallymere::MainWindow window(argv[1]);
    window.show();
    window.action("tjy")->trigger();
    auto* page = window.findChild<tallymere::ui::SampleSheetPage*>("jyPage1");
    page->sheet()->setCurrentCell(1, 1);
    page->sheet()->pasteText("身高\t体重\r\n170\t65.5\r\n\"有,逗号\"\t\r\n", true);
    if (!page->isModified()) return 11;
    page->writeRecovery();
    std::raise(SIGKILL);
    return 12;
}
