/*
 * Replaces user interaction with recorded calls and preset replies, writes the kf.ini a test runs
 * on, and turns asynchronous results into ones a test can wait for by running the event loop. A
 * wait that passes 60 seconds ends the process through qFatal.
 */
#include "online_test_support.hpp"

#include <QFile>
#include <QTest>

tallymere::online::Prompts Recorder::prompts() {
    // The callbacks hold this, so the Recorder must stay in place while the prompts are in use.
    // answer and browserStarts are read at each call, so a test can change them between commands.
    return {
        [this](const QString& text) {
            messages << text;
            sequence << "message";
        },
        [this](const QString& title, const QString& text) {
            confirmTitles << title;
            confirmations << text;
            sequence << "confirm";
            return answer;
        },
        [this](const QUrl& address) {
            opened << address;
            sequence << "browser";
            return browserStarts;
        },
        [this](bool waiting) { sequence << (waiting ? "wait" : "done"); },
    };
}

SettingsFolder::SettingsFolder(const QString& online) {
    QFile f(dir.filePath("kf.ini"));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the test's kf.ini");
    f.write(
        "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\nsave_fun=0\r\nfun_num=1-1\r\nwin_max=0\r\ntoolbar=1\r\n");
    f.write(online.toUtf8());
}

QString onlineSection(quint16 port, const QString& database, const QString& user, const QString& password,
                      int timeoutMs) {
    return QString(
               "[Online]\r\nscheme=http\r\nhost=127.0.0.1\r\nport=%1\r\ndatabase=%2\r\nuser=%3\r\npassword=%4\r\n"
               "timeout_ms=%5\r\n")
        .arg(port)
        .arg(database, user, password)
        .arg(timeoutMs);
}

void waitForCommand(const tallymere::online::OnlineService& svc) {
    if (!QTest::qWaitFor([&] { return !svc.busy(); }, 60000)) qFatal("the online command did not end");
}

bool reachable(tallymere::online::OnlineService& svc, const tallymere::online::ConnectionSettings& settings) {
    // Empty means no reply yet, so a reply of false still ends the wait.
    std::optional<bool> answer;
    svc.getifnet(settings, [&](bool reached) { answer = reached; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60000)) qFatal("the reachability test did not end");
    return *answer;
}
