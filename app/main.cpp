// Tallymere, the desktop program.

#include <QApplication>
#include <exception>

#include "app/main_window.hpp"
#include "ui/messages.hpp"
#include "ui/page_kit.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("TallymereV2.1");
    QApplication::setFont(tallymere::ui::programFont(15));
    const std::filesystem::path dir = QCoreApplication::applicationDirPath().toStdString();
    std::unique_ptr<tallymere::MainWindow> window;
    try {
        window = std::make_unique<tallymere::MainWindow>(dir);
    } catch (const std::exception& e) {
        // Without its settings file the program does not start.
        tallymere::ui::showMessage(nullptr, QString::fromUtf8(e.what()));
        return 0;
    }
    window->show();
    return QApplication::exec();
}
