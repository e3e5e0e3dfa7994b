#pragma once
// The remote SQL client: a query text posted to ClickHouse's HTTP interface,
// the answer read as TSVWithNames, rows read by column name as text.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "online/connection.hpp"

namespace tallymere::online {

// The answer of one query. After a failure (no connection, time-out, an
// HTTP status other than 200, a broken or malformed answer, an SQL error)
// ok is false and the rows are empty; error says why, for tests and
// diagnostics, and never holds the password.
struct QueryResult {
    bool ok = false;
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
// authentication, no redirects followed, an answer of at most 1 MiB (its
// header at most 64 KiB) counted as it arrives, and settings.timeout_ms for
// the whole exchange; past either, the connection is dropped at once.
// The calling thread runs an event loop meanwhile; QThread::quit() on that
// thread stops the query at once (it then fails).
QueryResult executeQuery(const ConnectionSettings& settings, const QString& sql);

// Runs executeQuery on a thread of its own and blocks the calling thread
// (no events are processed there) until it ends. The query's own time-out
// bounds the wait.
QueryResult remoteQuery(const ConnectionSettings& settings, const QString& sql);

}  // namespace tallymere::online
