// The update check and the online help against the real service: the
// ClickHouse server of online/service, started once for this program on a
// free loopback port in a temporary folder, with the sample rows in
// database "tallymere" and the test databases of tests/online/data.

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include "clickhouse_service.hpp"
#include "online/remote_query.hpp"
#include "online_test_support.hpp"

using namespace tallymere::online;

namespace {

// Expected by the t_hostile rows of both data tables: the update link and the help address must be
// refused with the same text.
const QString kNotWebAddress = "不是http或https网址，未打开。";

// A port on which nothing listens.
quint16 closedPort() {
    // Port 0 lets the system choose a free port. The server is a local, so it stops listening when
    // the function returns, and a later connection to the returned number finds no listener.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

}  // namespace

// The tests share one running service, and each database stands for one situation a user can meet.
// A test writes a settings folder that points at its database, gives OnlineService the prompts of
// a Recorder, runs a command and compares what was recorded. Qt Test runs initTestCase first, and
// each _data function before the test of the same name.
class OnlineServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void reachableOnFirstProbe();
    void updateCheck_data();
    void updateCheck();
    void onlineHelp_data();
    void onlineHelp();
    void cannotConnect_data();
    void cannotConnect();
    void accountIsReadOnly();
    void accountReadsItsOwnDatabaseOnly();

private:
    // Only the database differs between callers; port and account come from the running service,
    // so call this after initTestCase has started it.
    QString online(const QString& database) const {
        return onlineSection(service_.httpPort(), database, service_.user(), service_.password());
    }

    ClickHouseService service_;
};

void OnlineServiceTest::initTestCase() {
    const std::pair<QString, QString> data[] = {{"t_latest", "latest.sql"},
                                                {"t_escapes", "escapes.sql"},
                                                {"t_hostile", "hostile.sql"},
                                                {"t_nohelp", "nohelp.sql"}};
    // The account's readable databases are fixed at start, before any of them is loaded. t_other
    // is left out of this list on purpose, because accountReadsItsOwnDatabaseOnly relies on it
    // being refused.
    QStringList readable;
    for (const auto& [database, file] : data) readable << database;
    QVERIFY2(service_.start(readable), qPrintable("the local ClickHouse service did not start: " + service_.error()));
    for (const auto& [database, file] : data) QVERIFY2(service_.load(database, file), qPrintable(service_.error()));
    // Another database on the same server, which the account must not read.
    QVERIFY2(service_.load("t_other", "latest.sql"), qPrintable(service_.error()));
}

void OnlineServiceTest::cleanupTestCase() { service_.stop(); }

void OnlineServiceTest::reachableOnFirstProbe() {
    SettingsFolder folder(online("tallymere"));
    Recorder rec;
    OnlineService svc(folder.path(), rec.prompts());
    QElapsedTimer t;
    t.start();
    QVERIFY(reachable(svc, loadConnectionSettings(folder.path())));
    const qint64 ms = t.elapsed();
    qInfo("service reached: reachability test returned after %lld ms", ms);
    // Both bounds count: an answer after 250 ms passes, one after 150 ms or 600 ms fails.
    QVERIFY2(ms >= 200 && ms < 600, qPrintable(QString::number(ms)));
    // The one probe has ended and frees itself; asking stays safe after that.
    QTRY_VERIFY(svc.CheckThreadFreed());
    // deleteLater only posts an event, which may still be waiting here. Delivering the deferred
    // deletes now ensures that the second check runs after the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(svc.CheckThreadFreed());
}

// Each row names a database, the user's answer to the download question, and everything the user
// should then see. Where no confirmation is expected, the answer has no effect.
void OnlineServiceTest::updateCheck_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("confirmation");  // empty: none asked
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("opened");  // empty: no browser started

    const QString offer23 = "有最新版本2.3，(批量计算更快)，是否下载？";
    QTest::newRow("two newer versions, Yes: the first row, the newest, is opened")
        << "tallymere" << true << offer23 << QStringList{} << "https://tallymere.example/download/2.3/";
    QTest::newRow("two newer versions, No: no browser") << "tallymere" << false << offer23 << QStringList{} << "";
    QTest::newRow("running the newest version: no row")
        << "t_latest" << true << "" << QStringList{"已是最新版本"} << "";
    QTest::newRow("escaped texts arrive as stored")
        << "t_escapes" << true << "有最新版本3.0 正式版，(第1行\t制表符\n第2行 C:\\temp\\ '引号')，是否下载？"
        << QStringList{} << "https://tallymere.example/download/?v=3.0&os=win";
    // The question is still asked and answered Yes; the link is refused only afterwards, so the
    // row expects a confirmation and a message but no opened address.
    QTest::newRow("a program path as link: refused")
        << "t_hostile" << true << "有最新版本2.2，(更新)，是否下载？" << QStringList{kNotWebAddress} << "";
}

void OnlineServiceTest::updateCheck() {
    QFETCH(QString, database);
    QFETCH(bool, answer);
    QFETCH(QString, confirmation);
    QFETCH(QStringList, messages);
    QFETCH(QString, opened);
    SettingsFolder folder(online(database));
    Recorder rec;
    rec.answer = answer;
    OnlineService svc(folder.path(), rec.prompts());
    QElapsedTimer t;
    t.start();
    svc.jcgxpro();
    // The recorder is complete only once the command has ended, so this wait must come before the
    // comparisons.
    waitForCommand(svc);
    qInfo("update check answered after %lld ms", t.elapsed());
    // An empty column becomes an empty list, not a list with one empty string, so a row that
    // expects no question also fails if a blank one is asked.
    QCOMPARE(rec.confirmations, confirmation.isEmpty() ? QStringList{} : QStringList{confirmation});
    QCOMPARE(rec.confirmTitles, confirmation.isEmpty() ? QStringList{} : QStringList{"检查更新"});
    QCOMPARE(rec.messages, messages);
    QCOMPARE(rec.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
}

void OnlineServiceTest::onlineHelp_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("opened");

    QTest::newRow("help found and opened") << "tallymere" << QStringList{} << "https://tallymere.example/help/";
    QTest::newRow("address with a query string")
        << "t_escapes" << QStringList{} << "https://tallymere.example/help/?lang=zh&page=1";
    QTest::newRow("no help address") << "t_nohelp" << QStringList{"没有找到帮助文件"} << "";
    QTest::newRow("file: address refused") << "t_hostile" << QStringList{kNotWebAddress} << "";
}

void OnlineServiceTest::onlineHelp() {
    QFETCH(QString, database);
    QFETCH(QStringList, messages);
    QFETCH(QString, opened);
    SettingsFolder folder(online(database));
    Recorder rec;
    OnlineService svc(folder.path(), rec.prompts());
    svc.bzhExecute();
    waitForCommand(svc);
    QCOMPARE(rec.messages, messages);
    QCOMPARE(rec.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
    // Help opens its address without asking first, whatever the outcome.
    QVERIFY(rec.confirmations.isEmpty());
}

void OnlineServiceTest::cannotConnect_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("message");

    // Both "service down" rows use this port. Their account is made up, since no server is there
    // to check it.
    const quint16 down = closedPort();
    QTest::newRow("service down, update check")
        << onlineSection(down, "tallymere", "u", "p") << true << "不能连接服务器2";
    QTest::newRow("service down, help") << onlineSection(down, "tallymere", "u", "p") << false << "不能连接服务器";
    // The server is running here, yet a rejected login must give the same message as a server that
    // is down.
    QTest::newRow("wrong password") << onlineSection(service_.httpPort(), "tallymere", service_.user(), "wrong") << true
                                    << "不能连接服务器2";
    QTest::newRow("no Online section: unconfigured") << QString() << false << "不能连接服务器";
}

void OnlineServiceTest::cannotConnect() {
    QFETCH(QString, section);
    QFETCH(bool, update);
    QFETCH(QString, message);
    SettingsFolder folder(section);
    Recorder rec;
    OnlineService svc(folder.path(), rec.prompts());
    QElapsedTimer t;
    t.start();
    update ? svc.jcgxpro() : svc.bzhExecute();
    waitForCommand(svc);
    const qint64 ms = t.elapsed();
    qInfo("%s after %lld ms", qPrintable(message), ms);
    QCOMPARE(rec.messages, QStringList{message});
    QVERIFY(rec.opened.isEmpty());
    // The window holds for all rows: even a missing section, with nothing to connect to, is
    // reported after about two seconds and not at once.
    QVERIFY2(ms >= 1700 && ms < 2300, qPrintable(QString::number(ms)));
}

// The program's account can read and nothing more, whatever a query asks.
void OnlineServiceTest::accountIsReadOnly() {
    SettingsFolder folder(online("tallymere"));
    const ConnectionSettings s = loadConnectionSettings(folder.path());
    // The last statement is a plain read that tries to lift the read-only setting from within the
    // query; it must fail like the writes.
    for (const QString& sql : {QString("insert into softinfo values ('13800', 'x', 'file:///x')"),
                               QString("alter table upgrade delete where 1"), QString("drop table upgrade"),
                               QString("create table t (a Int8) engine = TinyLog"),
                               QString("select help from softinfo settings readonly = 0")}) {
        const QueryResult r = remoteQuery(s, sql);
        QVERIFY2(!r.ok, qPrintable(sql));
    }
    // A successful read with the same settings shows that the refusals above did not come from a
    // broken connection. The two rows newer than 2.1 also show that the delete and the drop
    // changed nothing.
    const QueryResult rows = remoteQuery(s, "select version from upgrade where (soid=13800) and (verid>2.1)");
    QVERIFY2(rows.ok, qPrintable(rows.error));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(remoteQuery(s, kHelpQuery).value(0, "help"), std::optional<QString>("https://tallymere.example/help/"));
}

// The shared password gives no more than the program's reads: another
// database on the server is refused, and the system tables do not show it.
void OnlineServiceTest::accountReadsItsOwnDatabaseOnly() {
    SettingsFolder folder(online("tallymere"));
    const ConnectionSettings s = loadConnectionSettings(folder.path());
    // Three routes to the same table: a qualified name, a changed default database and the merge
    // table function.
    for (const QString& sql : {QString("select version from t_other.upgrade"),
                               QString("select version from upgrade settings database = 't_other'"),
                               QString("select * from merge('t_other', '.*')")}) {
        const QueryResult r = remoteQuery(s, sql);
        // A query may fail or succeed with no rows; what counts is that no row of t_other comes
        // back.
        QVERIFY2(!r.ok || r.rowCount() == 0, qPrintable(sql));
    }
    // What the system tables show: the account's own database, nothing of the other.
    const QueryResult tables = remoteQuery(s,
                                           "select database, name from system.tables where startsWith(database, 't_') "
                                           "or database = 'tallymere' order by database, name");
    QVERIFY2(tables.ok, qPrintable(tables.error));
    QStringList seen;
    for (const QStringList& row : tables.rows) seen << row.value(0);
    // Checked first, so that an empty list cannot pass as proof that t_other is hidden. t_latest
    // and t_other are loaded from the same file, so their content cannot explain a difference.
    QVERIFY2(seen.contains("tallymere") && seen.contains("t_latest"), qPrintable(seen.join(',')));
    QVERIFY2(!seen.contains("t_other"), qPrintable(seen.join(',')));
    for (const QString& sql : {QString("select name from system.databases where name = 't_other'"),
                               QString("select name from system.columns where database = 't_other'")}) {
        const QueryResult r = remoteQuery(s, sql);
        QVERIFY2(!r.ok || r.rowCount() == 0, qPrintable(sql + ": " + QString::number(r.rowCount()) + " rows"));
    }
}

// A QCoreApplication is enough, because prompts and opened addresses go to the Recorder and no
// window or browser is needed.
QTEST_GUILESS_MAIN(OnlineServiceTest)
#include "online_service_test.moc"
