// Tallymere, the desktop program.

#include <QApplication>
#include <exception>
#include <optional>

#include "app/main_window.hpp"
#include "app/program_start.hpp"
#include "base/version.hpp"
#include "config/ini_file.hpp"
#include "config/settings_location.hpp"
#include "ui/background_run.hpp"
#include "ui/messages.hpp"
#include "ui/page_kit.hpp"

int main(int argc, char** argv) {
    tallymere::ui::shareOneHeap();
    // Help and version are printed without a display, as on a server or in a build.
    if (const std::optional<int> status = tallymere::answerHelpOrVersion(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(
        QString::fromUtf8(tallymere::kTitle.data(), static_cast<qsizetype>(tallymere::kTitle.size())));
    QApplication::setApplicationVersion(
        QString::fromUtf8(tallymere::kVersion.data(), static_cast<qsizetype>(tallymere::kVersion.size())));
    // Desktops match the windows to the installed menu entry and its icon by this name.
    QGuiApplication::setDesktopFileName("example.tallymere.Tallymere");
    if (const std::optional<int> status = tallymere::answerCommandLine(app)) return *status;
    tallymere::closeWindowsOnTerminate();
    QApplication::setFont(tallymere::ui::programFont(15));
    // The buttons of message boxes and dialogs read 确定, 取消, 是, 否.
    tallymere::ui::installQtTranslations();
    const std::filesystem::path programDir = QCoreApplication::applicationDirPath().toStdString();
    // Settings for this run only, when the user's own may not be used; they
    // outlive the window.
    std::optional<tallymere::config::RunOnlySettings> runOnly;
    std::unique_ptr<tallymere::MainWindow> window;
    try {
        // kf.ini beside the program, or the user's own copy of the installed default.
        const tallymere::config::SettingsPlaces places = tallymere::config::settingsPlaces(programDir);
        std::filesystem::path dir;
        try {
            dir = tallymere::config::prepareSettingsDir(places);
        } catch (const tallymere::config::UnsafeSettingsError& e) {
            tallymere::ui::showError(nullptr, QString::fromUtf8(e.what()));
            dir = runOnly.emplace(places).dir();
        }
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
