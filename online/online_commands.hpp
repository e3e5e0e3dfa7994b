#pragma once
// The main window's two online commands, "检查更新" (jcgx) and "在线帮助"
// (bzh), as the window sees them. The client behind them (online_service.hpp)
// is built as a module of its own, with Qt Network and the libraries that
// come with it (Kerberos, libproxy, the resolver), and loaded when a command
// is first used: a start of the program that never goes online loads none of
// them. This header and loadOnlineCommands need Qt Core only.

#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

namespace tallymere::online {

// What the commands show and start.
struct Prompts {
    // A plain message box.
    std::function<void(const QString& text)> inform;
    // A Yes/No confirmation; true for Yes.
    std::function<bool(const QString& title, const QString& text)> confirm;
    // Opens an http or https address in the default web browser, without
    // waiting for it; false when no browser could be started.
    std::function<bool(const QUrl& address)> openBrowser;
    // Told true when a command starts waiting for the service and false when
    // the wait is over, on every path (cancel() included), before anything
    // above is shown (the window shows a busy cursor and a 取消 meanwhile).
    // May be empty.
    std::function<void(bool waiting)> waiting;
};

// The commands; OnlineService is the one implementation.
class OnlineCommands {
public:
    virtual ~OnlineCommands() = default;
    // The update check: starts and returns at once; throws MissingFileError
    // when kf.ini is gone.
    virtual void jcgxpro() = 0;
    // The online help; runs and throws like jcgxpro.
    virtual void bzhExecute() = 0;
    // Whether a command is waiting for the service.
    virtual bool busy() const = 0;
    // Ends the command under way at once, showing nothing.
    virtual void cancel() = 0;
    // For the window's exit: probes still running are abandoned.
    virtual void abandonProbes() = 0;
};

// The module's entry point, by this name: a new OnlineService for kf.ini in
// *settingsDir with *prompts, or nullptr when it could not be made.
inline constexpr char kCreateCommandsEntry[] = "tallymere_online_create";
using CreateCommands = OnlineCommands* (*)(const std::filesystem::path* settingsDir, const Prompts* prompts);

// Where the program finds the module: a fixed path relative to the
// program's own folder (in the build tree and in an installed or unpacked
// tree alike); no search path is consulted.
QString onlineModulePath();

// Loads the module at modulePath, a whole path (once; it stays loaded), and
// makes the commands. A module that is missing (or a path that is not
// whole) or that cannot be loaded throws
// tallymere::Error with a message for the user naming the file and Qt's
// reason.
std::unique_ptr<OnlineCommands> loadOnlineCommands(const QString& modulePath, const std::filesystem::path& settingsDir,
                                                   const Prompts& prompts);

}  // namespace tallymere::online
