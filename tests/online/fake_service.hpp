#pragma once
// A small HTTP server for the failures a real ClickHouse does not show on
// demand: an answer cut off mid-way, a server that accepts and never
// answers, a slow first answer, answers written byte for byte, and hostile
// answers that never end (an endless chunked body, an endless header line,
// a trickle). It runs on a thread of its own, so that it
// answers while the test's thread sleeps in the reachability test.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <functional>

class QTcpSocket;

struct FakeRequest {
    QByteArray requestLine;  // "POST /?database=... HTTP/1.1"
    QByteArray authorization;
    QByteArray body;  // the query text
};

// What the server does with one request.
struct FakeAnswer {
    enum Kind {
        Reply,  // the status and body, then the connection is closed
        CutOff,  // a 200 that announces more bytes than it sends, then closes
        Silent,  // nothing at all; the connection stays open
        Raw,  // the body's bytes as they stand (a whole HTTP answer), then the connection is closed
        // Misbehaving without end, each capped at kFloodBytes and
        // kFloodSeconds so that a test cannot flood the machine:
        ChunkedFlood,  // a 200 with a chunked body that never ends
        HeaderFlood,  // a status line, then one header line that never ends
        Trickle,  // a 200 announcing 1000 bytes, then one byte a second
    };
    static constexpr qint64 kFloodBytes = qint64{400} << 20;
    static constexpr int kFloodSeconds = 15;
    Kind kind = Reply;
    int status = 200;
    QByteArray body;
    int delayMs = 0;  // before a Reply or CutOff

    static FakeAnswer rows(const QByteArray& tsv, int delayMs = 0) { return {Reply, 200, tsv, delayMs}; }
    static FakeAnswer silent() { return {Silent, 0, {}, 0}; }
    static FakeAnswer endless(Kind kind) { return {kind, 200, {}, 0}; }
    static FakeAnswer raw(const QByteArray& bytes) { return {Raw, 0, bytes, 0}; }
};

class FakeService : public QThread {
public:
    // Decides the answer to the index-th request (from 0) with this query.
    using Handler = std::function<FakeAnswer(const QByteArray& query, int index)>;

    explicit FakeService(Handler handler);
    ~FakeService() override;

    quint16 port() const { return port_; }
    QList<FakeRequest> requests() const;

    // A handler that answers the reachability probe with the product row and
    // every other query as given.
    static Handler probeThen(FakeAnswer other);

protected:
    void run() override;

private:
    static void flood(QTcpSocket* socket, int kind);

private:
    Handler handler_;
    quint16 port_ = 0;
    QSemaphore listening_;
    mutable QMutex mutex_;
    QList<FakeRequest> requests_;
};
