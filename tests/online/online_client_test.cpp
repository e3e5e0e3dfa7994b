// The client without a real service: its settings, the reading of answers,
// the addresses it opens, and, against a small fake server, the failures a
// real ClickHouse does not show on demand.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "fake_service.hpp"
#include "online/remote_query.hpp"
#include "online_test_support.hpp"

using namespace tallymere::online;

namespace {

const QString kCannotConnectUpdate = "不能连接服务器2";
const QString kUpdateFailed = "不能连接服务器1";
const QString kNoHelp = "没有找到帮助文件";
const QString kNotWebAddress = "不是http或https网址，未打开。";
const QString kUnreadable = "服务器的回答无法识别";

// A chunked answer (RFC 9112 section 7.1 written out by hand): the body in
// chunks of the given sizes, `extension` on each size line, `trailer` after
// the last chunk, and `head` lines after the status line.
QByteArray chunked(const QByteArray& body, const QList<int>& sizes, const QByteArray& extension = {},
                   const QByteArray& trailer = {}, const QByteArray& head = {}) {
    QByteArray out = "HTTP/1.1 200 OK\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n";
    qsizetype at = 0;
    for (const int size : sizes) {
        out += QByteArray::number(size, 16) + extension + "\r\n" + body.mid(at, size) + "\r\n";
        at += size;
    }
    return out + "0\r\n" + trailer + "\r\n";
}

// An answer with a Content-Length, `head` lines before it.
QByteArray withLength(const QByteArray& body, const QByteArray& head = {}) {
    return "HTTP/1.1 200 OK\r\n" + head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A help answer of `bytes` bytes in all: a header line and one address.
QByteArray helpOfSize(qsizetype bytes) {
    const QByteArray start = "help\nhttps://h.example/";
    return start + QByteArray(bytes - start.size() - 1, 'a') + "\n";
}

// A figure of /proc/self/status in kB: VmRSS (now) or VmHWM (the peak).
qint64 memoryKb(const QByteArray& field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts a new peak: VmHWM falls back to the present VmRSS.
void resetPeakMemory() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

ConnectionSettings settingsFrom(const QString& iniText) {
    return readConnectionSettings(tallymere::config::IniFile::fromText(iniText.toStdString()));
}

}  // namespace

class OnlineClientTest : public QObject {
    Q_OBJECT

private slots:
    void connectionSettings_data();
    void connectionSettings();
    void shippedSettingsNameNoService();
    void tsvAnswers_data();
    void tsvAnswers();
    void openurl_data();
    void openurl();
    void credentialsTravelOnlyInTheHeader();
    void brokenAnswers_data();
    void brokenAnswers();
    void unreachableService_data();
    void unreachableService();
    void waitEndsBeforeAnythingIsShown_data();
    void waitEndsBeforeAnythingIsShown();
    void endlessAnswersEndInTimeAndMemory_data();
    void endlessAnswersEndInTimeAndMemory();
    void aQueryEndsByItsTimeOutOrAStop_data();
    void aQueryEndsByItsTimeOutOrAStop();
    void theThreadRunsOnWhileTheServiceIsSilent_data();
    void theThreadRunsOnWhileTheServiceIsSilent();
    void longTextsAreCut_data();
    void longTextsAreCut();
    void laterProbeKeepsEarlierSuccess();
    void exitAbandonsProbesAtOnce();
    void processEndsCleanlyWithProbesRunning();
};

void OnlineClientTest::connectionSettings_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("url");  // empty: no usable service
    QTest::addColumn<int>("timeout");

    const QString base = "[Online]\nscheme=http\nhost=127.0.0.1\nport=8123\ndatabase=tallymere\n";
    const QString query = "/?database=tallymere&default_format=TSVWithNames&wait_end_of_query=1";
    QTest::newRow("no Online section: nothing configured") << "[Options]\ntest_dec=3\n"
                                                           << "" << 5000;
    QTest::newRow("empty host") << "[Online]\nhost=\nuser=u\n"
                                << "" << 5000;
    QTest::newRow("complete") << base << "http://127.0.0.1:8123" + query << 5000;
    QTest::newRow("section and keys in any letter case") << "[ONLINE]\nSCHEME=HTTP\nHost=db.example\nPort=9\n"
                                                         << "http://db.example:9" + query << 5000;
    QTest::newRow("https without port: 8443") << "[Online]\nhost=db.example\n"
                                              << "https://db.example:8443" + query << 5000;
    QTest::newRow("http without port: 8123") << "[Online]\nscheme=http\nhost=db.example\n"
                                             << "http://db.example:8123" + query << 5000;
    QTest::newRow("IPv6 loopback") << "[Online]\nscheme=http\nhost=::1\nport=8123\n"
                                   << "http://[::1]:8123" + query << 5000;
    QTest::newRow("another scheme") << "[Online]\nscheme=file\nhost=x\nport=1\n"
                                    << "" << 5000;
    QTest::newRow("port not a number") << "[Online]\nscheme=http\nhost=h\nport=81a\n"
                                       << "" << 5000;
    QTest::newRow("port out of range") << "[Online]\nhost=h\nport=65536\n"
                                       << "" << 5000;
    QTest::newRow("the highest port") << "[Online]\nhost=h\nport=65535\n"
                                      << "https://h:65535" + query << 5000;
    QTest::newRow("host that would move the request elsewhere") << "[Online]\nhost=evil.example/x@h\nport=1\n"
                                                                << "" << 5000;
    QTest::newRow("database that would add URL parameters") << "[Online]\nhost=h\nport=1\ndatabase=db&readonly=0\n"
                                                            << "" << 5000;
    QTest::newRow("database with URL parameters before its name")
        << "[Online]\nhost=h\nport=1\ndatabase=readonly=0&db\n"
        << "" << 5000;
    QTest::newRow("time-out set") << base + "timeout_ms=250\n"
                                  << "http://127.0.0.1:8123" + query << 250;
    QTest::newRow("time-out not a number keeps the default") << base + "timeout_ms=soon\n"
                                                             << "http://127.0.0.1:8123" + query << 5000;
    QTest::newRow("time-out zero keeps the default") << base + "timeout_ms=0\n"
                                                     << "http://127.0.0.1:8123" + query << 5000;
    QTest::newRow("the longest time-out") << base + "timeout_ms=600000\n"
                                          << "http://127.0.0.1:8123" + query << 600000;
    QTest::newRow("time-out beyond the longest keeps the default") << base + "timeout_ms=600001\n"
                                                                   << "http://127.0.0.1:8123" + query << 5000;
}

void OnlineClientTest::connectionSettings() {
    QFETCH(QString, ini);
    QFETCH(QString, url);
    QFETCH(int, timeout);
    const ConnectionSettings s = settingsFrom(ini + "user=reader\npassword=p4ss-Wörd\n");
    const QUrl address = s.queryUrl();
    QCOMPARE(address.isValid() ? address.toString() : QString(), url);
    QCOMPARE(s.timeout_ms, timeout);
    // The password never becomes part of an address.
    QVERIFY(!address.toString(QUrl::FullyEncoded).contains("p4ss"));
}

// The kf.ini that comes with the program has the Online section, with no host.
void OnlineClientTest::shippedSettingsNameNoService() {
    const ConnectionSettings s = readConnectionSettings(
        tallymere::config::IniFile::load(QStringLiteral(TALLYMERE_SHIPPED_KF_INI).toStdString()));
    QVERIFY(s.host.isEmpty());
    QVERIFY(!s.queryUrl().isValid());
}

void OnlineClientTest::tsvAnswers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QList<QStringList>>("rows");

    QTest::newRow("header only: no row") << QByteArray("version\tlink\tmessage\n") << true
                                         << QStringList{"version", "link", "message"} << QList<QStringList>{};
    QTest::newRow("two rows in the order sent")
        << QByteArray("version\tlink\n2.3\thttps://a/\n2.2\thttps://b/\n") << true << QStringList{"version", "link"}
        << QList<QStringList>{{"2.3", "https://a/"}, {"2.2", "https://b/"}};
    QTest::newRow("escapes undone, UTF-8 kept")
        << QByteArray(
               "m\n\xe7\xac\xac"
               "1\\t\\n\\\\x\\'q\\' \\r\\b\\f\\0\\z\n")
        << true << QStringList{"m"} << QList<QStringList>{{QString::fromUtf8("第1\t\n\\x'q' \r\b\f") + QChar(0) + "z"}};
    QTest::newRow("empty fields and NULL")
        << QByteArray("a\tb\tc\n\t\\N\t\n") << true << QStringList{"a", "b", "c"} << QList<QStringList>{{"", "", ""}};
    QTest::newRow("cut off: no final line break")
        << QByteArray("help\nhttps://tallymere.exam") << false << QStringList{} << QList<QStringList>{};
    QTest::newRow("empty answer") << QByteArray() << false << QStringList{} << QList<QStringList>{};
    QTest::newRow("row with a missing field")
        << QByteArray("a\tb\n1\t2\n3\n") << false << QStringList{"a", "b"} << QList<QStringList>{};
    QTest::newRow("row with an extra field")
        << QByteArray("a\n1\t2\n") << false << QStringList{"a"} << QList<QStringList>{};
}

void OnlineClientTest::tsvAnswers() {
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QStringList, columns);
    QFETCH(QList<QStringList>, rows);
    QueryResult r;
    QCOMPARE(parseTsvWithNames(body, r), ok);
    QCOMPARE(r.columns, columns);
    QCOMPARE(r.rows, rows);
    if (!ok) QVERIFY(!r.error.isEmpty());
}

void OnlineClientTest::openurl_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("browserStarts");
    QTest::addColumn<QString>("opened");  // empty: nothing started
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("https") << "https://tallymere.example/help/" << true << "https://tallymere.example/help/"
                           << QStringList{};
    QTest::newRow("http with query, blanks around")
        << "  http://h.example/d?v=2.3&os=win " << true << "http://h.example/d?v=2.3&os=win" << QStringList{};
    QTest::newRow("scheme in capitals") << "HTTPS://h.example/" << true << "https://h.example/" << QStringList{};
    QTest::newRow("file: refused") << "file:///etc/passwd" << true << "" << QStringList{kNotWebAddress};
    QTest::newRow("a program path refused") << "/usr/bin/xterm -e sh" << true << "" << QStringList{kNotWebAddress};
    QTest::newRow("a Windows program refused")
        << "C:\\Windows\\System32\\calc.exe" << true << "" << QStringList{kNotWebAddress};
    QTest::newRow("javascript: refused") << "javascript:alert(1)" << true << "" << QStringList{kNotWebAddress};
    QTest::newRow("http without host refused") << "http:///etc/passwd" << true << "" << QStringList{kNotWebAddress};
    QTest::newRow("empty refused") << "" << true << "" << QStringList{kNotWebAddress};
    QTest::newRow("no browser") << "https://h.example/" << false << "https://h.example/"
                                << QStringList{"无法打开浏览器。请在浏览器中打开以下地址：\nhttps://h.example/"};
}

void OnlineClientTest::openurl() {
    QFETCH(QString, address);
    QFETCH(bool, browserStarts);
    QFETCH(QString, opened);
    QFETCH(QStringList, messages);
    Recorder rec;
    rec.browserStarts = browserStarts;
    SettingsFolder folder;
    OnlineService online(folder.path(), rec.prompts());
    QCOMPARE(online.openurl(address), browserStarts && !opened.isEmpty());
    QCOMPARE(rec.opened.isEmpty() ? QString() : rec.opened.value(0).toString(), opened);
    QVERIFY(rec.opened.size() <= 1);
    QCOMPARE(rec.messages, messages);
}

void OnlineClientTest::credentialsTravelOnlyInTheHeader() {
    FakeService fake(FakeService::probeThen(FakeAnswer::rows("help\nhttps://h.example/\n")));
    ConnectionSettings s;
    s.scheme = "http";
    s.host = "127.0.0.1";
    s.port = fake.port();
    s.user = "tallymere_reader";
    s.password = "sécret:with colon";
    const QueryResult r = remoteQuery(s, kHelpQuery);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value(0, "help"), std::optional<QString>("https://h.example/"));

    const QList<FakeRequest> requests = fake.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].requestLine,
             QByteArray("POST /?database=tallymere&default_format=TSVWithNames&wait_end_of_query=1 HTTP/1.1"));
    QCOMPARE(requests[0].body, kHelpQuery.toUtf8());
    QCOMPARE(requests[0].authorization, "Basic " + QString("tallymere_reader:sécret:with colon").toUtf8().toBase64());
}

// The service is reached, then its answer to the command's own query is
// odd or fails. A row with no message expects the browser to open.
void OnlineClientTest::brokenAnswers_data() {
    QTest::addColumn<bool>("update");  // the update check, else the help
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QByteArray helpRow("help\nhttps://tallymere.example/help/\n");
    const QByteArray updateRow("version\tlink\tmessage\n2.3\thttps://d.example/\tnew\n");
    const int raw = FakeAnswer::Raw;
    const QString noAnswer = "服务器在0.4秒内没有回答";
    QTest::newRow("help: connection dropped mid-answer")
        << false << int(FakeAnswer::CutOff) << helpRow << 200 << kNoHelp;
    QTest::newRow("update: connection dropped mid-answer")
        << true << int(FakeAnswer::CutOff) << updateRow << 200 << kUpdateFailed;
    QTest::newRow("help: no row") << false << int(FakeAnswer::Reply) << QByteArray("help\n") << 200 << kNoHelp;
    QTest::newRow("help: row without help column")
        << false << int(FakeAnswer::Reply) << QByteArray("softname\nx\n") << 200 << kUnreadable;
    QTest::newRow("update: row without link column")
        << true << int(FakeAnswer::Reply) << QByteArray("version\tmessage\n2.3\tnew\n") << 200 << kUnreadable;
    QTest::newRow("help: SQL error") << false << int(FakeAnswer::Reply)
                                     << QByteArray("Code: 60, e.displayText() = DB::Exception: Table doesn't exist")
                                     << 404 << kNoHelp;
    QTest::newRow("update: malformed row")
        << true << int(FakeAnswer::Reply) << QByteArray("version\tlink\tmessage\n2.3\n") << 200 << kUnreadable;
    QTest::newRow("update: status 203, a well-formed newer version")
        << true << int(FakeAnswer::Reply) << updateRow << 203 << kUpdateFailed;
    QTest::newRow("update: server silent after the probe")
        << true << int(FakeAnswer::Silent) << QByteArray() << 200 << noAnswer;
    QTest::newRow("help: server silent after the probe")
        << false << int(FakeAnswer::Silent) << QByteArray() << 200 << noAnswer;
    // A captive portal answers every request with its login page.
    QTest::newRow("update: a one-line HTML page is not 'up to date'")
        << true << int(FakeAnswer::Reply) << QByteArray("<html><body>Login</body></html>\n") << 200 << kUnreadable;
    QTest::newRow("update: an HTML page")
        << true << int(FakeAnswer::Reply) << QByteArray("<!DOCTYPE html>\n<html>\n<body>Login</body>\n</html>\n") << 200
        << kUnreadable;
    QTest::newRow("help: an HTML page") << false << int(FakeAnswer::Reply)
                                        << QByteArray("<html>\n<body>Login</body>\n</html>\n") << 200 << kUnreadable;

    // Framing, RFC 9112 section 6.3: a length that is unclear is an error.
    const QByteArray header = "version\tlink\tmessage\n";
    const int helpSize = int(helpRow.size());
    QTest::newRow("update: two different Content-Length values")
        << true << raw << withLength(updateRow, "Content-Length: " + QByteArray::number(header.size()) + "\r\n") << 0
        << kUpdateFailed;
    QTest::newRow("help: the same Content-Length twice")
        << false << raw << withLength(helpRow, "Content-Length: " + QByteArray::number(helpSize) + "\r\n") << 0 << "";
    QTest::newRow("help: Content-Length with chunked")
        << false << raw
        << chunked(helpRow, {helpSize}, {}, {}, "Content-Length: " + QByteArray::number(helpSize) + "\r\n") << 0
        << kNoHelp;
    QTest::newRow("help: chunked, in three chunks")
        << false << raw << chunked(helpRow, {4, 10, helpSize - 14}) << 0 << "";
    // The first chunk announces one byte less than it holds: its last byte
    // (the address's final '/') stands where its line end should be.
    QTest::newRow("help: a chunk without its line end")
        << false << raw
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(helpSize - 2, 16) + "\r\n" +
               helpRow.left(helpSize - 1) + "\r\n1\r\n\n\r\n0\r\n\r\n"
        << 0 << kNoHelp;

    // The caps: a body of 1 MiB, a header, framing and trailer of 64 KiB.
    const QByteArray mib = helpOfSize(1 << 20), overMib = helpOfSize((1 << 20) + 1);
    QTest::newRow("help: a body of exactly 1 MiB") << false << raw << withLength(mib) << 0 << "";
    QTest::newRow("help: a body of 1 MiB and a byte") << false << raw << withLength(overMib) << 0 << kNoHelp;
    QTest::newRow("help: 1 MiB chunked") << false << raw << chunked(mib, {1 << 19, 1 << 19}) << 0 << "";
    QTest::newRow("help: 1 MiB and a byte chunked")
        << false << raw << chunked(overMib, {1 << 19, (1 << 19) + 1}) << 0 << kNoHelp;
    QTest::newRow("help: 1 MiB and a byte to the close")
        << false << raw << "HTTP/1.1 200 OK\r\n\r\n" + overMib << 0 << kNoHelp;
    // 80 header lines of 1 KiB: each short, together beyond the cap.
    QByteArray manyLines;
    for (int i = 0; i < 80; ++i) manyLines += "X-Padding: " + QByteArray(1000, 'h') + "\r\n";
    QTest::newRow("help: 80 KiB of header lines") << false << raw << withLength(helpRow, manyLines) << 0 << kNoHelp;
    QTest::newRow("help: 40 KiB of header lines")
        << false << raw << withLength(helpRow, manyLines.left(40 * 1013)) << 0 << "";
    QTest::newRow("help: 80 KiB of trailer lines")
        << false << raw << chunked(helpRow, {helpSize}, {}, manyLines) << 0 << kNoHelp;
    // 120 chunks of one byte, each size line with an extension of 900 or 10 bytes.
    const QByteArray help120 = helpOfSize(120);
    const QList<int> bytes(help120.size(), 1);
    QTest::newRow("help: chunk extensions of 108 KiB")
        << false << raw << chunked(help120, bytes, ";x=" + QByteArray(900, 'e')) << 0 << kNoHelp;
    QTest::newRow("help: short chunk extensions")
        << false << raw << chunked(help120, bytes, ";x=" + QByteArray(10, 'e')) << 0 << "";
}

void OnlineClientTest::brokenAnswers() {
    QFETCH(bool, update);
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    FakeService fake(FakeService::probeThen({FakeAnswer::Kind(kind), status, body, 0}));
    SettingsFolder folder(onlineSection(fake.port(), "tallymere", "u", "p", 400));
    Recorder rec;
    OnlineService online(folder.path(), rec.prompts());
    QElapsedTimer t;
    t.start();
    update ? online.jcgxpro() : online.bzhExecute();
    waitForCommand(online);
    QCOMPARE(rec.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    QVERIFY(rec.confirmations.isEmpty());
    QCOMPARE(rec.opened.size(), message.isEmpty() ? 1 : 0);
    // Reached at the first check (200 ms); a silent answer costs the 400 ms time-out.
    QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
}

// Three probes, none of them answered with the product's row: the service
// is not reachable, whatever the update query would have said.
void OnlineClientTest::unreachableService_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("server that never answers") << int(FakeAnswer::Silent) << QByteArray();
    QTest::newRow("every query answered with a header and no row")
        << int(FakeAnswer::Reply) << QByteArray("softname\n");
}

void OnlineClientTest::unreachableService() {
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    FakeService fake([=](const QByteArray&, int) { return FakeAnswer{FakeAnswer::Kind(kind), 200, body, 0}; });
    SettingsFolder folder(onlineSection(fake.port(), "tallymere", "u", "p", 60000));
    Recorder rec;
    OnlineService online(folder.path(), rec.prompts());
    QElapsedTimer t;
    t.start();
    online.jcgxpro();
    waitForCommand(online);
    const qint64 ms = t.elapsed();
    qInfo("%s: 不能连接服务器2 after %lld ms", QTest::currentDataTag(), ms);
    QCOMPARE(rec.messages, QStringList{kCannotConnectUpdate});
    QVERIFY2(ms >= 1700 && ms < 2500, qPrintable(QString::number(ms)));
    QTRY_COMPARE(fake.requests().size(), 3);  // three probes, and no update query
    online.abandonProbes();
}

// The window shows a busy cursor while a command waits for the service: the
// wait must be said to end on every path, and before any message, question
// or browser, so that none of them appears under a busy cursor.
void OnlineClientTest::waitEndsBeforeAnythingIsShown_data() {
    QTest::addColumn<bool>("update");  // the update check, else the help
    QTest::addColumn<int>("kind");  // of the answer to the query after the probe
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("accept");  // the answer to the update offer
    QTest::addColumn<QStringList>("sequence");

    const QByteArray updateRow("version\tlink\tmessage\n2.3\thttps://d.example/\tnew\n");
    const QByteArray helpRow("help\nhttps://tallymere.example/help/\n");
    const int reply = FakeAnswer::Reply;
    QTest::newRow("update offered and taken")
        << true << reply << updateRow << 200 << true << QStringList{"wait", "done", "confirm", "browser"};
    QTest::newRow("update offered and declined")
        << true << reply << updateRow << 200 << false << QStringList{"wait", "done", "confirm"};
    QTest::newRow("already up to date") << true << reply << QByteArray("version\tlink\tmessage\n") << 200 << true
                                        << QStringList{"wait", "done", "message"};
    QTest::newRow("update query cut off")
        << true << int(FakeAnswer::CutOff) << updateRow << 200 << true << QStringList{"wait", "done", "message"};
    QTest::newRow("help found") << false << reply << helpRow << 200 << true << QStringList{"wait", "done", "browser"};
    QTest::newRow("help query refused") << false << reply << QByteArray("Code: 60") << 404 << true
                                        << QStringList{"wait", "done", "message"};
    QTest::newRow("service never answers")
        << true << int(FakeAnswer::Silent) << QByteArray() << 200 << true << QStringList{"wait", "done", "message"};
}

void OnlineClientTest::waitEndsBeforeAnythingIsShown() {
    QFETCH(bool, update);
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, accept);
    QFETCH(QStringList, sequence);
    const FakeAnswer answer{FakeAnswer::Kind(kind), status, body, 0};
    // "Never answers" answers nothing, the probes included.
    FakeService fake(kind == FakeAnswer::Silent
                         ? FakeService::Handler([](const QByteArray&, int) { return FakeAnswer::silent(); })
                         : FakeService::probeThen(answer));
    SettingsFolder folder(onlineSection(fake.port(), "tallymere", "u", "p", 400));
    Recorder rec;
    rec.answer = accept;
    OnlineService online(folder.path(), rec.prompts());
    update ? online.jcgxpro() : online.bzhExecute();
    waitForCommand(online);
    QCOMPARE(rec.sequence, sequence);
    online.abandonProbes();
}

// Answers that never end, to the probe or to the update query: an endless
// chunked body grew the program by a GB in 5 s and its abandoned threads
// kept reading, a 300 MB header line took twice the time-out. Every query
// and probe now ends within its time-out and half a second, and the memory
// stays within a few MB of where it was.
void OnlineClientTest::endlessAnswersEndInTimeAndMemory_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("toProbe");  // the probes get it, else the update query after a probe's answer
    QTest::addColumn<QString>("message");  // to the update query: a cap ends it, or the time-out
    for (const auto& [kind, name, message] :
         {std::tuple{FakeAnswer::ChunkedFlood, "chunked flood", kUpdateFailed},
          std::tuple{FakeAnswer::HeaderFlood, "header flood", kUpdateFailed},
          std::tuple{FakeAnswer::Trickle, "a byte a second", QString("服务器在1秒内没有回答")}}) {
        QTest::addRow("%s to the probes", name) << int(kind) << true << kCannotConnectUpdate;
        QTest::addRow("%s to the update query", name) << int(kind) << false << message;
    }
}

void OnlineClientTest::endlessAnswersEndInTimeAndMemory() {
    QFETCH(int, kind);
    QFETCH(bool, toProbe);
    QFETCH(QString, message);
    const FakeAnswer endless = FakeAnswer::endless(FakeAnswer::Kind(kind));
    FakeService fake(toProbe ? FakeService::Handler([endless](const QByteArray&, int) { return endless; })
                             : FakeService::probeThen(endless));
    constexpr int kTimeoutMs = 1000;
    SettingsFolder folder(onlineSection(fake.port(), "tallymere", "u", "p", kTimeoutMs));
    Recorder rec;
    OnlineService online(folder.path(), rec.prompts());
    const qint64 before = memoryKb("VmRSS");
    resetPeakMemory();
    QElapsedTimer t;
    t.start();
    online.jcgxpro();
    waitForCommand(online);
    const qint64 answered = t.elapsed();
    QCOMPARE(rec.messages, QStringList{message});
    // The last thread started is the third probe (at 1200 ms) or the update
    // query (after the first check at 200 ms); its end is the time-out's.
    const qint64 lastStart = toProbe ? 1200 : 200;
    QTRY_VERIFY_WITH_TIMEOUT(online.CheckThreadFreed(), 10000);
    const qint64 ended = t.elapsed();
    const qint64 grownKb = memoryKb("VmHWM") - before;
    qInfo("answered after %lld ms, every thread ended after %lld ms, peak memory %lld kB above the start", answered,
          ended, grownKb);
    if (!toProbe) QVERIFY2(answered <= lastStart + kTimeoutMs + 500, qPrintable(QString::number(answered)));
    QVERIFY2(ended <= lastStart + kTimeoutMs + 500 + 100, qPrintable(QString::number(ended)));  // 100: the polling
    QVERIFY2(before > 0 && grownKb < 32 * 1024, qPrintable(QString::number(grownKb)));
}

// A query that gets no answer ends by its time-out or by a stop from
// outside, and says which: each was once reported as the other, or as an
// answer cut off.
void OnlineClientTest::aQueryEndsByItsTimeOutOrAStop_data() {
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("stopAfterMs");  // 0: no stop
    QTest::addColumn<int>("failure");
    QTest::newRow("time-out") << 300 << 0 << int(QueryFailure::NoAnswer);
    QTest::newRow("stopped") << 60000 << 300 << int(QueryFailure::Stopped);
}

void OnlineClientTest::aQueryEndsByItsTimeOutOrAStop() {
    QFETCH(int, timeoutMs);
    QFETCH(int, stopAfterMs);
    QFETCH(int, failure);
    FakeService fake([](const QByteArray&, int) { return FakeAnswer::silent(); });
    ConnectionSettings s = settingsFrom(onlineSection(fake.port(), "tallymere", "u", "p", timeoutMs));
    QueryResult r;
    std::unique_ptr<QThread> thread(QThread::create([&] { r = executeQuery(s, kUpdateQuery); }));
    thread->start();
    if (stopAfterMs > 0) {
        QTest::qWait(stopAfterMs);
        thread->quit();
    }
    QVERIFY(thread->wait(10000));
    QVERIFY(!r.ok);
    QCOMPARE(int(r.failure), failure);
}

// The commands return at once; the thread that started them keeps running
// its events while the service is silent, and 取消 ends the wait at once,
// with nothing shown.
void OnlineClientTest::theThreadRunsOnWhileTheServiceIsSilent_data() {
    QTest::addColumn<bool>("update");
    QTest::newRow("update") << true;
    QTest::newRow("help") << false;
}

void OnlineClientTest::theThreadRunsOnWhileTheServiceIsSilent() {
    QFETCH(bool, update);
    FakeService fake(FakeService::probeThen(FakeAnswer::silent()));
    SettingsFolder folder(onlineSection(fake.port(), "tallymere", "u", "p", 600000));
    Recorder rec;
    OnlineService online(folder.path(), rec.prompts());
    QElapsedTimer t;
    t.start();
    update ? online.jcgxpro() : online.bzhExecute();
    QVERIFY2(t.elapsed() < 100, qPrintable(QString::number(t.elapsed())));
    QVERIFY(online.busy());
    QCOMPARE(rec.sequence, QStringList{"wait"});
    // A second command while the first waits does nothing.
    update ? online.bzhExecute() : online.jcgxpro();
    QCOMPARE(rec.sequence, QStringList{"wait"});

    // A timer of this thread keeps firing while the probe is answered and
    // the query waits for its silent server.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 5000);  // the probe and the query
    const int ticksAtQuery = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksAtQuery + 5, 5000);
    QVERIFY(online.busy());
    QVERIFY(rec.messages.isEmpty());

    online.cancel();
    QVERIFY(!online.busy());
    QCOMPARE(rec.sequence, (QStringList{"wait", "done"}));
    QTest::qWait(300);  // nothing more arrives from the stopped query
    QCOMPARE(rec.sequence, (QStringList{"wait", "done"}));
    QTRY_VERIFY_WITH_TIMEOUT(online.CheckThreadFreed(), 5000);
}

// A text from the service longer than a screen is cut with "…".
void OnlineClientTest::longTextsAreCut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString line = "第1行\n";
    QTest::newRow("short") << "更新说明"
                           << "更新说明";
    QTest::newRow("500 characters") << QString(500, u'x') << QString(500, u'x');
    QTest::newRow("501 characters") << QString(501, u'x') << QString(500, u'x') + "…";
    QTest::newRow("500 characters and blanks") << QString(500, u'x') + " \n" << QString(500, u'x') + " \n";
    QTest::newRow("20 lines") << line.repeated(20) << line.repeated(20);
    QTest::newRow("21 lines") << line.repeated(21) << line.repeated(19) + "第1行…";
    // U+1D400, two UTF-16 units across the 500th place: not split.
    QTest::newRow("a character across the cut")
        << QString(499, u'x') + QString::fromUcs4(U"\U0001D400") + "y" << QString(499, u'x') + "…";
}

void OnlineClientTest::longTextsAreCut() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(shownText(text), shown);
    if (QTest::currentDataTag() != QByteArray("501 characters")) return;
    // The update question with the text as the release's message.
    FakeService fake(FakeService::probeThen(
        FakeAnswer::rows("version\tlink\tmessage\n2.3\thttps://d.example/\t" + text.toUtf8() + "\n")));
    SettingsFolder folder(onlineSection(fake.port(), "tallymere", "u", "p", 2000));
    Recorder rec;
    OnlineService online(folder.path(), rec.prompts());
    online.jcgxpro();
    waitForCommand(online);
    QCOMPARE(rec.confirmations, QStringList{"有最新版本2.3，(" + shown + ")，是否下载？"});
}

// A probe only ever sets the flag: one that cleared it when it started could
// hide an answer that arrived before it and report no connection for a
// service that answered.
void OnlineClientTest::laterProbeKeepsEarlierSuccess() {
    {
        const ReachableFlag reachable = std::make_shared<std::atomic<bool>>(true);
        Tchecknet failingProbe(ConnectionSettings{}, reachable);  // no service: fails at once
        failingProbe.start();
        QVERIFY(failingProbe.wait(5000));
        QVERIFY(reachable->load());
    }
    // The first probe's answer arrives after the second probe has started
    // (at 700 ms), and the later probes fail: the answer counts.
    FakeService fake([](const QByteArray&, int index) {
        if (index == 0) return FakeAnswer::rows("softname\nTallymereV2.1\n", 800);
        return FakeAnswer{FakeAnswer::Reply, 500, "Code: 241, e.displayText() = DB::Exception: Memory limit", 0};
    });
    SettingsFolder folder(onlineSection(fake.port(), "tallymere", "u", "p"));
    Recorder rec;
    OnlineService online(folder.path(), rec.prompts());
    QElapsedTimer t;
    t.start();
    QVERIFY(reachable(online, loadConnectionSettings(folder.path())));
    const qint64 ms = t.elapsed();
    qInfo("answer at 800 ms: reachable after %lld ms", ms);
    QVERIFY2(ms >= 1200 && ms < 1650, qPrintable(QString::number(ms)));  // seen at the third check
}

void OnlineClientTest::exitAbandonsProbesAtOnce() {
    FakeService fake([](const QByteArray&, int) { return FakeAnswer::silent(); });
    SettingsFolder folder(onlineSection(fake.port(), "tallymere", "u", "p", 600000));
    Recorder rec;
    OnlineService online(folder.path(), rec.prompts());
    QVERIFY(online.CheckThreadFreed());  // no probe yet
    QVERIFY(!reachable(online, loadConnectionSettings(folder.path())));
    QVERIFY(!online.CheckThreadFreed());  // still waiting for the silent server

    QElapsedTimer t;
    t.start();
    online.abandonProbes();
    QVERIFY2(t.elapsed() < 50, "abandoning waited");
    // The probes stop and free themselves; asking afterwards stays safe.
    QTRY_VERIFY_WITH_TIMEOUT(online.CheckThreadFreed(), 2000);
    qInfo("probes ended %lld ms after being abandoned", t.elapsed());
    QVERIFY(online.CheckThreadFreed());
}

void OnlineClientTest::processEndsCleanlyWithProbesRunning() {
    QProcess helper;
    QElapsedTimer t;
    t.start();
    helper.start(QStringLiteral(TALLYMERE_EXIT_HELPER), {});
    QVERIFY(helper.waitForFinished(30000));
    const qint64 ms = t.elapsed();
    const QByteArray err = helper.readAllStandardError();
    qInfo("process with abandoned probes ended after %lld ms (1700 of them in the reachability test)", ms);
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY2(helper.exitCode() == 0, err.constData());
    QCOMPARE(helper.readAllStandardOutput(), QByteArray("abandoned\n"));
    QVERIFY2(!err.contains("QThread"), err.constData());
    QVERIFY2(ms < 1700 + 1500, qPrintable(QString::number(ms)));
}

QTEST_GUILESS_MAIN(OnlineClientTest)
#include "online_client_test.moc"
