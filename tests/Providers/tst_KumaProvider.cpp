#include "MarrowickKit/Transport/BoundedHTTPClient.h"
#include "MarrowickKit/Transport/RequestURL.h"
#include "MarrowickKit/Credentials/InMemoryCredentialStore.h"
#include "MarrowickKit/Providers/KumaProvider.h"
#include "support/LocalHTTPServer.h"
#include "support/LocalTCPServer.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace marrowick;
using test::LocalHTTPServer;

class TestKumaProvider : public QObject {
    Q_OBJECT
private slots:
    void metricsMode();
    void monitorsSharingANameKeepTheirOwnRows();
    void waysIn_data();
    void waysIn();
    void statusPageRows_data();
    void statusPageRows();
    void failures_data();
    void failures();
    void rejectsOtherConfigs();
};

namespace {

const QUuid sourceID = QUuid::fromString(QStringLiteral("{0c4a4d6e-2222-4e5b-9a3c-0123456789ab}"));
const QString passwordRef = QStringLiteral("kuma-7C1D");

const QByteArray metricsBody = "# HELP monitor_status Monitor Status\n"
                               "# TYPE monitor_status gauge\n"
                               "monitor_response_time{monitor_name=\"Web\",monitor_type=\"http\"} 37.5\n"
                               "monitor_status{monitor_name=\"Web\",monitor_type=\"http\"} 1\n"
                               "monitor_status{monitor_name=\"NAS\",monitor_type=\"ping\"} 0\n";
const QByteArray statusPageBody =
    R"({"heartbeatList": {"2": [{"status": 0, "ping": null}, {"status": 1, "ping": 12}], "1": [{"status": 2}]},
        "uptimeList": {"1_24": 0.99}})";

// Answers the metrics path with `metricsStatus` and every other path with the status page.
LocalHTTPServer::Handler kumaServer(int metricsStatus, QByteArray metrics = metricsBody)
{
    return [=](const test::ReceivedRequest &request, QTcpSocket *socket) {
        if (request.target.endsWith("/metrics"))
            LocalHTTPServer::respond(socket, metricsStatus, metrics);
        else
            LocalHTTPServer::respond(socket, 200, statusPageBody);
    };
}

CredentialStoreHandle storeWithPassword()
{
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    test::await(credentials->setSecret(QStringLiteral("uk1_key:é"), passwordRef));
    return credentials;
}

KumaConfig configFor(const QString &baseURL, std::optional<QString> username, std::optional<QString> reference,
                     std::optional<QString> slug)
{
    return KumaConfig(sourceID, QStringLiteral("Kuma"), baseURL, std::move(username), std::move(reference),
                      std::move(slug));
}

SourceSnapshot fetched(const KumaConfig &config, CredentialStoreHandle credentials = storeWithPassword())
{
    KumaProvider provider(config, std::move(credentials), std::make_shared<BoundedHTTPClient>());
    return test::await(provider.fetch());
}

std::optional<QString> optional(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

void TestKumaProvider::metricsMode()
{
    LocalHTTPServer server(kumaServer(200));
    const auto snapshot = fetched(configFor(server.url().toString(), "admin", passwordRef, std::nullopt));

    QCOMPARE(snapshot.sourceID, sourceID);
    const QList<WidgetData> expected{
        WidgetData::service({"Web", "Web", ServiceStatus::up, 37.5, std::nullopt}),
        WidgetData::service({"NAS", "NAS", ServiceStatus::down, std::nullopt, std::nullopt})};
    QCOMPARE(snapshot.widgets, expected);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].target, QByteArray("/metrics"));
    QCOMPARE(server.requests()[0].header("Authorization"),
             "Basic " + QStringLiteral("admin:uk1_key:é").toUtf8().toBase64());
}

void TestKumaProvider::monitorsSharingANameKeepTheirOwnRows()
{
    const QByteArray page =
        "monitor_response_time{monitor_name=\"Twin\",monitor_type=\"port\",monitor_hostname=\"a.lan\",monitor_port=\"80\"} 5\n"
        "monitor_response_time{monitor_name=\"Twin\",monitor_type=\"port\",monitor_hostname=\"b.lan\",monitor_port=\"80\"} 8\n"
        "monitor_status{monitor_name=\"Twin\",monitor_type=\"port\",monitor_hostname=\"a.lan\",monitor_port=\"80\"} 0\n"
        "monitor_status{monitor_name=\"Twin\",monitor_type=\"port\",monitor_hostname=\"b.lan\",monitor_port=\"80\"} 1\n";
    LocalHTTPServer server(kumaServer(200, page));
    const auto snapshot = fetched(configFor(server.url().toString(), "admin", passwordRef, std::nullopt));
    const QList<WidgetData> expected{
        WidgetData::service({"Twin (a.lan:80)", "Twin", ServiceStatus::down, 5.0, std::nullopt}),
        WidgetData::service({"Twin (b.lan:80)", "Twin", ServiceStatus::up, 8.0, std::nullopt})};
    QCOMPARE(snapshot.widgets, expected);
}

void TestKumaProvider::waysIn_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<int>("metricsStatus");
    QTest::addColumn<QByteArrayList>("targets");
    QTest::addColumn<QStringList>("widgetIDs");

    const QString none;
    const QStringList pageIDs{"service:1", "service:2"};
    const QStringList metricIDs{"service:Web", "service:NAS"};
    QTest::newRow("metrics forbidden, falls back") << "" << "admin" << passwordRef << "home" << 403
                                                   << QByteArrayList{"/metrics", "/api/status-page/heartbeat/home"}
                                                   << pageIDs;
    QTest::newRow("metrics unauthorized, falls back") << "" << "admin" << passwordRef << "home" << 401
                                                      << QByteArrayList{"/metrics", "/api/status-page/heartbeat/home"}
                                                      << pageIDs;
    QTest::newRow("user without reference") << "" << "admin" << none << "home" << 200
                                            << QByteArrayList{"/api/status-page/heartbeat/home"} << pageIDs;
    QTest::newRow("trailing slashes") << "/kuma///" << "admin" << passwordRef << none << 200
                                      << QByteArrayList{"/kuma/metrics"} << metricIDs;
    QTest::newRow("slug with slash") << "/" << none << none << "team/ops page" << 200
                                     << QByteArrayList{"/api/status-page/heartbeat/team%2Fops%20page"} << pageIDs;
    QTest::newRow("empty slug") << "" << none << none << "" << 200
                                << QByteArrayList{"/api/status-page/heartbeat/"} << pageIDs;
    QTest::newRow("empty user name") << "" << "" << passwordRef << none << 200 << QByteArrayList{"/metrics"}
                                     << metricIDs;
}

void TestKumaProvider::waysIn()
{
    QFETCH(QString, basePath);
    QFETCH(QString, username);
    QFETCH(QString, reference);
    QFETCH(QString, slug);
    QFETCH(int, metricsStatus);
    QFETCH(QByteArrayList, targets);
    QFETCH(QStringList, widgetIDs);
    LocalHTTPServer server(kumaServer(metricsStatus));

    const auto snapshot = fetched(configFor(server.url(basePath).toString(), optional(username),
                                            optional(reference), optional(slug)));

    QStringList ids;
    for (const auto &widget : snapshot.widgets)
        ids.append(widget.id());
    QCOMPARE(ids, widgetIDs);
    QByteArrayList sent;
    for (const auto &request : server.requests()) {
        sent.append(request.target);
        if (!request.target.endsWith("/metrics"))
            QVERIFY2(request.header("Authorization").isNull(), "status page requests carry no credentials");
    }
    QCOMPARE(sent, targets);
}

void TestKumaProvider::statusPageRows_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<ServiceRow>>("rows");

    const auto row = [](const char *key, ServiceStatus status, std::optional<double> ping = std::nullopt) {
        return ServiceRow{key, key, status, ping, std::nullopt};
    };
    QTest::newRow("keys in text order, last heartbeat counts")
        << QByteArray(R"({"heartbeatList": {"2": [{"status": 1, "ping": 5}], "10": [{"status": 1}, {"status": 0, "ping": 9.5}],
                                           "1": [{"status": 3}], "7": []}})")
        << QList<ServiceRow>{row("1", ServiceStatus::warn), row("10", ServiceStatus::down, 9.5),
                             row("2", ServiceStatus::up, 5)};
    QTest::newRow("statuses and pings")
        << QByteArray(R"({"heartbeatList": {"a": [{"status": 2, "ping": -1}], "b": [{"status": 7, "ping": null}],
                                           "c": [{"status": -1, "ping": 0}], "d": [{"status": 1.0, "ping": 2.5}]}})")
        << QList<ServiceRow>{row("a", ServiceStatus::warn), row("b", ServiceStatus::unknown),
                             row("c", ServiceStatus::unknown, 0), row("d", ServiceStatus::up, 2.5)};
    QTest::newRow("empty list") << QByteArray(R"({"heartbeatList": {}})") << QList<ServiceRow>{};
}

void TestKumaProvider::statusPageRows()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<ServiceRow>, rows);
    QCOMPARE(KumaProvider::statusPageRows(body), rows);
}

void TestKumaProvider::failures_data()
{
    QTest::addColumn<QString>("baseURL"); // empty: the server's own
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests");

    const QString none;
    const QByteArray page = statusPageBody;
    QTest::newRow("rejected without slug")
        << none << "admin" << passwordRef << none << 403 << page
        << "metrics auth rejected — Uptime Kuma expects an API key as the password (Settings → API Keys)" << 1;
    QTest::newRow("server error, slug not tried") << none << "admin" << passwordRef << "home" << 500 << page
                                                  << "HTTP 500" << 1;
    const QString notUTF8 = QStringLiteral("metrics page is not valid UTF-8");
    QTest::newRow("metrics with a bad byte inside") << none << "admin" << passwordRef << none << 200
                                                    << QByteArray(metricsBody).insert(10, '\xFF') << notUTF8 << 1;
    // A sequence cut off at the very end is as invalid as one broken in the middle.
    QTest::newRow("metrics cut short in a character") << none << "admin" << passwordRef << none << 200
                                                      << metricsBody + "\xC3" << notUTF8 << 1;
    QTest::newRow("status page forbidden") << none << none << none << "home" << 403 << page << "HTTP 403" << 1;
    QTest::newRow("missing secret") << none << "admin" << "kuma-gone" << "home" << 200 << page
                                    << "missing credential: kuma-gone" << 0;
    QTest::newRow("nothing to use") << none << "admin" << none << none << 200 << page
                                    << "kuma needs credentials or a status page slug" << 0;
    QTest::newRow("bad base URL") << "kuma.local:3001/" << none << none << "home" << 200 << page
                                  << "bad base URL: kuma.local:3001/" << 0;
    QTest::newRow("user and password in the base URL")
        << QStringLiteral("http://admin:pa%40ss@127.0.0.1:%1/") << none << none
        << "home" << 200 << page << userInfoMessage() << 0;
    QTest::newRow("nothing listening")
        << QStringLiteral("http://127.0.0.1:%1/") << none << none << "home"
        << 200 << page << "connection refused" << 0;
    QTest::newRow("status page not JSON")
        << none << none << none << "home" << 200 << QByteArray("<html>")
        << "The data is not valid JSON: illegal value at offset 1." << 1;
    QTest::newRow("status page without list") << none << none << none << "home" << 200 << QByteArray(R"({"ok": 1})")
                                              << "No value for key \"heartbeatList\" at the top level." << 1;
    QTest::newRow("heartbeat without status")
        << none << none << none << "home" << 200 << QByteArray(R"({"heartbeatList": {"1": [{"ping": 3}]}})")
        << "No value for key \"status\" at \"heartbeatList.1[0]\"." << 1;
    QTest::newRow("long monitor key stays short")
        << none << none << none << "home" << 200
        << QByteArray(R"({"heartbeatList": {")" + QByteArray(5000, 'k') + R"(": 3}})")
        << "Expected an array at \"heartbeatList." + QString(32, u'k') + "…\"." << 1;
}

void TestKumaProvider::failures()
{
    QFETCH(QString, baseURL);
    QFETCH(QString, username);
    QFETCH(QString, reference);
    QFETCH(QString, slug);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(int, requests);
    LocalHTTPServer server(LocalHTTPServer::fixed(status, body));
    // Picked once the row's server holds its port, so the closed port cannot be that server's.
    if (baseURL.contains(QLatin1String("%1")))
        baseURL = baseURL.arg(test::LocalTCPServer::closedPort());

    const auto config = configFor(baseURL.isEmpty() ? server.url().toString() : baseURL, optional(username),
                                  optional(reference), optional(slug));
    QCOMPARE(test::errorText([&] { fetched(config); }), error);
    QCOMPARE(server.requests().size(), requests);
}

void TestKumaProvider::rejectsOtherConfigs()
{
    const AnySourceConfig beszel = BeszelConfig(sourceID, "Hub", "http://hub", "beszel-1");
    QCOMPARE(test::errorText([&] { KumaProvider(beszel, std::make_shared<InMemoryCredentialStore>()); }),
             QStringLiteral("expected kuma config"));
}

QTEST_GUILESS_MAIN(TestKumaProvider)
#include "tst_KumaProvider.moc"
