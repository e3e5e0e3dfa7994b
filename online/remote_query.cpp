#include "online/remote_query.hpp"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace tallymere::online {

namespace {

constexpr qint64 kMaxAnswerBytes = 1 << 20;
// The status line and header, every chunk size line with its extensions,
// the line end after each chunk and the trailer, together.
constexpr qint64 kMaxFramingBytes = 64 << 10;
constexpr qsizetype kMaxChunkSizeLine = 1024;
constexpr qint64 kReadBufferBytes = 64 << 10;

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

// Reads one HTTP/1.1 answer as its bytes arrive: the status line and the
// header, then a body of at most kMaxAnswerBytes sent with Content-Length,
// chunked, or up to the close of the connection. Every line that is not body
// (the head, the chunk framing, the trailer) counts toward kMaxFramingBytes.
// Informational answers (1xx) before the real one are skipped. Anything
// beyond a cap, or malformed, ends the answer with an error at once.
class HttpAnswer {
public:
    void feed(const QByteArray& bytes) {
        pending_ += bytes;
        while (!ended() && step()) {}
    }
    // The server closed the connection: an answer without a length ends here.
    void closed() {
        if (ended()) return;
        if (stage_ == Stage::Body && length_ < 0 && !chunked_)
            stage_ = Stage::Done;
        else
            fail("the answer was cut off");
    }
    void fail(const QString& why) {
        if (ended()) return;
        error_ = why;
        stage_ = Stage::Failed;
    }
    bool ended() const { return stage_ == Stage::Done || stage_ == Stage::Failed; }
    bool complete() const { return stage_ == Stage::Done; }
    const QString& error() const { return error_; }
    int status() const { return status_; }
    const QByteArray& body() const { return body_; }

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done, Failed };

    // One line of the head, of the chunk framing or of the trailer, without
    // its CR LF, of at most `most` bytes before its LF and within what is
    // left of kMaxFramingBytes; false while it has not fully arrived.
    bool line(QByteArray& out, qsizetype most) {
        const qsizetype left = kMaxFramingBytes - framingBytes_ - 1;  // 1: the LF
        const qsizetype end = pending_.indexOf('\n');
        const qsizetype length = end < 0 ? pending_.size() : end;
        if (length > std::min(most, left)) {
            fail(length > most ? "an answer line is too long" : "the answer's header and framing are too large");
            return false;
        }
        if (end < 0) return false;
        out = pending_.left(end);
        if (out.endsWith('\r')) out.chop(1);
        pending_.remove(0, end + 1);
        framingBytes_ += end + 1;
        return true;
    }

    // A Content-Length value: digits, or a list of equal ones (RFC 9112
    // section 6.3); a second header with another value makes the length
    // unclear.
    void contentLength(const QByteArray& value) {
        for (const QByteArray& item : value.split(',')) {
            const QByteArray digits = item.trimmed();
            bool ok = !digits.isEmpty() &&
                      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            const qint64 n = ok ? digits.toLongLong(&ok) : -1;
            if (!ok) {
                fail("a bad Content-Length");
            } else if (length_ >= 0 && n != length_) {
                fail("two different Content-Length values");
            } else {
                length_ = n;
            }
            if (ended()) return;
        }
    }

    // Moves up to `most` of the bytes received into the body; returns how many.
    qint64 takeBody(qint64 most) {
        const qsizetype n = std::min<qint64>(pending_.size(), most);
        body_ += QByteArrayView(pending_).first(n);
        pending_.remove(0, n);
        if (body_.size() > kMaxAnswerBytes) fail("the answer is too large");
        return n;
    }

    // Takes what it can from pending_; false when it needs more bytes.
    bool step() {
        QByteArray text;
        switch (stage_) {
            case Stage::Head: {
                if (!line(text, kMaxFramingBytes)) return false;
                if (status_ == 0) {
                    // "HTTP/1.1 200 OK"
                    const QList<QByteArray> parts = text.split(' ');
                    bool ok = false;
                    status_ = parts.value(1).toInt(&ok);
                    if (!text.startsWith("HTTP/1.") || !ok || status_ < 100) fail("not an HTTP answer");
                    return true;
                }
                if (!text.isEmpty()) {
                    const qsizetype colon = text.indexOf(':');
                    const QByteArray name = text.left(colon).trimmed().toLower();
                    const QByteArray value = text.mid(colon + 1).trimmed();
                    if (name == "content-length") {
                        contentLength(value);
                    } else if (name == "transfer-encoding") {
                        chunked_ = value.toLower().contains("chunked");
                    }
                    return true;
                }
                if (status_ < 200) {  // 100 Continue and the like: the real answer follows
                    status_ = 0;
                    length_ = -1;
                    chunked_ = false;
                    return true;
                }
                if (chunked_ && length_ >= 0) {
                    fail("both Content-Length and chunked");
                } else if (chunked_) {
                    stage_ = Stage::ChunkSize;
                } else if (length_ > kMaxAnswerBytes) {
                    fail("the answer is too large");
                } else {
                    stage_ = length_ == 0 ? Stage::Done : Stage::Body;
                }
                return true;
            }
            case Stage::Body: {
                if (pending_.isEmpty()) return false;
                takeBody(length_ < 0 ? pending_.size() : length_ - body_.size());
                if (!ended() && length_ >= 0 && body_.size() == length_) stage_ = Stage::Done;
                return true;
            }
            case Stage::ChunkSize: {
                if (!line(text, kMaxChunkSizeLine)) return false;
                bool ok = false;
                const qsizetype semicolon = text.indexOf(';');  // chunk extensions are read past
                chunkLeft_ = (semicolon < 0 ? text : text.left(semicolon)).trimmed().toLongLong(&ok, 16);
                if (!ok || chunkLeft_ < 0) {
                    fail("a bad chunk size");
                } else if (chunkLeft_ > kMaxAnswerBytes - body_.size()) {
                    fail("the answer is too large");
                } else {
                    stage_ = chunkLeft_ == 0 ? Stage::Trailer : Stage::ChunkData;
                }
                return true;
            }
            case Stage::ChunkData: {
                if (pending_.isEmpty()) return false;
                chunkLeft_ -= takeBody(chunkLeft_);
                if (!ended() && chunkLeft_ == 0) stage_ = Stage::ChunkEnd;
                return true;
            }
            case Stage::ChunkEnd:
                if (!line(text, 2)) return false;
                if (!text.isEmpty()) {
                    fail("a chunk without its line end");
                } else {
                    stage_ = Stage::ChunkSize;
                }
                return true;
            case Stage::Trailer:
                if (!line(text, kMaxFramingBytes)) return false;
                if (text.isEmpty()) stage_ = Stage::Done;
                return true;
            case Stage::Done:
            case Stage::Failed: return false;
        }
        return false;
    }

    Stage stage_ = Stage::Head;
    QByteArray pending_;  // received and not yet taken
    qsizetype framingBytes_ = 0;  // of the lines taken so far
    int status_ = 0;
    qint64 length_ = -1;  // Content-Length, -1 without one
    bool chunked_ = false;
    qint64 chunkLeft_ = 0;
    QByteArray body_;
    QString error_;
};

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

    // The exchange runs on a socket in this thread, so that nothing reads on
    // once the query has given up: the socket buffers at most
    // kReadBufferBytes, every byte is counted as it is taken, and the
    // connection is dropped the moment the answer passes its caps or the
    // time-out passes, whatever the server still sends.
    const bool tls = url.scheme() == "https";
    const std::unique_ptr<QTcpSocket> socket(tls ? new QSslSocket : new QTcpSocket);
    socket->setReadBufferSize(kReadBufferBytes);
    const QByteArray body = sql.toUtf8();
    const QByteArray request =
        "POST " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
        " HTTP/1.1\r\nHost: " + url.authority(QUrl::FullyEncoded).toUtf8() + "\r\nAuthorization: Basic " +
        (settings.user + ':' + settings.password).toUtf8().toBase64() +
        "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    HttpAnswer answer;
    const auto take = [&] {
        while (!answer.ended() && socket->bytesAvailable() > 0) answer.feed(socket->read(kReadBufferBytes));
        if (answer.ended()) loop.quit();
    };
    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, take);
    QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, [&] {
        take();
        answer.closed();
        loop.quit();
    });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return;  // the end of an answer that runs to the close
        answer.fail(socket->errorString());
        loop.quit();
    });
    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(socket.get());
        QObject::connect(ssl, &QSslSocket::encrypted, &loop, [&] { socket->write(request); });
        ssl->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
    } else {
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, [&] { socket->write(request); });
        socket->connectToHost(url.host(), static_cast<quint16>(url.port()));
    }
    timer.start(settings.timeout_ms);
    loop.exec();
    // The loop ended by the time-out, by the end of the answer, or because
    // the thread was told to quit (the timer then still runs).
    const bool timedOut = !timer.isActive();
    // Dropping the connection must not count as the server closing it.
    QObject::disconnect(socket.get(), nullptr, &loop, nullptr);
    socket->abort();

    if (!answer.complete()) {
        if (!answer.error().isEmpty()) {
            result.error = answer.error();
        } else if (timedOut) {
            result.failure = QueryFailure::NoAnswer;
            result.error = QString("no answer within %1 ms").arg(settings.timeout_ms);
        } else {
            result.failure = QueryFailure::Stopped;
            result.error = "stopped";
        }
        return result;
    }
    if (answer.status() != 200) {
        result.error =
            QString("HTTP %1: %2").arg(answer.status()).arg(QString::fromUtf8(answer.body().left(300)).trimmed());
        return result;
    }
    result.ok = parseTsvWithNames(answer.body(), result);
    result.failure = result.ok ? QueryFailure::None : QueryFailure::Unreadable;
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

AsyncQuery::AsyncQuery(const ConnectionSettings& settings, const QString& sql,
                       std::function<void(const QueryResult&)> done)
    : receiver_(std::make_unique<QObject>()) {
    auto result = std::make_shared<QueryResult>();
    auto* thread = new QueryThread(settings, sql, result);
    thread_ = thread;
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, receiver_.get(), [result, done = std::move(done)] { done(*result); });
    thread->start();
}

AsyncQuery::~AsyncQuery() { stop(); }

void AsyncQuery::stop() {
    receiver_.reset();
    // quit() ends the event loop the query waits in; its request is aborted.
    if (thread_ && !thread_->isFinished()) thread_->quit();
}

}  // namespace tallymere::online
