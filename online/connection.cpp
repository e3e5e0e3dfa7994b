/*
 * Turns the online settings of kf.ini into a ConnectionSettings and builds the address for queries
 * from it. Reading reports no bad value itself: an unusable time-out falls back to the default,
 * while a bad scheme, port or database name travels on until queryUrl answers with an empty QUrl.
 * A caller therefore learns of unusable settings only when it asks for the address.
 */
#include "online/connection.hpp"

#include <QRegularExpression>

#include "config/settings.hpp"

namespace tallymere::online {

namespace {

QString text(const config::IniFile& file, std::string_view key) {
    return QString::fromStdString(file.value(kOnlineSection, key).value_or(""));
}

// A whole number within [low, high], or nothing.
std::optional<int> boundedNumber(const QString& value, int low, int high) {
    bool ok = false;
    // toInt clears ok for text that is empty, not a whole number or too large for an int, so these
    // end like a number out of range.
    const int n = value.toInt(&ok);
    if (!ok || n < low || n > high) return std::nullopt;
    return n;
}

}  // namespace

QUrl ConnectionSettings::queryUrl() const {
    static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_]*$");
    if (host.isEmpty() || (scheme != "http" && scheme != "https") || port < 1 || port > 65535 ||
        !identifier.match(database).hasMatch())
        return {};
    QUrl url;
    url.setScheme(scheme);
    // Strict: a host text holding '/', '@', ':' (outside an IPv6 address) or
    // blanks would change where the request goes, and is refused.
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    url.setPort(port);
    url.setPath("/");
    url.setQuery("database=" + database + "&default_format=TSVWithNames&wait_end_of_query=1");
    return url.isValid() ? url : QUrl();
}

ConnectionSettings readConnectionSettings(const config::IniFile& file) {
    ConnectionSettings s;
    const QString scheme = text(file, "scheme").toLower();
    if (!scheme.isEmpty()) s.scheme = scheme;
    s.host = text(file, "host");
    const QString port = text(file, "port");
    if (port.isEmpty()) {
        s.port = s.scheme == "http" ? 8123 : 8443;
    } else {
        // A port that is given but unusable, such as 70000, becomes 0 and not the scheme's
        // default, so queryUrl refuses it.
        s.port = boundedNumber(port, 1, 65535).value_or(0);
    }
    const QString database = text(file, "database");
    if (!database.isEmpty()) s.database = database;
    s.user = text(file, "user");
    s.password = text(file, "password");
    s.timeout_ms = boundedNumber(text(file, "timeout_ms"), 1, 600000).value_or(kDefaultTimeoutMs);
    return s;
}

ConnectionSettings loadConnectionSettings(const std::filesystem::path& dir) {
    return readConnectionSettings(config::IniFile::load(config::getinifn(dir)));
}

}  // namespace tallymere::online
