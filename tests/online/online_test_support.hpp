#pragma once
// Shared pieces of the online tests: a recorder in place of the message
// boxes and the browser, and a settings folder with a kf.ini of the test's own.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>

#include "online/online_service.hpp"

// Records what the commands show and start; confirmations get `answer`, the
// browser launch reports `browserStarts`.
struct Recorder {
    tallymere::online::Prompts prompts();

    QStringList messages;
    QStringList confirmTitles;
    QStringList confirmations;
    QList<QUrl> opened;
    // What happened in order: "wait" and "done" as a command said it waited
    // for the service, "message", "confirm" and "browser" as it showed them.
    QStringList sequence;
    bool answer = true;
    bool browserStarts = true;
};

// A temporary folder with a kf.ini: the usual Options section followed by
// the given text (an Online section, or nothing).
struct SettingsFolder {
    explicit SettingsFolder(const QString& online = {});
    std::filesystem::path path() const { return dir.path().toStdString(); }
    QTemporaryDir dir;
};

// An Online section for a service on the loopback address.
QString onlineSection(quint16 port, const QString& database, const QString& user, const QString& password,
                      int timeoutMs = tallymere::online::kDefaultTimeoutMs);

// Runs the event loop until the command under way has ended (at most 60 s).
void waitForCommand(const tallymere::online::OnlineService& svc);

// The reachability test, its answer waited for on the event loop.
bool reachable(tallymere::online::OnlineService& svc, const tallymere::online::ConnectionSettings& settings);
