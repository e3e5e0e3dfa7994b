#pragma once
// The remote SQL client: a query text posted to ClickHouse's HTTP interface,
// the answer read as TSVWithNames, rows read by column name as text.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "online/connection.hpp"

namespace tallymere::online {

// How a query failed, for the messages the commands show.
enum class QueryFailure {
    None,  // it succeeded
    Failed,  // no connection, a broken or malformed HTTP answer, an HTTP status other than 200 (an SQL error)
    NoAnswer,  // the time-out passed before the whole answer arrived
    Stopped,  // stopped from outside (QThread::quit, AsyncQuery::stop)
    Unreadable,  // status 200, but the body is not TSVWithNames
};

// The answer of one query. After a failure ok is false, failure says which
// kind it was and the rows are empty; error says why, for tests and
// diagnostics, and never holds the password.
struct QueryResult {
    bool ok = false;
    QueryFailure failure = QueryFailure::Failed;
    QStringList columns;
    QList<QStringList> rows;
    QString error;

    int rowCount() const { return static_cast<int>(rows.size()); }
    // The text of a column in a row; nothing when the answer has no such
    // column or row.
    std::optional<QString> value(int row, const QString& column) const;
};

// Reads a TSVWithNames answer into result: the first line holds the column
// names, every further line one row with as many fields; ClickHouse's escapes
// (\t \n \r \b \f \0 \' \\, a backslash before any other character, \N for
// NULL as empty text) are undone. An answer that does not end with a line
// break was cut off. Returns false, with result.error set, on a malformed
// answer.
bool parseTsvWithNames(const QByteArray& body, QueryResult& result);

// Runs one query in the calling thread: a connection of its own (TLS for
// https, with the system's certificate checks), released at the end, the
// query as UTF-8 in the body of an HTTP/1.1 POST, HTTP Basic
// authentication, no redirects followed, a body of at most 1 MiB and a
// header, chunk framing (chunk extensions included) and trailer of at most
// 64 KiB together, counted as they arrive, and settings.timeout_ms for the
// whole exchange; past either, the connection is dropped at once. An answer
// whose length is unclear (two different Content-Length values, or
// Content-Length together with chunked transfer coding) is refused, as RFC
// 9112 section 6.3 asks.
// The calling thread runs an event loop meanwhile; QThread::quit() on that
// thread stops the query at once (it then fails).
QueryResult executeQuery(const ConnectionSettings& settings, const QString& sql);

// Runs executeQuery on a thread of its own and blocks the calling thread
// (no events are processed there) until it ends. The query's own time-out
// bounds the wait.
QueryResult remoteQuery(const ConnectionSettings& settings, const QString& sql);

// Runs executeQuery on a thread of its own without blocking: `done` gets the
// result on the starting thread's event loop. stop(), or destroying the
// object, ends the query at once and `done` is then never called; neither
// waits for the thread, which frees itself when it has ended.
class AsyncQuery {
public:
    AsyncQuery(const ConnectionSettings& settings, const QString& sql, std::function<void(const QueryResult&)> done);
    ~AsyncQuery();
    AsyncQuery(const AsyncQuery&) = delete;
    AsyncQuery& operator=(const AsyncQuery&) = delete;

    void stop();

private:
    std::unique_ptr<QObject> receiver_;  // gone once stopped: no result is delivered after that
    QPointer<QThread> thread_;
};

}  // namespace tallymere::online
