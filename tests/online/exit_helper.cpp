// The program's exit with probes still blocked in the network, as a process
// of its own: a service that accepts connections and never answers, a
// reachability test against it, then what the main window does at exit
// (abandon the probes) and the end of the process. The test that runs this
// checks that the process ends at once and cleanly.

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>

#include "online/online_service.hpp"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Listening is enough: the system completes the connections and takes
    // the requests, and no one here ever reads or answers them.
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost, 0)) return 10;

    QTemporaryDir dir;
    QFile ini(dir.filePath("kf.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return 11;
    ini.write(QString("[Online]\nscheme=http\nhost=127.0.0.1\nport=%1\nuser=u\npassword=p\ntimeout_ms=600000\n")
                  .arg(silent.serverPort())
                  .toUtf8());
    ini.close();

    const std::filesystem::path settingsDir = dir.path().toStdString();
    tallymere::online::OnlineService online(settingsDir, {[](const QString&) {},
                                                          [](const QString&, const QString&) { return false; },
                                                          [](const QUrl&) { return false; },
                                                          {}});
    int reached = -1;
    online.getifnet(tallymere::online::loadConnectionSettings(settingsDir), [&](bool r) {
        reached = r;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    if (reached != 0) return 12;
    if (online.CheckThreadFreed()) return 13;  // the probes must still be waiting

    online.abandonProbes();
    std::puts("abandoned");
    std::fflush(stdout);
    return 0;
}
