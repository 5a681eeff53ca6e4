#include "MarrowickKit/Transport/BoundedHTTPClient.h"
#include "MarrowickKit/Providers/HTTPPingProvider.h"
#include "MarrowickKit/Credentials/InMemoryCredentialStore.h"
#include "MarrowickKit/Transport/RequestURL.h"

#include "support/DelayedHTTPServer.h"
#include "support/LocalHTTPServer.h"
#include "support/LocalTCPServer.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace marrowick;
using namespace marrowick::test;

namespace {

const QUuid sourceID = QUuid::fromString(QStringLiteral("8d3c1a52-7f40-4e8e-9b3a-0c5f1e2d4a6b"));

HTTPPingConfig pingConfig(const QString &url, qint64 expectedStatus = 200)
{
    HTTPPingConfig config(sourceID, QStringLiteral("Router"), url);
    config.expectedStatus = expectedStatus;
    return config;
}

CheckResult onlyCheck(const SourceSnapshot &snapshot)
{
    if (snapshot.widgets.size() != 1 || !snapshot.widgets.first().get<CheckResult>())
        qFatal("expected exactly one check widget");
    return *snapshot.widgets.first().get<CheckResult>();
}

SourceSnapshot poll(const HTTPPingConfig &config)
{
    HTTPPingProvider provider(config, std::make_shared<InMemoryCredentialStore>());
    return await(provider.fetch());
}

// Answers every request at once with a 200 and, when given, the transport's own time.
class TimedClient : public HTTPClient {
public:
    explicit TimedClient(std::optional<double> elapsedSeconds) : m_elapsed(elapsedSeconds) {}
    QCoro::Task<HTTPResult> data(HTTPRequest request, CancelToken) const override
    {
        HTTPResult result;
        result.response.statusCode = 200;
        result.response.url = request.url;
        result.response.elapsedSeconds = m_elapsed;
        co_return result;
    }

private:
    std::optional<double> m_elapsed;
};

} // namespace

class TestHTTPPingProvider : public QObject {
    Q_OBJECT

private slots:
    void judgedByExactStatus_data()
    {
        QTest::addColumn<int>("replyStatus");
        QTest::addColumn<qint64>("expectedStatus");
        QTest::addColumn<bool>("up");
        QTest::newRow("200 as expected") << 200 << qint64(200) << true;
        QTest::newRow("204 against 200") << 204 << qint64(200) << false;
        QTest::newRow("301 not followed") << 301 << qint64(200) << false;
        QTest::newRow("301 expected") << 301 << qint64(301) << true;
        QTest::newRow("503") << 503 << qint64(200) << false;
    }

    void judgedByExactStatus()
    {
        QFETCH(int, replyStatus);
        QFETCH(qint64, expectedStatus);
        QFETCH(bool, up);
        LocalHTTPServer server(LocalHTTPServer::fixed(replyStatus, "body", {{"Location", "http://127.0.0.1:1/"}}));
        const auto snapshot = poll(pingConfig(server.url().toString(), expectedStatus));
        QCOMPARE(snapshot.sourceID, sourceID);
        const auto check = onlyCheck(snapshot);
        QCOMPARE(check.id, QStringLiteral("8D3C1A52-7F40-4E8E-9B3A-0C5F1E2D4A6B"));
        QCOMPARE(check.name, QStringLiteral("Router"));
        QCOMPARE(check.status, up ? ServiceStatus::up : ServiceStatus::down);
        QVERIFY(check.latencyMs.has_value() && *check.latencyMs > 0);
        if (up)
            QCOMPARE(check.detail, std::nullopt);
        else
            QCOMPARE(check.detail, QStringLiteral("HTTP %1").arg(replyStatus));
        QCOMPARE(snapshot.widgets.first().id(), QStringLiteral("check:8D3C1A52-7F40-4E8E-9B3A-0C5F1E2D4A6B"));
    }

    // The transport's time is the latency; a client without one leaves the provider's clock.
    void latencyIsTheTransportsTimeWhenItHasOne_data()
    {
        QTest::addColumn<std::optional<double>>("elapsed");
        QTest::newRow("transport's time") << std::optional<double>(0.0125);
        QTest::newRow("provider's clock") << std::optional<double>();
    }
    void latencyIsTheTransportsTimeWhenItHasOne()
    {
        QFETCH(std::optional<double>, elapsed);
        HTTPPingProvider provider(pingConfig(QStringLiteral("http://127.0.0.1:1/")), {},
                                  std::make_shared<TimedClient>(elapsed));
        const auto check = onlyCheck(await(provider.fetch()));
        QCOMPARE(check.status, ServiceStatus::up);
        QVERIFY(check.latencyMs.has_value());
        if (elapsed)
            QCOMPARE(*check.latencyMs, 12.5);
        else
            QVERIFY(*check.latencyMs >= 0 && *check.latencyMs < 12.5 * 1000);
    }

    // However many checks are in flight, none is timed below what the server took: the clock
    // starts before the request leaves, never when this thread hears that it has.
    void latencyNeverBelowTheServersDelay()
    {
        constexpr int sources = 1000;
        constexpr int delayMs = 20;
        DelayedHTTPServer server(delayMs);
        const auto client = std::make_shared<BoundedHTTPClient>();
        std::vector<std::unique_ptr<HTTPPingProvider>> providers;
        std::vector<QCoro::Task<SourceSnapshot>> polls;
        for (int i = 0; i < sources; ++i) {
            providers.push_back(std::make_unique<HTTPPingProvider>(
                pingConfig(server.url(QStringLiteral("/%1").arg(i)).toString()), CredentialStoreHandle(), client));
            polls.push_back(providers.back()->fetch());
        }
        double lowest = 1e9;
        for (auto &poll : polls) {
            const auto check = onlyCheck(await(std::move(poll)));
            QCOMPARE(check.status, ServiceStatus::up);
            lowest = std::min(lowest, check.latencyMs.value_or(0.0));
        }
        QVERIFY2(lowest >= delayMs, qPrintable(QStringLiteral("lowest latency %1 ms").arg(lowest)));
    }

    void unreachableIsADownCheck()
    {
        const auto snapshot = poll(pingConfig(QStringLiteral("http://127.0.0.1:%1/").arg(LocalTCPServer::closedPort())));
        const auto check = onlyCheck(snapshot);
        QCOMPARE(check.status, ServiceStatus::down);
        QCOMPARE(check.latencyMs, std::nullopt);
        QCOMPARE(check.detail, QStringLiteral("connection refused"));
    }

    void judgedWhenTheHeadArrives_data()
    {
        QTest::addColumn<qint64>("bodyBytes"); // -1: a chunked body that never ends
        QTest::addColumn<qint64>("maxBodyBytes");
        QTest::newRow("10 MiB body") << qint64(10 * 1024 * 1024) << BoundedHTTPClient::defaultMaxBodyBytes;
        QTest::newRow("endless stream") << qint64(-1) << BoundedHTTPClient::defaultMaxBodyBytes;
        QTest::newRow("body over a small cap") << qint64(11) << qint64(10);
    }

    void judgedWhenTheHeadArrives()
    {
        QFETCH(qint64, bodyBytes);
        QFETCH(qint64, maxBodyBytes);
        // Headers at once, then the body as fast as the socket takes it.
        LocalHTTPServer server([bodyBytes](const ReceivedRequest &, QTcpSocket *socket) {
            const bool endless = bodyBytes < 0;
            socket->write(endless ? QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                                  : "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n");
            auto left = std::make_shared<qint64>(bodyBytes);
            const auto more = [socket, endless, left] {
                if (socket->bytesToWrite() > 0 || (!endless && *left == 0))
                    return;
                const QByteArray piece(endless ? 65536 : std::min<qint64>(*left, 65536), 'x');
                socket->write(endless ? "10000\r\n" + piece + "\r\n" : piece);
                *left -= piece.size();
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        });
        HTTPPingProvider provider(pingConfig(server.url().toString()), {},
                                  std::make_shared<BoundedHTTPClient>(maxBodyBytes));
        const auto check = onlyCheck(await(provider.fetch()));
        QCOMPARE(check.status, ServiceStatus::up);
        QCOMPARE(check.detail, std::nullopt);
        QVERIFY(check.latencyMs.has_value());
    }

    void silentServerStillMeetsTheDeadline()
    {
        LocalHTTPServer server([](const ReceivedRequest &, QTcpSocket *) {});
        HTTPPingProvider provider(pingConfig(server.url().toString()), {},
                                  std::make_shared<BoundedHTTPClient>(BoundedHTTPClient::defaultMaxBodyBytes, 10.0, 0.1));
        const auto check = onlyCheck(await(provider.fetch()));
        QCOMPARE(check.status, ServiceStatus::down);
        QCOMPARE(check.detail, QStringLiteral("request exceeded its 0.1s deadline"));
    }

    // Nothing is sent. A user and password would be dropped from the request, and never shown.
    void badURLFailsThePoll_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString() << QStringLiteral("bad URL: ");
        QTest::newRow("bad port") << QStringLiteral("http://host:99999999999/") << QStringLiteral("bad URL: http://host:99999999999/");
        QTest::newRow("user and password") << QStringLiteral("http://user:pa%40ss@127.0.0.1:1/") << userInfoMessage();
        QTest::newRow("@ in the password") << QStringLiteral("http://user:pa@ss@127.0.0.1:1/") << userInfoMessage();
        QTest::newRow("user, another scheme") << QStringLiteral("ftp://user@127.0.0.1:1/") << userInfoMessage();
    }

    void badURLFailsThePoll()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        QCOMPARE(errorText([&] { poll(pingConfig(url)); }), error);
    }

    void wrongConfigCase()
    {
        const AnySourceConfig tcp(TCPPortConfig(sourceID, QStringLiteral("x"), QStringLiteral("h"), 1));
        QCOMPARE(errorText([&] { HTTPPingProvider provider(tcp, {}); }), QStringLiteral("expected httpPing config"));
    }
};

QTEST_GUILESS_MAIN(TestHTTPPingProvider)
#include "tst_HTTPPingProvider.moc"
