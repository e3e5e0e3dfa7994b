#pragma once
// The update check and the online help: the main window's commands "检查更新"
// (jcgx) and "在线帮助" (bzh). Each first tests whether the service can be
// reached with short-lived probe threads, then asks it one query and, on an
// answer, opens an address in the web browser. The calling thread never
// waits for the network: a command starts its work and returns, and its
// steps run from that thread's event loop; it can be cancelled at any time.
//
// Everything that would block a test or needs the widget library comes in
// through Prompts: the window passes ui::showMessage, ui::confirmMessage and
// QDesktopServices::openUrl; tests record.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "online/connection.hpp"
#include "online/online_commands.hpp"
#include "online/remote_query.hpp"

namespace tallymere::online {

// Answered when the service is reached: one row per product.
inline const QString kProbeQuery = "select softname from softinfo where soid='13800'";
// The releases newer than the running 2.1; the service compares.
inline const QString kUpdateQuery = "select version,link,message from upgrade where (soid=13800) and (verid>2.1)";
inline const QString kHelpQuery = "select help from softinfo where soid=13800";

// Set by the probes of one reachability test, never cleared: a probe only
// ever reports success, so a later probe cannot hide an earlier one's answer.
using ReachableFlag = std::shared_ptr<std::atomic<bool>>;

// One reachability probe on a thread of its own. It frees itself when it has
// ended (through the event loop of the thread that started it). Its settings
// and flag are its own copies, so a probe left running at exit touches
// nothing that is destroyed there.
class Tchecknet : public QThread {
public:
    Tchecknet(ConnectionSettings settings, ReachableFlag reachable);

protected:
    void run() override { Execute(); }

private:
    // Sends the probe query and sets the flag when the service answered with
    // at least one row.
    void Execute();

    const ConnectionSettings settings_;
    const ReachableFlag reachable_;
};

// The most of a text from the service that a message box shows: longer
// texts would not fit on a screen (and a megabyte of text takes the box
// seconds to lay out).
inline constexpr int kMaxShownChars = 500;
inline constexpr int kMaxShownLines = 20;

// A text from the service as a message box shows it: cut after
// kMaxShownChars characters or kMaxShownLines lines, whichever comes first,
// with "…" where it was cut.
QString shownText(const QString& text);

class OnlineService : public OnlineCommands {
public:
    // settingsDir holds kf.ini; the connection settings are read from it at
    // every command, so an edited file applies at the next check.
    OnlineService(std::filesystem::path settingsDir, Prompts prompts);
    // Ends a command under way without telling the prompts anything, and
    // abandons probes still running, without waiting for them.
    ~OnlineService() override;
    OnlineService(const OnlineService&) = delete;
    OnlineService& operator=(const OnlineService&) = delete;

    // The update check (command jcgx): starts it and returns at once; what
    // it shows comes later, from the event loop. Throws MissingFileError
    // when kf.ini is gone, like every access to the settings file. While a
    // command is under way another one does nothing.
    void jcgxpro() override;
    // The online help (command bzh). Runs and throws like jcgxpro.
    void bzhExecute() override;

    // Whether a command is waiting for the service.
    bool busy() const override { return busy_; }
    // Ends the command under way at once: its probes are abandoned, its
    // query is stopped, the wait is said to be over, and nothing is shown.
    void cancel() override;

    // Opens an address in the default web browser. Only http and https
    // addresses with a host are opened; anything else (file:, a path, a
    // command) is refused with a message and nothing is started. Returns
    // whether the browser was started.
    bool openurl(const QString& address);

    // The reachability test: starts a probe, and two more at 700 and 1200
    // ms unless the service has answered; checks after 200, 700 and 1200 ms
    // and gives up at 1700 ms. Returns at once: `reached` is told the answer
    // from the event loop, unless cancel() or the end of this object comes
    // first.
    void getifnet(const ConnectionSettings& settings, std::function<void(bool reached)> reached);

    // Whether the most recently started probe has ended (or was never
    // started). Safe at any time, also after the probe has freed itself.
    bool CheckThreadFreed() const;

    // For the window's exit: every probe still running is told to stop at
    // once (its request is aborted) and is not waited for; it frees itself.
    void abandonProbes() override;

private:
    using Answered = std::function<void(const std::optional<QueryResult>& answer)>;
    // The reachability test and then the query, while `waiting` says so;
    // `answered` gets nothing when the service was not reached.
    void ask(const ConnectionSettings& settings, const QString& query, Answered answered);
    // Step `step` of the reachability test started at `started` (see getifnet).
    void reachabilityStep(int step, const ConnectionSettings& settings, const ReachableFlag& reachable,
                          const QElapsedTimer& started, quint64 command,
                          const std::shared_ptr<std::function<void(bool)>>& reached);
    // The wait is over: said to the prompts, then the answer handled.
    void finish(const Answered& answered, const std::optional<QueryResult>& answer);
    void startProbe(const ConnectionSettings& settings, const ReachableFlag& reachable);
    void inform(const QString& text) const;
    // "服务器在N秒内没有回答"
    static QString noAnswerText(const ConnectionSettings& settings);

    std::filesystem::path settingsDir_;
    Prompts prompts_;
    QPointer<Tchecknet> latest_;
    std::vector<QPointer<Tchecknet>> probes_;  // started and maybe still running
    bool busy_ = false;
    // Every step of a command checks that it is still the one under way:
    // cancel() moves this on, and the steps left of the old command do nothing.
    quint64 command_ = 0;
    std::unique_ptr<AsyncQuery> query_;
    // The owner of the timers of the steps: they end with this object.
    QObject steps_;
};

}  // namespace tallymere::online
