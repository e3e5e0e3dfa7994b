#pragma once
// Where the update and help service is and how to log in: the settings of
// section "Online" in kf.ini. Without them (a kf.ini with no such section,
// or no host) the program has no service to ask and every check answers
// that it cannot connect.

#include <QString>
#include <QUrl>
#include <filesystem>
#include <string_view>

#include "config/ini_file.hpp"

namespace tallymere::online {

inline constexpr std::string_view kOnlineSection = "Online";

// Default time-out of one request, from sending the query to the last byte
// of the answer.
inline constexpr int kDefaultTimeoutMs = 5000;

// The connection parameters. The password is sent only in the
// Authorization header of a request; it is never part of an address, a
// message or a log line.
struct ConnectionSettings {
    QString scheme = "https";  // "http" or "https"
    QString host;  // empty: no service configured
    int port = 0;  // 0: the key was not a port number
    QString database = "tallymere";
    QString user;
    QString password;
    int timeout_ms = kDefaultTimeoutMs;

    // The address every query is posted to,
    // <scheme>://<host>:<port>/?database=<db>&default_format=TSVWithNames&wait_end_of_query=1,
    // or an invalid QUrl when the settings name no usable service (no host,
    // another scheme, a port out of range, a database name that is not a
    // plain identifier).
    QUrl queryUrl() const;
};

// Reads section "Online" (keys scheme, host, port, database, user,
// password, timeout_ms). An absent port is the scheme's usual ClickHouse
// port (8123 for http, 8443 for https); an absent or unusable timeout_ms is
// the default.
ConnectionSettings readConnectionSettings(const config::IniFile& file);

// Reads the settings from dir's kf.ini, through getinifn: a missing file
// throws MissingFileError ("配置文件不存在") like every other access.
ConnectionSettings loadConnectionSettings(const std::filesystem::path& dir);

}  // namespace tallymere::online
