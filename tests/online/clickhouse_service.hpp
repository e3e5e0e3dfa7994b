#pragma once
// The real update and help service for the tests: the ClickHouse server that
// online/service/local-server.sh starts in a temporary folder on free
// loopback ports, stopped again at the end (and by the script's watcher
// should the test program die first).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ClickHouseService {
public:
    ClickHouseService() = default;
    ~ClickHouseService() { stop(); }
    ClickHouseService(const ClickHouseService&) = delete;
    ClickHouseService& operator=(const ClickHouseService&) = delete;

    // Starts the server with the sample rows in database "tallymere"; the
    // read-only account may read that one and readerDatabases. On failure
    // returns false and error() tells why (a missing ClickHouse among others).
    bool start(const QStringList& readerDatabases = {});
    // Creates a database with the service's tables and runs an SQL file of
    // tests/online/data in it.
    bool load(const QString& database, const QString& dataFile);
    void stop();

    const QString& error() const { return error_; }
    quint16 httpPort() const { return httpPort_; }
    // The read-only account that local-server.sh made.
    const QString& user() const { return user_; }
    const QString& password() const { return password_; }

private:
    bool runScript(const QStringList& arguments, int timeoutMs);

    QTemporaryDir dir_;
    bool running_ = false;
    quint16 httpPort_ = 0;
    QString user_;
    QString password_;
    QString error_;
};
