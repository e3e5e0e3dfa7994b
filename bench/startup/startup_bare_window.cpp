// The yardstick for the program's start: an empty Qt main window of the same
// size, built by the same build, ending at its first paint.

#include <QApplication>
#include <QMainWindow>

#include "startup_probe.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("TallymereV2.1");
    window.resize(860, 568);
    tallymere::bench::FirstPaintProbe probe;
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
