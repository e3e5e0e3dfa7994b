// The desktop program's start, as app/main.cpp does it, ending at the main
// window's first paint (see startup_probe.hpp).

#include <QApplication>

#include "app/main_window.hpp"
#include "startup_probe.hpp"
#include "ui/page_kit.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("TallymereV2.1");
    QApplication::setFont(tallymere::ui::programFont(15));
    // kf.ini beside the program, as the program reads it.
    tallymere::MainWindow window(QCoreApplication::applicationDirPath().toStdString());
    tallymere::bench::FirstPaintProbe probe;
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
