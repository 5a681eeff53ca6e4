#include "MarrowickKit/Transport/BoundedHTTPClient.h"
#include "MarrowickKit/Transport/RequestURL.h"
#include "MarrowickKit/Credentials/InMemoryCredentialStore.h"
#include "MarrowickKit/Providers/JSONWidgetProvider.h"
#include "support/LocalHTTPServer.h"
#include "support/LocalTCPServer.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace marrowick;
using test::LocalHTTPServer;

class TestJSONWidgetProvider : public QObject {
    Q_OBJECT
private slots:
    void fieldsFromDocument_data();
    void fieldsFromDocument();
    void bearerToken();
    void failures_data();
    void failures();
    void rejectsOtherConfigs();
};

namespace {

const QUuid sourceID = QUuid::fromString(QStringLiteral("{6f1c7e2a-1111-4e5b-9a3c-0123456789ab}"));

JSONWidgetConfig configFor(const QString &url, std::optional<QString> tokenRef = std::nullopt,
                           QList<JSONWidgetConfig::FieldMapping> fields = {{"Version", "data.version"},
                                                                           {"Second", "data.list.1"},
                                                                           {"Missing", "data.x"}})
{
    return JSONWidgetConfig(sourceID, QStringLiteral("Router"), url, std::move(tokenRef), std::move(fields));
}

SourceSnapshot fetched(const JSONWidgetConfig &config, CredentialStoreHandle credentials)
{
    JSONWidgetProvider provider(config, std::move(credentials), std::make_shared<BoundedHTTPClient>());
    return test::await(provider.fetch());
}

QString fetchError(const JSONWidgetConfig &config, CredentialStoreHandle credentials)
{
    return test::errorText([&] { fetched(config, credentials); });
}

} // namespace

void TestJSONWidgetProvider::fieldsFromDocument_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("values");

    const QString dash = JSONWidgetProvider::missingValue();
    QTest::newRow("document") << QByteArray(R"({"data": {"version": "1.2", "list": [10, 20], "x": null}})")
                              << QStringList{"1.2", "20", dash};
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << QStringList{dash, dash, dash};
    QTest::newRow("scalar document") << QByteArray("3") << QStringList{dash, dash, dash};
    QTest::newRow("wrong types") << QByteArray(R"({"data": [1, 2]})") << QStringList{dash, dash, dash};
}

void TestJSONWidgetProvider::fieldsFromDocument()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, values);
    LocalHTTPServer server(LocalHTTPServer::fixed(200, body));

    const auto snapshot = fetched(configFor(server.url(QStringLiteral("/status.json")).toString()),
                                  std::make_shared<InMemoryCredentialStore>());

    QCOMPARE(snapshot.sourceID, sourceID);
    QCOMPARE(snapshot.widgets.size(), 1);
    const auto *widget = snapshot.widgets[0].get<KeyValues>();
    QVERIFY(widget);
    QCOMPARE(widget->title, QStringLiteral("Router"));
    const QStringList labels{"Version", "Second", "Missing"};
    QCOMPARE(widget->fields.size(), labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i)
        QCOMPARE(widget->fields[i], (JSONFieldValue{labels[i], values[i]}));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].target, QByteArray("/status.json"));
    QVERIFY(server.requests()[0].header("Authorization").isNull());
}

void TestJSONWidgetProvider::bearerToken()
{
    LocalHTTPServer server(LocalHTTPServer::fixed(200, "{}"));
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    test::await(credentials->setSecret(QStringLiteral("s3cr=t"), QStringLiteral("jsonWidget-1")));

    const auto snapshot = fetched(configFor(server.url().toString(), QStringLiteral("jsonWidget-1"), {}),
                                  credentials);

    QCOMPARE(snapshot.widgets.size(), 1);
    QVERIFY(snapshot.widgets[0].get<KeyValues>()->fields.isEmpty());
    QCOMPARE(server.requests()[0].header("Authorization"), QByteArray("Bearer s3cr=t"));
}

void TestJSONWidgetProvider::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("url"); // empty: the server's own
    QTest::addColumn<QString>("tokenRef");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests");

    QTest::newRow("not found") << 404 << QString() << QString() << "HTTP 404" << 1;
    QTest::newRow("server error") << 503 << QString() << QString() << "HTTP 503" << 1;
    QTest::newRow("missing secret") << 200 << QString() << "jsonWidget-gone" << "missing credential: jsonWidget-gone" << 0;
    QTest::newRow("bad URL") << 200 << "not a url" << QString() << "bad URL: not a url" << 0;
    QTest::newRow("no scheme") << 200 << "localhost:8080/x" << QString() << "bad URL: localhost:8080/x" << 0;
    QTest::newRow("user and password") << 200 << QStringLiteral("http://me:pa%40ss@127.0.0.1:%1/")
                                       << QString() << userInfoMessage() << 0;
    QTest::newRow("redirect not followed") << 302 << QString() << QString() << "HTTP 302" << 1;
    QTest::newRow("nothing listening") << 200
                                       << QStringLiteral("http://127.0.0.1:%1/")
                                       << QString() << "connection refused" << 0;
}

void TestJSONWidgetProvider::failures()
{
    QFETCH(int, status);
    QFETCH(QString, url);
    QFETCH(QString, tokenRef);
    QFETCH(QString, error);
    QFETCH(int, requests);
    LocalHTTPServer server(LocalHTTPServer::fixed(status, R"({"data": {"version": "1"}})"));
    // Picked once the row's server holds its port, so the closed port cannot be that server's.
    if (url.contains(QLatin1String("%1")))
        url = url.arg(test::LocalTCPServer::closedPort());
    const auto tokenOption = tokenRef.isNull() ? std::nullopt : std::optional<QString>(tokenRef);

    QCOMPARE(fetchError(configFor(url.isEmpty() ? server.url().toString() : url, tokenOption),
                        std::make_shared<InMemoryCredentialStore>()),
             error);
    QCOMPARE(server.requests().size(), requests);
}

void TestJSONWidgetProvider::rejectsOtherConfigs()
{
    const AnySourceConfig tcp = TCPPortConfig(sourceID, QStringLiteral("SSH"), QStringLiteral("nas"), 22);
    QCOMPARE(test::errorText([&] { JSONWidgetProvider(tcp, std::make_shared<InMemoryCredentialStore>()); }),
             QStringLiteral("expected jsonWidget config"));
}

QTEST_GUILESS_MAIN(TestJSONWidgetProvider)
#include "tst_JSONWidgetProvider.moc"
