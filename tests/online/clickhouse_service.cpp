/*
 * Drives a shell script that runs a ClickHouse server for the tests, one blocking call per step.
 * start picks ports, has the script bring the server up in dir_ and then takes the account from
 * online.ini in that folder; load and stop name the same folder, so they act on the same server. A
 * script run that fails leaves its reason in error_.
 */
#include "clickhouse_service.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>

#include "config/ini_file.hpp"

namespace {

// Two loopback ports that are free at this moment.
std::pair<quint16, quint16> freePorts() {
    QTcpServer a;
    QTcpServer b;
    // Both listen at once, so the two ports differ; the sockets close on return, which frees the
    // ports for the server.
    a.listen(QHostAddress::LocalHost, 0);
    b.listen(QHostAddress::LocalHost, 0);
    return {a.serverPort(), b.serverPort()};
}

QString script() { return QStringLiteral(TALLYMERE_SERVICE_DIR "/local-server.sh"); }

}  // namespace

bool ClickHouseService::runScript(const QStringList& arguments, int timeoutMs) {
    QProcess p;
    p.start("bash", QStringList{script()} + arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Lets the killed process end before p is destroyed.
        p.waitForFinished();
        error_ = "local-server.sh " + arguments.join(' ') + " did not end in time";
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // start looks for "(status 4)" in this text to decide on another try, so the wording must
        // change in both places.
        error_ = QString("local-server.sh %1 failed (status %2): %3")
                     .arg(arguments.value(0))
                     .arg(p.exitCode())
                     .arg(QString::fromUtf8(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

bool ClickHouseService::start(const QStringList& readerDatabases) {
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return false;
    }
    // A port taken between the look and the start makes the server end at
    // once; a few tries with other ports get past that.
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
        const auto [http, tcp] = freePorts();
        QStringList arguments{
            "start",      dir_.path(),          "--http-port", QString::number(http),
            "--tcp-port", QString::number(tcp), "--owner",     QString::number(QCoreApplication::applicationPid())};
        for (const QString& database : readerDatabases) arguments << "--reader-database" << database;
        running_ = runScript(arguments, 60000);
        if (running_) httpPort_ = http;
        // Only a start that failed for its ports (status 4) is worth another try.
        if (!running_ && !error_.contains("(status 4)")) return false;
    }
    if (!running_) return false;
    const auto online = tallymere::config::IniFile::load(dir_.filePath("online.ini").toStdString());
    user_ = QString::fromStdString(online.value("Online", "user").value_or(""));
    password_ = QString::fromStdString(online.value("Online", "password").value_or(""));
    return true;
}

bool ClickHouseService::load(const QString& database, const QString& dataFile) {
    return runScript({"load", dir_.path(), database, QStringLiteral(TALLYMERE_ONLINE_TEST_DATA "/") + dataFile}, 60000);
}

void ClickHouseService::stop() {
    if (!running_) return;
    // Cleared before the script runs, so the destructor does not stop the server a second time
    // after an explicit stop.
    running_ = false;
    runScript({"stop", dir_.path()}, 60000);
}
