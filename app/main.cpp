// Tallymere, the desktop program.

#include <QApplication>
#include <exception>

#include "app/main_window.hpp"
#include "config/ini_file.hpp"
#include "ui/messages.hpp"
#include "ui/page_kit.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("TallymereV2.1");
    QApplication::setFont(tallymere::ui::programFont(15));
    // The buttons of message boxes and dialogs read 确定, 取消, 是, 否.
    tallymere::ui::installQtTranslations();
    const std::filesystem::path dir = QCoreApplication::applicationDirPath().toStdString();
    std::unique_ptr<tallymere::MainWindow> window;
    try {
        window = std::make_unique<tallymere::MainWindow>(dir);
    } catch (const tallymere::config::MissingFileError& e) {
        // Without its settings file the program does not start.
        tallymere::ui::showError(nullptr, QString::fromUtf8(e.what()));
        return 0;
    } catch (const std::exception& e) {
        tallymere::ui::showError(nullptr, QString::fromUtf8(e.what()));
        return 1;
    }
    window->show();
    return QApplication::exec();
}
