// A second yardstick for the program's start: the bare Qt main window with
// one line of Chinese text in the program's font. Showing any text at all
// costs a fixed price (the font configuration is read, the CJK font and the
// shaping libraries are loaded) that the empty window never pays; the ratio
// against this window shows what the program's own window adds beyond it.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "startup_probe.hpp"
#include "ui/page_kit.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(tallymere::ui::programFont(15));
    QMainWindow window;
    window.setWindowTitle("TallymereV2.1");
    window.resize(860, 568);
    window.setCentralWidget(new QLabel("计算结果", &window));
    tallymere::bench::FirstPaintProbe probe;
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
