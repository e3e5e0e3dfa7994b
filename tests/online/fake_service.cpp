/*
 * Answers HTTP requests on a thread of its own with whatever a handler decides, from plain rows to
 * answers without end. The constructor returns once run has a port, and the destructor ends the
 * event loop and waits for the thread. Each connection collects bytes until a whole request is
 * there, records it, asks the handler and then writes, floods or stays silent. The handler runs on
 * the server's thread, while the recorded requests are shared with the test's thread under mutex_.
 */
#include "fake_service.hpp"

#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>
#include <QTimer>

#include "online/online_service.hpp"

FakeService::FakeService(Handler handler) : handler_(std::move(handler)) {
    start();
    // run sets port_ before it releases the semaphore, so port() needs no lock after construction.
    listening_.acquire();
}

FakeService::~FakeService() {
    quit();
    // run uses the handler, the mutex and the list, so the thread must end before these members
    // are destroyed.
    wait();
}

QList<FakeRequest> FakeService::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

FakeService::Handler FakeService::probeThen(FakeAnswer other) {
    return [other](const QByteArray& query, int) {
        if (query == tallymere::online::kProbeQuery.toUtf8()) return FakeAnswer::rows("softname\nTallymereV2.1\n");
        return other;
    };
}

// Sends an answer that never ends, keeping at most a megabyte unsent so that
// the server's own memory stays small, until the client goes away or the
// caps are reached.
void FakeService::flood(QTcpSocket* socket, int kind) {
    if (kind == FakeAnswer::Trickle) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/tab-separated-values\r\nContent-Length: 1000\r\n\r\n");
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        // Ticks 1 to 15 send a byte each and the 16th aborts, so the client gets at most 15 of the
        // 1000 bytes announced.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent] {
            if (++*sent > FakeAnswer::kFloodSeconds) {
                timer->stop();
                socket->abort();
                return;
            }
            socket->write("x");
        });
        timer->start(1000);
        return;
    }
    // A chunked piece announces 0x10000 bytes and holds 65535 letters and a line break; a header
    // piece has no line break, so its line never ends.
    const bool chunked = kind == FakeAnswer::ChunkedFlood;
    socket->write(chunked ? "HTTP/1.1 200 OK\r\nContent-Type: text/tab-separated-values\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n"
                          : "HTTP/1.1 200 OK\r\nX-Flood: ");
    // 64 KiB of row text, as one chunk or as more of the header line.
    const QByteArray piece = chunked ? "10000\r\n" + QByteArray(0x10000 - 1, 'a') + "\n\r\n" : QByteArray(0x10000, 'a');
    // Shared pointers, because the connection keeps its own copy of the lambda and both copies
    // must count against the same caps.
    auto sent = std::make_shared<qint64>(0);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const auto more = [socket, piece, sent, started] {
        // Pauses at 1 MiB unsent; bytesWritten resumes it as the client reads.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (1 << 20)) {
            if (*sent >= FakeAnswer::kFloodBytes || started->elapsed() > FakeAnswer::kFloodSeconds * 1000) {
                socket->abort();
                return;
            }
            socket->write(piece);
            *sent += piece.size();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

void FakeService::run() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    port_ = server.serverPort();
    listening_.release();

    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // A request may arrive in several reads, so nothing is parsed until the blank line
                // after the header is there.
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0) return;
                const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
                FakeRequest request;
                request.requestLine = lines.value(0).trimmed();
                qsizetype length = 0;
                for (const QByteArray& line : lines) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon < 0) continue;
                    const QByteArray name = line.left(colon).trimmed().toLower();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    if (name == "content-length") length = value.toLongLong();
                    if (name == "authorization") request.authorization = value;
                }
                // The 4 is the blank line's "\r\n\r\n": a 100-byte head with Content-Length 20
                // needs 124 bytes before the request counts as whole.
                if (buffer->size() < headEnd + 4 + length) return;
                request.body = buffer->mid(headEnd + 4, length);
                buffer->clear();

                int index = 0;
                {
                    // The size before the append is the index, so the first request gets 0. The
                    // lock ends before the handler runs, so a handler may call requests() without
                    // a deadlock.
                    QMutexLocker lock(&mutex_);
                    index = static_cast<int>(requests_.size());
                    requests_ << request;
                }
                const FakeAnswer answer = handler_(request.body, index);
                if (answer.kind == FakeAnswer::Silent) return;
                if (answer.kind == FakeAnswer::ChunkedFlood || answer.kind == FakeAnswer::HeaderFlood ||
                    answer.kind == FakeAnswer::Trickle) {
                    flood(socket, answer.kind);
                    return;
                }
                // A timer instead of a sleep keeps the other connections served during the delay.
                QTimer::singleShot(answer.delayMs, socket, [socket, answer] {
                    if (answer.kind == FakeAnswer::Raw) {
                        socket->write(answer.body);
                    } else if (answer.kind == FakeAnswer::CutOff) {
                        // Announces 100 bytes too many: a 38-byte body goes out with a length of
                        // 138, and the close then cuts it short.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/tab-separated-values\r\nContent-Length: " +
                                      QByteArray::number(answer.body.size() + 100) + "\r\n\r\n" + answer.body);
                    } else {
                        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                                      " X\r\nContent-Type: text/tab-separated-values\r\nContent-Length: " +
                                      QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                      answer.body);
                    }
                    // Closes only after the pending bytes are written, where abort would drop
                    // them.
                    socket->disconnectFromHost();
                });
            });
        }
    });
    // Serves until quit; the server and its sockets are then destroyed on this thread, where they
    // were made.
    exec();
}
