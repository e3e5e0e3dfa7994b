#include "online/remote_query.hpp"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <memory>

namespace tallymere::online {

namespace {

constexpr qint64 kMaxAnswerBytes = 1 << 20;

// One field of a TabSeparated line with its escapes undone.
QString unescapeField(QByteArrayView raw) {
    if (raw == "\\N") return {};
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const char e = raw[++i];
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            default: out += e; break;  // \\, \', and any other escaped character
        }
    }
    return QString::fromUtf8(out);
}

QStringList splitFields(QByteArrayView line) {
    QStringList fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype tab = line.indexOf('\t', start);
        fields << unescapeField(line.sliced(start, (tab < 0 ? line.size() : tab) - start));
        if (tab < 0) return fields;
        start = tab + 1;
    }
}

// Runs one query on its own thread; the result is handed over through a
// shared value so that a thread left behind never writes into freed memory.
class QueryThread : public QThread {
public:
    QueryThread(ConnectionSettings settings, QString sql, std::shared_ptr<QueryResult> result)
        : settings_(std::move(settings)), sql_(std::move(sql)), result_(std::move(result)) {}

protected:
    void run() override { *result_ = executeQuery(settings_, sql_); }

private:
    const ConnectionSettings settings_;
    const QString sql_;
    const std::shared_ptr<QueryResult> result_;
};

}  // namespace

std::optional<QString> QueryResult::value(int row, const QString& column) const {
    const qsizetype c = columns.indexOf(column);
    if (c < 0 || row < 0 || row >= rowCount()) return std::nullopt;
    return rows[row][c];
}

bool parseTsvWithNames(const QByteArray& body, QueryResult& result) {
    result.columns.clear();
    result.rows.clear();
    if (!body.endsWith('\n')) {
        result.error = "the answer was cut off";
        return false;
    }
    // A raw line break always ends a row: one inside a value is escaped.
    const QByteArrayView text(body.constData(), body.size() - 1);
    qsizetype start = 0;
    bool header = true;
    for (;;) {
        const qsizetype end = text.indexOf('\n', start);
        const QByteArrayView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        QStringList fields = splitFields(line);
        if (header) {
            result.columns = std::move(fields);
            header = false;
        } else if (fields.size() != result.columns.size()) {
            result.error = QString("row %1 has %2 fields for %3 columns")
                               .arg(result.rows.size() + 1)
                               .arg(fields.size())
                               .arg(result.columns.size());
            result.rows.clear();
            return false;
        } else {
            result.rows << std::move(fields);
        }
        if (end < 0) break;
        start = end + 1;
    }
    return true;
}

QueryResult executeQuery(const ConnectionSettings& settings, const QString& sql) {
    QueryResult result;
    const QUrl url = settings.queryUrl();
    if (!url.isValid()) {
        result.error = "no usable service in the connection settings";
        return result;
    }

    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=UTF-8");
    request.setRawHeader("Authorization",
                         "Basic " + (settings.user + ':' + settings.password).toUtf8().toBase64());

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const std::unique_ptr<QNetworkReply> reply(manager.post(request, sql.toUtf8()));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > kMaxAnswerBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    timer.start(settings.timeout_ms);
    if (!reply->isFinished()) loop.exec();

    if (!reply->isFinished() || tooLarge) {
        const bool timedOut = !timer.isActive();
        reply->abort();
        result.error = tooLarge ? "the answer is too large"
                       : timedOut ? QString("no answer within %1 ms").arg(settings.timeout_ms)
                                  : "stopped";
        return result;
    }
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        result.error = QString("HTTP %1: %2 %3")
                           .arg(status)
                           .arg(reply->errorString(), QString::fromUtf8(body.left(300)).trimmed());
        return result;
    }
    result.ok = parseTsvWithNames(body, result);
    return result;
}

QueryResult remoteQuery(const ConnectionSettings& settings, const QString& sql) {
    auto result = std::make_shared<QueryResult>();
    auto* thread = new QueryThread(settings, sql, result);
    thread->start();
    // The query's own timer ends it; the extra second only guards against a
    // thread that does not stop. Such a thread is told to stop and left to
    // free itself when it ends; the result it may still write is shared.
    if (!thread->wait(QDeadlineTimer(settings.timeout_ms + 1000))) {
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        if (thread->isFinished()) {
            delete thread;  // it ended just now, before the connection above
        } else {
            thread->quit();
        }
        QueryResult failed;
        failed.error = "the query did not end";
        return failed;
    }
    delete thread;
    return *result;
}

}  // namespace tallymere::online
