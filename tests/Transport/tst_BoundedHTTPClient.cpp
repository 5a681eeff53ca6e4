#include "MarrowickKit/Transport/BoundedHTTPClient.h"
#include "MarrowickKit/Transport/HTTPConnectionPool.h"
#include "MarrowickKit/Async/Cancellation.h"
#include "MarrowickKit/Model/ProviderError.h"
#include "MarrowickKit/Transport/RequestURL.h"

#include "support/Compression.h"
#include "support/LocalHTTPServer.h"
#include "support/LocalTCPServer.h"
#include "support/ScriptedHosts.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <cctype>

#include <sys/socket.h>

using namespace marrowick;
using namespace marrowick::test;

namespace {

HTTPRequest get(const QUrl &url)
{
    HTTPRequest request;
    request.url = url;
    return request;
}

// Headers at once, then one byte of a long body every `interval` milliseconds, forever.
void trickle(QTcpSocket *socket, int interval)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
    timer->start(interval);
}

// A self-signed certificate for the address 127.0.0.1 only (valid 2000-2100) and its key.
const char certificatePEM[] = R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABF4PsC4NYTWrPCO9
DxoXpzEY5XpBD+EIgbkZiI8+rdfSJ1/RxuBBDK8B/Ija/O1wPwPbukD0xhg07Woh
q+v5R8SjQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQUvr3TrAronzmO8jPEhUthNi/ghvIwCgYIKoZIzj0EAwIDRwAwRAIgSsCl
Zeb9Iik3H1dp3McbqEeY70RdmFpXMsIzX2PR7vYCIDkTf6idXGdzf4zbNgLwP3aO
Z0Pm7vhOn9NW0oFUVA02
-----END CERTIFICATE-----
)";
const char keyPEM[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgeKgNBTwbY7pmpROO
ZpraBQW0Z8D/ZNRd3aRGhjePsU6hRANCAAReD7AuDWE1qzwjvQ8aF6cxGOV6QQ/h
CIG5GYiPPq3X0idf0cbgQQyvAfyI2vztcD8D27pA9MYYNO1qIavr+UfE
-----END PRIVATE KEY-----
)";

QSslCertificate testCertificate()
{
    return QSslCertificate(QByteArray(certificatePEM));
}

QByteArray okHead(qsizetype length, const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length) + "\r\n" + extraHeaders + "\r\n";
}

// Keeps its connections open and answers the n-th request (counted from 1 over all
// connections) with the pieces `reply` gives, each written 5 ms after the one before (a check
// that wants only the head has it before the body); an empty piece, or none at all, closes
// the connection.
// Counts the connections it accepted and those the client closed, and keeps each request's
// head; speaks TLS when asked, and listens where it is told (127.0.0.1 and a free port unless).
class ReplyServer : public QObject {
public:
    using Reply = std::function<QList<QByteArray>(int request)>;

    explicit ReplyServer(Reply reply, bool tls = false, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                         quint16 port = 0)
        : m_reply(std::move(reply))
    {
        if (tls) {
            auto *server = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(testCertificate());
            configuration.setPrivateKey(QSslKey(QByteArray(keyPEM), QSsl::Ec));
            server->setSslConfiguration(configuration);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        m_listening = m_server->listen(address, port);
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                ++m_accepted;
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_closed; });
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }
    // One that answers every request with `body` after its head.
    explicit ReplyServer(QByteArray body, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                         quint16 port = 0)
        : ReplyServer([body](int) { return QList<QByteArray>{okHead(body.size()), body}; }, false, address, port)
    {
    }
    QUrl url(const QString &scheme = QStringLiteral("http")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(m_server->serverPort()));
    }
    bool isListening() const { return m_listening; }
    quint16 port() const { return m_server->serverPort(); }
    int accepted() const { return m_accepted; }
    int closed() const { return m_closed; }
    const QList<QByteArray> &heads() const { return m_heads; }

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
        // Like most servers, it turns away what is not HTTP at all (a TLS handshake).
        if (!pending.isEmpty() && !std::isupper(static_cast<unsigned char>(pending[0]))) {
            socket->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        qsizetype end;
        while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
            m_heads.append(pending.first(end));
            pending.remove(0, end + 4);
            QList<QByteArray> pieces = m_reply(++m_requests);
            if (pieces.isEmpty())
                pieces.append(QByteArray());
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                QTimer::singleShot(int(i) * 5, socket, [socket, piece = pieces[i]] {
                    if (piece.isEmpty())
                        socket->disconnectFromHost();
                    else
                        socket->write(piece);
                });
            }
        }
        socket->setProperty("pending", pending);
    }

    Reply m_reply;
    QTcpServer *m_server = nullptr;
    bool m_listening = false;
    QList<QByteArray> m_heads;
    int m_requests = 0;
    int m_accepted = 0;
    int m_closed = 0;
};

// Writes the start of a reply, then `repeated` again and again as long as the client reads (up
// to 64 MiB, then it hangs up), and counts what it wrote.
class EndlessReplyServer : public QObject {
public:
    EndlessReplyServer(QByteArray start, QByteArray repeated) : m_start(std::move(start)), m_repeated(std::move(repeated))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { more(socket); });
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    m_written += socket->write(m_start);
                    more(socket);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    qint64 written() const { return m_written; }

private:
    void more(QTcpSocket *socket)
    {
        if (socket->bytesToWrite() > 0)
            return;
        if (m_written > 64 * 1024 * 1024)
            return socket->disconnectFromHost();
        QByteArray block;
        while (block.size() < 16 * 1024)
            block += m_repeated;
        m_written += socket->write(block);
    }

    QTcpServer m_server;
    QByteArray m_start;
    QByteArray m_repeated;
    qint64 m_written = 0;
};

} // namespace

class TestBoundedHTTPClient : public QObject {
    Q_OBJECT

private slots:
    void bodyCap_data()
    {
        QTest::addColumn<qint64>("bodySize");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exactly the cap") << BoundedHTTPClient::defaultMaxBodyBytes << true;
        QTest::newRow("one byte over") << BoundedHTTPClient::defaultMaxBodyBytes + 1 << false;
        QTest::newRow("empty") << qint64(0) << true;
    }

    void bodyCap()
    {
        QFETCH(qint64, bodySize);
        QFETCH(bool, accepted);
        const QByteArray body(bodySize, 'b');
        LocalHTTPServer server(LocalHTTPServer::fixed(200, body));
        BoundedHTTPClient client;
        const QUrl url = server.url();
        if (accepted) {
            const auto result = await(client.data(get(url)));
            QCOMPARE(result.body.size(), bodySize);
            QCOMPARE(result.response.statusCode, 200);
        } else {
            QCOMPARE(errorText([&] { await(client.data(get(url))); }),
                     QStringLiteral("response exceeded 8388608-byte limit"));
        }
    }

    void capWithoutContentLength()
    {
        LocalHTTPServer server([](const ReceivedRequest &, QTcpSocket *socket) {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            socket->write(QByteArray(100, 'x'));
            socket->disconnectFromHost();
        });
        BoundedHTTPClient client(99);
        QCOMPARE(errorText([&] { await(client.data(get(server.url()))); }),
                 QStringLiteral("response exceeded 99-byte limit"));
    }

    // A reply cut short is a failure, never a short body handed on as if it were whole; each
    // failure says what happened. `reply` is written once the request is in, then the server
    // closes the connection or, with `close` false, keeps it open (the failure comes at once).
    // A fault in the head fails a check that wants only the head the same way.
    void replyFaults_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("inHead");
        const QByteArray chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QString malformed("malformed reply");
        const QString midBody("connection closed in the middle of the body");
        QTest::newRow("closed before the status line") << QByteArray() << true << "connection closed before any reply" << true;
        QTest::newRow("closed inside the headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-Len") << true
                                                   << "connection closed in the middle of the headers" << true;
        QTest::newRow("closed inside a sized body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")
                                                    << true << midBody << false;
        QTest::newRow("closed inside a chunk") << chunked + "5\r\nab" << true << midBody << false;
        QTest::newRow("closed before the last chunk") << chunked + "2\r\nab\r\n" << true << midBody << false;
        QTest::newRow("closed inside the trailers") << chunked + "2\r\nab\r\n0\r\nX-Sum: 1\r\n" << true << midBody << false;
        QTest::newRow("TLS alert to plain HTTP") << QByteArray("\x15\x03\x03\x00\x02\x02\x28", 7) << false
                                                 << "server expects https" << true;
        QTest::newRow("TLS handshake to plain HTTP") << QByteArray("\x16\x03\x01\x00\x05\x02\x00\x00\x01\x00", 10)
                                                     << false << "server expects https" << true;
        QTest::newRow("another protocol") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << malformed << true;
        QTest::newRow("status without a code") << QByteArray("HTTP/1.1 abc\r\n\r\n") << false << malformed << true;
        QTest::newRow("header without a colon") << QByteArray("HTTP/1.1 200 OK\r\nBroken\r\n\r\n") << false << malformed
                                                << true;
        QTest::newRow("space inside a name") << QByteArray("HTTP/1.1 200 OK\r\nContent Type: x\r\nContent-Length: 0\r\n\r\n")
                                             << false << malformed << true;
        QTest::newRow("folded line with no field before") << QByteArray("HTTP/1.1 200 OK\r\n X-A: 1\r\nContent-Length: 0\r\n\r\n")
                                                          << false << malformed << true;
        QTest::newRow("lengths disagree") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok")
                                          << false << malformed << true;
        QTest::newRow("listed lengths disagree") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2, 3\r\n\r\nok")
                                                 << false << malformed << true;
        QTest::newRow("length folded into two") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n 2\r\n\r\nok")
                                                << false << malformed << true;
        QTest::newRow("lengths disagree beside chunked")
            << chunked.chopped(2) + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n2\r\nok\r\n0\r\n\r\n" << false
            << malformed << true;
        QTest::newRow("length past 63 bits") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n")
                                             << false << malformed << true;
        QTest::newRow("chunk size past 63 bits") << chunked + "8000000000000000\r\nab\r\n" << false << malformed << false;
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false << malformed
                                         << true;
        QTest::newRow("bad chunk size") << chunked + "zz\r\nab\r\n" << false << malformed << false;
        QTest::newRow("chunk longer than its size") << chunked + "2\r\nabc\r\n0\r\n\r\n" << false << malformed << false;
        QTest::newRow("unknown transfer coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n")
                                                 << false << "unsupported transfer encoding" << false;
        QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << false << malformed
                                             << true;
    }

    void replyFaults()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, close);
        QFETCH(QString, error);
        QFETCH(bool, inHead);
        ReplyServer server([&](int) { return close && reply.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{reply}; });
        LocalTCPServer closing({}, [&](QTcpSocket *socket, const QByteArray &soFar) {
            if (soFar.endsWith("\r\n\r\n") || !soFar.startsWith("GET")) {
                socket->write(reply);
                socket->disconnectFromHost();
            }
        });
        const QUrl url = close ? QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closing.port())) : server.url();
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 3600.0, 3600.0);
        QCOMPARE(errorText([&] { await(client.data(get(url))); }), error);
        QCOMPARE(errorText([&] { await(client.responseHead(get(url))); }), inHead ? error : QString());
    }

    // Replies framed every way a server may frame them are read whole, and their heads judged.
    void replyFramings_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("chunked, extensions, trailers")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n")
            << 200 << QByteArray("abc0123456789") << QByteArray();
        QTest::newRow("interim replies first") << QByteArray("GET")
                                               << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                                                      + okHead(2) + "ok"
                                               << 200 << QByteArray("ok") << QByteArray();
        QTest::newRow("body to the close") << QByteArray("GET") << QByteArray("HTTP/1.0 200 OK\r\n\r\nuntil the end") << 200
                                           << QByteArray("until the end") << QByteArray();
        QTest::newRow("HEAD has no body") << QByteArray("HEAD") << okHead(1000) << 200 << QByteArray() << QByteArray();
        QTest::newRow("204 has no body") << QByteArray("GET") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204
                                         << QByteArray() << QByteArray();
        QTest::newRow("304 has no body") << QByteArray("GET") << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n")
                                         << 304 << QByteArray() << QByteArray();
        QTest::newRow("bare line feeds, no reason") << QByteArray("GET") << QByteArray("HTTP/1.1 503\nContent-Length: 4\n\ndown")
                                                    << 503 << QByteArray("down") << QByteArray();
        // Obsolete forms that embedded servers (cameras, routers, printers) still send.
        const QByteArray json("application/json; charset=utf-8");
        QTest::newRow("folded fields") << QByteArray("GET")
                                       << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json;\r\n\t charset=utf-8\r\n"
                                                     "X-A:\r\n 1\r\nContent-Length: 2\r\n\r\nok")
                                       << 200 << QByteArray("ok") << json;
        QTest::newRow("a fold of several lines, bare line feeds")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\nContent-Type:\n application/json;\n\tcharset=utf-8\nContent-Length: 2\n\nok")
            << 200 << QByteArray("ok") << json;
        QTest::newRow("white space before colons") << QByteArray("GET")
                                                   << "HTTP/1.1 200 OK\r\nContent-Type : " + json + "\r\nContent-Length\t: 2\r\n\r\nok"
                                                   << 200 << QByteArray("ok") << json;
        // Leading zeros, however many, where the value fits.
        QTest::newRow("length with leading zeros")
            << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0000000000000000002\r\n\r\nok") << 200
            << QByteArray("ok") << QByteArray();
        QTest::newRow("chunk sizes with leading zeros")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000000000000a\r\n0123456789\r\n"
                          "0000000000000000000\r\n\r\n")
            << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("largest length") << QByteArray("HEAD") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n")
                                        << 200 << QByteArray() << QByteArray();
        // The transfer coding overrides the length (RFC 9112, 6.3).
        QTest::newRow("length beside chunked")
            << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "5\r\nhello\r\n0\r\n\r\n")
            << 200 << QByteArray("hello") << QByteArray();
        QTest::newRow("spaced, folded chunked coding")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding :\r\n chunked\r\n\r\n2\r\nok\r\n0\r\nX-A: 1\r\n 2\r\n\r\n")
            << 200 << QByteArray("ok") << QByteArray();
    }

    void replyFramings()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        LocalTCPServer server({}, [&](QTcpSocket *socket, const QByteArray &soFar) {
            if (soFar.endsWith("\r\n\r\n")) {
                socket->write(reply);
                socket->disconnectFromHost();
            }
        });
        BoundedHTTPClient client;
        auto request = get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port())));
        request.method = method;
        const HTTPResult result = await(client.data(request));
        QCOMPARE(result.response.statusCode, status);
        QCOMPARE(result.body, body);
        QCOMPARE(result.response.header("content-type"), contentType);
        QCOMPARE(await(client.responseHead(request)).statusCode, status);
    }

    // A server that sends a reply without end costs a read of a cap: the head's, or, for a body
    // that carries next to nothing in its framing, twice the body's. The exchange fails then,
    // closing the connection, long before its hour-long time-out and deadline.
    void endlessReply_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("repeated");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("cap"); // what the client may read before it fails
        const QString head("response headers exceeded 65536-byte limit");
        const qint64 headCap = 65536;
        const QByteArray chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        QTest::newRow("header lines") << QByteArray("HTTP/1.1 200 OK\r\n") << "X-Pad: " + QByteArray(1000, 'a') + "\r\n"
                                      << head << headCap;
        QTest::newRow("one header line") << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: ") << QByteArray(4096, 'a') << head
                                         << headCap;
        QTest::newRow("interim replies") << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << head << headCap;
        QTest::newRow("trailers") << chunked + "0\r\n" << QByteArray("X-Sum: 1\r\n") << head << headCap;
        QTest::newRow("chunk extensions") << chunked << "1;" + QByteArray(1000, 'x') + "\r\na\r\n"
                                          << BoundedHTTPClient::bodyLimitMessage(BoundedHTTPClient::defaultMaxBodyBytes)
                                          << 2 * (BoundedHTTPClient::defaultMaxBodyBytes + headCap);
    }

    void endlessReply()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, repeated);
        QFETCH(QString, error);
        QFETCH(qint64, cap);
        EndlessReplyServer server(start, repeated);
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 3600.0, 3600.0);
        QCOMPARE(errorText([&] { await(client.data(get(server.url()))); }), error);
        // The server writes as the client reads: about the cap, not its 64 MiB.
        QVERIFY2(server.written() < cap + 1024 * 1024, QByteArray::number(server.written()));
    }

    // TLS is verified as Qt verifies by default, and each mix-up of plain HTTP and TLS says so.
    // The server is Qt's own TLS server, which hangs up on plain HTTP without a word.
    void tlsPeers_data()
    {
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("error"); // empty: two answers over one connection
        QTest::newRow("plain HTTP to a TLS port") << true << "http://127.0.0.1" << false << "server expects https";
        QTest::newRow("untrusted certificate") << true << "https://127.0.0.1" << false
                                               << "SSL handshake failed: The certificate is self-signed, and untrusted";
        QTest::newRow("certificate for another name")
            << true << "https://localhost" << true
            << "SSL handshake failed: The host name did not match any of the valid hosts for this certificate";
        QTest::newRow("TLS to a plain port") << false << "https://127.0.0.1" << false << "SSL handshake failed: Error during SSL handshake";
        QTest::newRow("trusted certificate") << true << "https://127.0.0.1" << true << QString();
    }

    void tlsPeers()
    {
        QFETCH(bool, tlsServer);
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        QFETCH(QString, error);
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        const auto restore = qScopeGuard([&original] { QSslConfiguration::setDefaultConfiguration(original); });
        if (trusted) {
            QSslConfiguration trusting = original;
            trusting.addCaCertificate(testCertificate());
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        ReplyServer server([](int n) { return QList<QByteArray>{okHead(1) + QByteArray::number(n)}; }, tlsServer);
        QUrl target(url);
        target.setPort(server.url().port());
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 3600.0, 3600.0);
        if (!error.isEmpty()) {
            QVERIFY2(errorText([&] { await(client.data(get(target))); }).startsWith(error), qPrintable(url));
            return;
        }
        QCOMPARE(await(client.data(get(target))).body, QByteArray("1"));
        QCOMPARE(await(client.data(get(target))).body, QByteArray("2"));
        QCOMPARE(server.accepted(), 1);
    }

    // A TLS server that cuts its handshake short, or never answers it, is named as such, not as
    // an HTTP reply that never came. Qt reports each cut as the peer's close.
    void tlsHandshakeCut_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("error");
        const QString closed("SSL handshake failed: connection closed");
        QTest::newRow("closed after the client's hello") << "close" << closed;
        QTest::newRow("server hello cut short") << "truncate" << closed;
        QTest::newRow("reset") << "reset" << closed;
        QTest::newRow("no answer") << "silent" << "SSL handshake failed: timed out";
    }

    void tlsHandshakeCut()
    {
        QFETCH(QString, cut);
        QFETCH(QString, error);
        LocalTCPServer server({}, [cut](QTcpSocket *socket, const QByteArray &soFar) {
            // The client's hello is one record: type, version, then its length in two bytes.
            if (cut == QLatin1String("silent") || soFar.size() < 5
                || soFar.size() < 5 + (uchar(soFar[3]) << 8 | uchar(soFar[4])))
                return;
            if (cut == QLatin1String("truncate")) // a record of 122 bytes that brings 40
                socket->write(QByteArray::fromHex("160303007a020000760303") + QByteArray(34, '\x11'));
            if (cut != QLatin1String("reset"))
                return socket->disconnectFromHost();
            const linger hard{1, 0};
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            socket->abort();
        });
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, cut == QLatin1String("silent") ? 0.2 : 3600.0, 3600.0);
        const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(server.port()));
        QCOMPARE(errorText([&] { await(client.data(get(url))); }), error);
    }

    // A connection carries the next request only when its last reply was read whole and nothing
    // else came after it; a kept connection that the server drops as the next request goes out
    // is replaced once, unseen. Each reply's body is the number of the request it answers.
    void connectionReuse_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("connections");
        QTest::newRow("kept alive") << "keep" << 1;
        QTest::newRow("Connection: close") << "close" << 2;
        QTest::newRow("HTTP/1.0") << "1.0" << 2;
        QTest::newRow("HTTP/1.0 kept alive, chunked") << "1.0chunked" << 2;
        QTest::newRow("body to the close") << "untilClose" << 2;
        QTest::newRow("a second reply sent unasked") << "pipelined" << 2;
        QTest::newRow("kept connection dropped at the next request") << "dropsSecond" << 2;
        QTest::newRow("white space before a colon") << "spacedType" << 1;
        QTest::newRow("white space before the length's colon") << "spacedLength" << 2;
        QTest::newRow("folded length") << "foldedLength" << 2;
        QTest::newRow("length beside chunked") << "lengthAndChunked" << 2;
    }

    void connectionReuse()
    {
        QFETCH(QString, server);
        QFETCH(int, connections);
        ReplyServer peer([server](int n) -> QList<QByteArray> {
            const QByteArray body = QByteArray::number(n);
            if (server == QLatin1String("close"))
                return {okHead(1, "Connection: close\r\n") + body};
            if (server == QLatin1String("1.0"))
                return {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n" + body};
            if (server == QLatin1String("1.0chunked"))
                return {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n" + body
                        + "\r\n0\r\n\r\n"};
            if (server == QLatin1String("untilClose"))
                return {"HTTP/1.1 200 OK\r\n\r\n" + body, {}};
            if (server == QLatin1String("pipelined"))
                return {okHead(1) + body + okHead(5) + "stale"};
            if (server == QLatin1String("dropsSecond") && n == 2)
                return {};
            if (server == QLatin1String("spacedType"))
                return {okHead(1, "Content-Type : text/plain\r\n") + body};
            if (server == QLatin1String("spacedLength"))
                return {"HTTP/1.1 200 OK\r\nContent-Length : 1\r\n\r\n" + body};
            if (server == QLatin1String("lengthAndChunked"))
                return {"HTTP/1.1 200 OK\r\nContent-Length: 8\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n" + body + "\r\n0\r\n\r\n"};
            if (server == QLatin1String("foldedLength"))
                return {"HTTP/1.1 200 OK\r\nContent-Length:\r\n 1\r\n\r\n" + body};
            return {okHead(1) + body};
        });
        BoundedHTTPClient client;
        QCOMPARE(await(client.data(get(peer.url()))).body, QByteArray("1"));
        const QByteArray expected = server == QLatin1String("dropsSecond") ? "3" : "2";
        QCOMPARE(await(client.data(get(peer.url()))).body, expected);
        QCOMPARE(peer.accepted(), connections);
    }

    void deadlineWithTricklingBody()
    {
        LocalHTTPServer server([](const ReceivedRequest &, QTcpSocket *socket) { trickle(socket, 20); });
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 10.0, 0.3);
        QCOMPARE(errorText([&] { await(client.data(get(server.url()))); }),
                 QStringLiteral("request exceeded its 0.3s deadline"));
    }

    void deadlineText_data()
    {
        QTest::addColumn<double>("deadline");
        QTest::addColumn<QString>("text");
        QTest::newRow("shared") << 20.0 << "request exceeded its 20.0s deadline";
        QTest::newRow("fraction") << 7.5 << "request exceeded its 7.5s deadline";
        QTest::newRow("whole") << 30.0 << "request exceeded its 30.0s deadline";
        QTest::newRow("shortest round trip") << 0.1 << "request exceeded its 0.1s deadline";
    }

    void deadlineText()
    {
        QFETCH(double, deadline);
        QFETCH(QString, text);
        QCOMPARE(BoundedHTTPClient::deadlineMessage(deadline), text);
    }

    void requestTimeoutReplacesCallers()
    {
        LocalHTTPServer server([](const ReceivedRequest &, QTcpSocket *) {});
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 0.2, 30.0);
        auto request = get(server.url());
        request.timeoutSeconds = 60.0;
        QCOMPARE(errorText([&] { await(client.data(request)); }), QStringLiteral("timed out"));
    }

    void redirectReturnedNotFollowed()
    {
        LocalHTTPServer target(LocalHTTPServer::fixed(200, "target"));
        const QByteArray location = target.url(QStringLiteral("/elsewhere")).toEncoded();
        LocalHTTPServer server(LocalHTTPServer::fixed(301, "moved", {{"Location", location}}));
        BoundedHTTPClient client;
        const auto result = await(client.data(get(server.url())));
        QCOMPARE(result.response.statusCode, 301);
        QCOMPARE(result.body, QByteArray("moved"));
        QCOMPARE(result.response.header("location"), location);
        QVERIFY(target.requests().isEmpty());
    }

    // Qt reports these statuses as errors of its own; they are answers all the same.
    void errorStatusIsAnAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << 404;
        QTest::newRow("too many requests") << 429;
        QTest::newRow("server error") << 500;
        QTest::newRow("bad gateway") << 502;
    }

    void errorStatusIsAnAnswer()
    {
        QFETCH(int, status);
        LocalHTTPServer server(LocalHTTPServer::fixed(status, "gone"));
        BoundedHTTPClient client;
        const auto result = await(client.data(get(server.url())));
        QCOMPARE(result.response.statusCode, status);
        QCOMPARE(result.body, QByteArray("gone"));
    }

    // A body is handed on decoded. One that its Content-Encoding cannot decode, or whose stream
    // was cut off, is a failed exchange, never a garbled or short body taken for the answer.
    void contentEncoding_data()
    {
        QTest::addColumn<QByteArrayList>("encodings"); // one Content-Encoding field each
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("decoded");
        QTest::addColumn<QString>("error"); // empty: decoded
        const QByteArray json("{\"up\":true}");
        const QByteArray gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\x2d\x50\xb2\x2a\x29\x2a\x4d"
                                 "\xad\x05\x00\x02\xba\xeb\xbf\x0b\x00\x00\x00", 31);
        const QByteArray zlib = qCompress(json).mid(4);
        const QByteArray page("<html><body>Service unavailable</body></html>");
        const QString undecodable = BoundedHTTPClient::undecodableBodyMessage();
        const QByteArrayList gzip{"gzip"};
        QTest::newRow("gzip") << gzip << gzipped << json << QString();
        QTest::newRow("two gzip members") << gzip << gzipped + gzipped << json + json << QString();
        QTest::newRow("deflate") << QByteArrayList{"Deflate"} << zlib << json << QString();
        QTest::newRow("raw deflate") << QByteArrayList{"deflate"} << zlib.mid(2).chopped(4) << json << QString();
        QTest::newRow("empty gzip body") << gzip << QByteArray() << QByteArray() << QString();
        QTest::newRow("identity") << QByteArrayList{"identity"} << page << page << QString();
        QTest::newRow("gzip twice in one field") << QByteArrayList{"gzip, gzip"} << gzipMember(gzipped) << json << QString();
        QTest::newRow("gzip in two fields") << QByteArrayList{"gzip", "gzip"} << gzipMember(gzipped) << json << QString();
        // The JSON above as brotli(1) makes it; never read as if it were not encoded.
        const QByteArray brotli("\x0f\x05\x80\x7b\x22\x75\x70\x22\x3a\x74\x72\x75\x65\x7d\x03", 15);
        QTest::newRow("brotli") << QByteArrayList{"br"} << brotli << QByteArray() << "unsupported content encoding: br";
        QTest::newRow("brotli, empty body") << QByteArrayList{"br"} << QByteArray() << QByteArray() << QString();
        QTest::newRow("zstd under gzip") << QByteArrayList{"zstd", "gzip"} << gzipMember(json) << QByteArray()
                                         << "unsupported content encoding: zstd";
        QTest::newRow("a long unknown coding") << QByteArrayList{QByteArray(100, 'x')} << page << QByteArray()
                                               << "unsupported content encoding: " + QString(24, u'x') + QChar(0x2026);
        QTest::newRow("page sent as gzip") << gzip << page << QByteArray() << undecodable;
        QTest::newRow("JSON sent as gzip") << gzip << json << QByteArray() << undecodable;
        QTest::newRow("JSON sent as deflate") << QByteArrayList{"deflate"} << json << QByteArray() << undecodable;
        QTest::newRow("gzip cut short") << gzip << gzipped.chopped(3) << QByteArray() << undecodable;
        QTest::newRow("gzip, bad checksum") << gzip << gzipped.chopped(8) + QByteArray(8, '\0') << QByteArray() << undecodable;
        QTest::newRow("deflate cut short") << QByteArrayList{"deflate"} << zlib.chopped(5) << QByteArray() << undecodable;
        QTest::newRow("bomb") << QByteArrayList{"deflate"} << qCompress(QByteArray(64 * 1024 * 1024, '\0'), 9).mid(4)
                              << QByteArray() << BoundedHTTPClient::bodyLimitMessage(BoundedHTTPClient::defaultMaxBodyBytes);
        QTest::newRow("bomb under gzip") << QByteArrayList{"deflate", "gzip"}
                                         << gzipMember(qCompress(QByteArray(64 * 1024 * 1024, '\0'), 9).mid(4)) << QByteArray()
                                         << BoundedHTTPClient::bodyLimitMessage(BoundedHTTPClient::defaultMaxBodyBytes);
    }

    void contentEncoding()
    {
        QFETCH(QByteArrayList, encodings);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, decoded);
        QFETCH(QString, error);
        QList<QPair<QByteArray, QByteArray>> fields;
        for (const QByteArray &encoding : std::as_const(encodings))
            fields.append({"Content-Encoding", encoding});
        LocalHTTPServer server(LocalHTTPServer::fixed(200, body, fields));
        BoundedHTTPClient client;
        if (error.isEmpty()) {
            const auto result = await(client.data(get(server.url())));
            QCOMPARE(result.response.statusCode, 200);
            QCOMPARE(result.body, decoded);
        } else {
            QCOMPARE(errorText([&] { await(client.data(get(server.url()))); }), error);
        }
        QCOMPARE(server.requests().at(0).header("Accept-Encoding"), QByteArray("gzip, deflate"));
        // A check that judges the head never reads the body, whatever its coding.
        QCOMPARE(await(client.responseHead(get(server.url()))).statusCode, 200);
    }

    // The same compressed body decodes the same when it comes in two writes, wherever the cut.
    void compressedBodyInPieces_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        const QByteArray a = gzipMember("{\"a\":1,");
        const QByteArray b = gzipMember("\"b\":2}");
        const QByteArray zlib = qCompress(QByteArray("{\"a\":1,\"b\":2}")).mid(4);
        const QByteArray gzipHead = okHead(a.size() + b.size(), "Content-Encoding: gzip\r\n");
        const auto chunk = [](const QByteArray &data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; };
        QTest::newRow("gzip, a member a write") << QByteArrayList{gzipHead + a, b};
        QTest::newRow("gzip, cut inside the second magic") << QByteArrayList{gzipHead + a + b.first(1), b.mid(1)};
        QTest::newRow("gzip, chunked, a member a chunk")
            << QByteArrayList{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(a),
                              chunk(b) + "0\r\n\r\n"};
        const QByteArray deflateHead = okHead(zlib.size(), "Content-Encoding: deflate\r\n");
        QTest::newRow("deflate") << QByteArrayList{deflateHead + zlib.first(1), zlib.mid(1)};
    }

    void compressedBodyInPieces()
    {
        QFETCH(QByteArrayList, pieces);
        ReplyServer server([&](int) { return pieces; });
        BoundedHTTPClient client;
        QCOMPARE(await(client.data(get(server.url()))).body, QByteArray("{\"a\":1,\"b\":2}"));
    }

    void cookiesNeitherKeptNorSent()
    {
        LocalHTTPServer server(LocalHTTPServer::fixed(200, "ok", {{"Set-Cookie", "session=secret; Path=/"}}));
        BoundedHTTPClient client;
        await(client.data(get(server.url())));
        await(client.data(get(server.url())));
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(server.requests().at(1).header("Cookie").isEmpty());
    }

    void methodHeadersAndBodySent()
    {
        LocalHTTPServer server(LocalHTTPServer::fixed(200, "ok"));
        BoundedHTTPClient client;
        auto request = get(server.url(QStringLiteral("/api?x=1")));
        request.method = "POST";
        request.body = "{\"a\":1}";
        request.setHeader("Authorization", "Bearer token");
        await(client.data(request));
        const auto &received = server.requests().at(0);
        QCOMPARE(received.method, QByteArray("POST"));
        QCOMPARE(received.target, QByteArray("/api?x=1"));
        QCOMPARE(received.header("Authorization"), QByteArray("Bearer token"));
        QCOMPARE(received.body, QByteArray("{\"a\":1}"));
    }

    void connectionRefused()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        BoundedHTTPClient client;
        QCOMPARE(errorText([&] { await(client.data(get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))))); }),
                 QStringLiteral("connection refused"));
    }

    void garbageReplyKeepsSecretsOut()
    {
        LocalHTTPServer server([](const ReceivedRequest &, QTcpSocket *socket) {
            socket->write("HTTP/1.1 abc\r\n\r\n");
            socket->disconnectFromHost();
        });
        BoundedHTTPClient client;
        const QString text = errorText([&] { await(client.data(get(server.url(QStringLiteral("/status?token=s3cret"))))); });
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.contains(QStringLiteral("s3cret")));
    }

    // Nothing is sent for a URL that the client cannot send whole: a user and password would
    // be dropped from it, and a target that holds a line break would end the request early.
    void refusedURLs_data()
    {
        QTest::addColumn<QString>("url"); // "@": the local server's
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("error");
        const QString unsupported("unsupported URL");
        QTest::newRow("local file") << "file:///etc/hostname" << QByteArray() << unsupported;
        QTest::newRow("data URL") << "data:text/plain,hello" << QByteArray() << unsupported;
        QTest::newRow("no scheme") << "127.0.0.1/status" << QByteArray() << unsupported;
        QTest::newRow("user and password") << "http://admin:hunter2@" << QByteArray() << userInfoMessage();
        QTest::newRow("user alone") << "http://admin@" << QByteArray() << userInfoMessage();
        QTest::newRow("line break in the target") << "http://" << QByteArray("/a\r\nX-Evil: 1") << unsupported;
        QTest::newRow("blank in the target") << "http://" << QByteArray("/a b") << unsupported;
    }

    void refusedURLs()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, target);
        QFETCH(QString, error);
        LocalHTTPServer server(LocalHTTPServer::fixed(200, "ok"));
        HTTPRequest request = get(QUrl(url.endsWith(QLatin1String("//")) || url.endsWith(u'@')
                                           ? url + QStringLiteral("127.0.0.1:%1/").arg(server.port())
                                           : url));
        request.target = target;
        BoundedHTTPClient client;
        const QString text = errorText([&] { await(client.data(request)); });
        QCOMPARE(text, error);
        QVERIFY(!text.contains(QStringLiteral("hunter2")));
        QVERIFY(server.requests().isEmpty());
    }

    // The path and query go out as typed, escapes and all (servers that check signed URLs
    // compare them byte for byte), as they do when a source appends a path of its own; only
    // what is not ASCII is percent-encoded. A text with a line break or a blank is no URL.
    void requestTargetAsTyped_data()
    {
        QTest::addColumn<QString>("base"); // after the server's "http://127.0.0.1:<port>"
        QTest::addColumn<QString>("path"); // appended by the source; empty: none
        QTest::addColumn<QByteArray>("sent"); // empty: refused
        QTest::newRow("escapes of unreserved characters") << "/sig/%7e%41?x=%7E" << QString() << QByteArray("/sig/%7e%41?x=%7E");
        QTest::newRow("escaped slashes, either case") << "/a%2fb%2F?next=%2f" << QString() << QByteArray("/a%2fb%2F?next=%2f");
        QTest::newRow("not ASCII") << "/caf\u00e9?q=\u00fc" << QString() << QByteArray("/caf%C3%A9?q=%C3%BC");
        QTest::newRow("dot segments") << "/a/../b/./c" << QString() << QByteArray("/a/../b/./c");
        QTest::newRow("no path") << "" << QString() << QByteArray("/");
        QTest::newRow("query alone") << "?a=%7e" << QString() << QByteArray("/?a=%7e");
        QTest::newRow("fragment left out") << "/a%7e#part" << QString() << QByteArray("/a%7e");
        QTest::newRow("appended path") << "/kuma/%7e/" << "/metrics" << QByteArray("/kuma/%7e/metrics");
        QTest::newRow("appended path and query") << "/b%2f" << "/api/collections/systems/records?perPage=200"
                                                 << QByteArray("/b%2f/api/collections/systems/records?perPage=200");
        QTest::newRow("line break") << "/a\r\nX-Evil: 1" << QString() << QByteArray();
        QTest::newRow("blank") << "/a b" << QString() << QByteArray();
    }

    void requestTargetAsTyped()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QByteArray, sent);
        LocalHTTPServer server(LocalHTTPServer::fixed(200, "ok"));
        const QString text = QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + base;
        const auto url = path.isEmpty() ? requestURL(text) : requestURL(text, path);
        QCOMPARE(url.has_value(), !sent.isEmpty());
        if (!url)
            return;
        BoundedHTTPClient client;
        await(client.data(url->request()));
        QCOMPARE(server.requests().at(0).target, sent);
    }

    // A check that reads only the head still leaves a connection fit for the next check when
    // the rest of the body is small; a large one is cut off with its connection.
    void headOnlyKeepsTheConnectionForSmallBodies_data()
    {
        QTest::addColumn<qint64>("bodySize");
        QTest::addColumn<int>("closed");
        QTest::newRow("small body") << qint64(2) << 0;
        QTest::newRow("large body") << qint64(4 * 1024 * 1024) << 3;
    }
    void headOnlyKeepsTheConnectionForSmallBodies()
    {
        QFETCH(qint64, bodySize);
        QFETCH(int, closed);
        ReplyServer server(QByteArray(bodySize, 'x'));
        BoundedHTTPClient client;
        for (int i = 0; i < 3; ++i) {
            const HTTPResponse response = await(client.responseHead(get(server.url())));
            QCOMPARE(response.statusCode, 200);
            // Let the dropped body drain before the next check, as the interval would.
            QTest::qWait(20);
        }
        QTRY_COMPARE(server.closed(), closed);
    }

    // Checks of one target are not queued behind each other: every request reaches the server
    // before any is answered.
    void requestsToOneTargetAllGoOut_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("a browser's connections") << 6;
        QTest::newRow("many times that") << 100;
    }

    void requestsToOneTargetAllGoOut()
    {
        QFETCH(int, count);
        QList<QTcpSocket *> waiting;
        LocalHTTPServer server([&waiting, count](const ReceivedRequest &, QTcpSocket *socket) {
            waiting.append(socket);
            if (waiting.size() == count) {
                for (QTcpSocket *held : std::as_const(waiting))
                    LocalHTTPServer::respond(held, 200, "ok");
            }
        });
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 5.0, 5.0);
        std::vector<QCoro::Task<HTTPResponse>> heads;
        for (int i = 0; i < count; ++i)
            heads.push_back(client.responseHead(get(server.url())));
        for (auto &head : heads)
            QCOMPARE(await(std::move(head)).statusCode, 200);
        QCOMPARE(server.requests().size(), count);
    }

    // The transport times the exchange itself; the time is there for full and head-only reads.
    void theTransportTimesTheExchange()
    {
        ReplyServer server("ok");
        BoundedHTTPClient client;
        QElapsedTimer clock;
        clock.start();
        const HTTPResult result = await(client.data(get(server.url())));
        const HTTPResponse head = await(client.responseHead(get(server.url())));
        const double total = double(clock.nsecsElapsed()) / 1e9;
        for (const auto &elapsed : {result.response.elapsedSeconds, head.elapsedSeconds}) {
            QVERIFY(elapsed);
            QVERIFY(*elapsed >= 0 && *elapsed <= total);
        }
    }

    // A name that a slow resolver answers is no slow or failed service: the time-out and the
    // deadline start once the addresses are known, and the latency leaves the lookup out.
    void aSlowLookupIsOutsideTheLimits_data()
    {
        QTest::addColumn<bool>("headOnly");
        QTest::newRow("whole reply") << false;
        QTest::newRow("head only") << true;
    }

    void aSlowLookupIsOutsideTheLimits()
    {
        QFETCH(bool, headOnly);
        ReplyServer server("ok");
        ScriptedHosts hosts(500);
        hosts.set(QStringLiteral("web.lab"), {QHostAddress(QHostAddress::LocalHost)});
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 0.2, 0.3, hosts.lookup());
        const QUrl url(QStringLiteral("http://web.lab:%1/").arg(server.port()));
        const HTTPResponse response = headOnly ? await(client.responseHead(get(url))) : await(client.data(get(url))).response;
        QCOMPARE(response.statusCode, 200);
        QVERIFY(response.elapsedSeconds && *response.elapsedSeconds < 0.5);
        QCOMPARE(hosts.asked(), QStringList{"web.lab"});
    }

    // A kept connection serves only as long as the lookup that gave its address: then the name
    // is looked up again, and a name that moved is followed though the old server still answers.
    void aConnectionFollowsItsName_data()
    {
        QTest::addColumn<double>("later");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("oldConnections");
        QTest::newRow("within the lookup's minute") << 59.9 << QByteArray("old") << 1;
        QTest::newRow("after it") << 60.0 << QByteArray("new") << 0;
    }

    void aConnectionFollowsItsName()
    {
        QFETCH(double, later);
        ReplyServer oldServer("old");
        ReplyServer newServer("new", QHostAddress(QStringLiteral("127.0.0.2")), oldServer.port());
        if (!newServer.isListening())
            QSKIP("127.0.0.2 is not a loopback address here");
        ScriptedHosts hosts;
        hosts.set(QStringLiteral("moving.lab"), {QHostAddress(QHostAddress::LocalHost)});
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 5.0, 5.0, hosts.lookup());
        const QUrl url(QStringLiteral("http://moving.lab:%1/").arg(oldServer.port()));
        QCOMPARE(await(client.data(get(url))).body, QByteArray("old"));
        hosts.set(QStringLiteral("moving.lab"), {QHostAddress(QStringLiteral("127.0.0.2"))});
        hosts.advance(later);
        QTEST(await(client.data(get(url))).body, "body");
        QCOMPARE(oldServer.accepted(), 1);
        QFETCH(int, oldConnections);
        QTRY_COMPARE(oldServer.accepted() - oldServer.closed(), oldConnections);
    }

    // A link-local address names its interface after a "%", written as a URL wants it ("%25")
    // or as the system writes it; the request line's Host leaves the zone out, as curl does.
    void anIPv6ZoneReachesTheSocket_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("zone escaped") << "[::1%25lo]";
        QTest::newRow("zone as the system writes it") << "[::1%lo]";
    }

    void anIPv6ZoneReachesTheSocket()
    {
        QFETCH(QString, host);
        ReplyServer server("ok", QHostAddress(QHostAddress::LocalHostIPv6));
        if (!server.isListening())
            QSKIP("no IPv6 loopback on this machine");
        const auto url = requestURL(QStringLiteral("http://%1:%2/").arg(host).arg(server.port()));
        QVERIFY(url);
        QCOMPARE(HTTPTarget::of(url->url).host, QStringLiteral("::1%lo"));
        BoundedHTTPClient client;
        QCOMPARE(await(client.data(url->request())).body, QByteArray("ok"));
        QVERIFY(server.heads().value(0).contains("\r\nHost: [::1]:" + QByteArray::number(server.port()) + "\r\n"));
    }

    void cancelAbortsAtOnce()
    {
        bool peerClosed = false;
        LocalHTTPServer server([&peerClosed](const ReceivedRequest &, QTcpSocket *socket) {
            QObject::connect(socket, &QTcpSocket::disconnected, [&peerClosed] { peerClosed = true; });
        });
        BoundedHTTPClient client(BoundedHTTPClient::defaultMaxBodyBytes, 30.0, 30.0);
        CancelSource source;
        QTimer::singleShot(50, [&source] { source.cancel(); });
        const auto error = thrownBy([&] { await(client.data(get(server.url()), source.token())); });
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(CancellationError, std::rethrow_exception(error));
        QTRY_VERIFY(peerClosed);
    }
};

QTEST_GUILESS_MAIN(TestBoundedHTTPClient)
#include "tst_BoundedHTTPClient.moc"
