#include "Marrowick/Editor/SourceFormState.h"

#include "MarrowickKit/Model/UuidText.h"

#include <QJsonDocument>
#include <QTest>


using namespace marrowick;
using Type = SourceFormState::SourceType;

namespace {

const QUuid sourceID = QUuid::fromString(QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
const QString gameRequiringPassword = QStringLiteral("palworld");
const QString gameWithOptionalToken = QStringLiteral("fivem");

// A form filled from "field=value" pairs, so one table row reads like what the user typed.
SourceFormState formFrom(const QString &type, const QStringList &fields)
{
    SourceFormState form(*SourceFormState::typeFromRawValue(type));
    for (const QString &field : fields) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        const QString key = field.left(eq);
        const QString value = field.mid(eq + 1);
        if (key == QLatin1String("name"))
            form.displayName = value;
        else if (key == QLatin1String("url"))
            form.baseURL = value;
        else if (key == QLatin1String("host"))
            form.host = value;
        else if (key == QLatin1String("port"))
            form.setPort(value);
        else if (key == QLatin1String("every"))
            form.pollSeconds = value;
        else if (key == QLatin1String("query"))
            form.gameQueryPort = value;
        else if (key == QLatin1String("user"))
            form.username = value;
        else if (key == QLatin1String("slug"))
            form.statusPageSlug = value;
        else if (key == QLatin1String("secret"))
            form.secret = value;
        else if (key == QLatin1String("game"))
            form.setGameID(value);
        else if (key == QLatin1String("fields"))
            form.jsonFields = SourceFormState::parseFieldLines(value);
        else if (key == QLatin1String("threshold"))
            form.alertThreshold = value.toLongLong();
        else
            qFatal("unknown field %s", qPrintable(key));
    }
    return form;
}

const QString urlWithUser = QStringLiteral(
    "The URL contains a username/password. Remove it and use the username/token field(s) below instead.");
const QString badScheme = QStringLiteral("Enter a full URL starting with http:// or https://.");
const QString noHost = QStringLiteral("Enter a full URL including a host, e.g. https://status.homelab.local.");
const QString badHost =
    QStringLiteral("Enter a plain host or IP, like nas.local or 192.168.1.10 \u2014 no spaces, line breaks, or scheme.");
const QString badPort = QStringLiteral("Enter a port between 1 and 65535 after the host, or none.");
const QString badInterval = QStringLiteral("Enter a check interval between 5 and 3600 seconds.");
const QString badQueryPort = QStringLiteral("Enter a query port between 1 and 65535, or leave it blank.");

} // namespace

class TestSourceFormState : public QObject {
    Q_OBJECT

private slots:
    void freshForms();
    void validation_data();
    void validation();
    void builtConfiguration_data();
    void builtConfiguration();
    void editedSourcesKeepWhatTheFormCannotShow_data();
    void editedSourcesKeepWhatTheFormCannotShow();
    void fieldLines_data();
    void fieldLines();
    void gameChoiceCarriesPortAndSecret_data();
    void gameChoiceCarriesPortAndSecret();
};

void TestSourceFormState::freshForms()
{
    for (const Type type : SourceFormState::allTypes()) {
        const SourceFormState form(type);
        QCOMPARE(form.pollSeconds, type == Type::beszel ? QStringLiteral("30") : QStringLiteral("60"));
        QCOMPARE(form.port(), QStringLiteral("25565"));
        QVERIFY(!form.portEdited);
        QCOMPARE(SourceFormState::typeFromRawValue(SourceFormState::rawValue(type)), type);
    }
    QCOMPARE(SourceFormState::subtitle(Type::gameServer), QStringLiteral("42 games"));
    QVERIFY(!SourceFormState::typeFromRawValue(QStringLiteral("Kuma")));

    SourceFormState form(Type::tcpPort);
    SourceFormState edited = form;
    edited.setPort(form.port());
    QVERIFY(form != edited);
}

void TestSourceFormState::validation_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("valid");

    const QString none;
    QTest::newRow("bare host and port becomes https") << "httpPing" << QStringList{"name=A", "url=myhost:8080"} << none << true;
    QTest::newRow("user info first") << "httpPing" << QStringList{"name=A", "url=ftp://u:p@host", "every=1"} << urlWithUser << false;
    QTest::newRow("escaped @ in the password") << "jsonWidget" << QStringList{"name=A", "url=http://user:pa%40ss@host/", "fields=a=b"} << urlWithUser << false;
    QTest::newRow("bare @ in the password") << "kuma" << QStringList{"name=A", "url=http://user:pa@ss@host/", "slug=s"} << urlWithUser << false;
    QTest::newRow("user alone") << "beszel" << QStringList{"name=A", "url=https://user@host:8090", "secret=t"} << urlWithUser << false;
    QTest::newRow("empty user info") << "httpPing" << QStringList{"name=A", "url=http://@host/"} << none << true;
    QTest::newRow("@ after the host") << "httpPing" << QStringList{"name=A", "url=http://host/a@b?c=d@e"} << none << true;
    QTest::newRow("ftp scheme") << "httpPing" << QStringList{"name=A", "url=ftp://host"} << badScheme << false;
    // A URL no poll could use is refused with its reason, as typed.
    QTest::newRow("unparsable url") << "httpPing" << QStringList{"name=A", "url=http://[::1"}
                                    << "Enter a valid URL, e.g. https://status.homelab.local." << false;
    QTest::newRow("scheme alone") << "httpPing" << QStringList{"name=A", "url=https://"} << noHost << false;
    QTest::newRow("one slash after the scheme") << "kuma" << QStringList{"name=A", "url=http:/nas.lan/", "slug=s"} << badScheme << false;
    QTest::newRow("space after the url, as pasted") << "httpPing" << QStringList{"name=A", "url=https://nas.lan/ "}
                                                    << "Remove the space at the start or end of the URL." << false;
    QTest::newRow("space before a bare host") << "beszel" << QStringList{"name=A", "url= nas.lan", "secret=t"}
                                              << "Remove the space at the start or end of the URL." << false;
    QTest::newRow("space in the host") << "jsonWidget" << QStringList{"name=A", "url=http://nas .lan/", "fields=a=b"}
                                       << "Remove the spaces from the URL; in a path, write a space as %20." << false;
    QTest::newRow("port with plus") << "httpPing" << QStringList{"name=A", "url=http://nas.lan:+8080/"} << badPort << false;
    QTest::newRow("port too big") << "httpPing" << QStringList{"name=A", "url=https://nas.lan:99999"} << badPort << false;
    QTest::newRow("port zero") << "httpPing" << QStringList{"name=A", "url=http://nas.lan:0/"} << badPort << false;
    QTest::newRow("port zero of a bare host") << "httpPing" << QStringList{"name=A", "url=nas.lan:0"} << badPort << false;
    QTest::newRow("ipv6 url with port") << "httpPing" << QStringList{"name=A", "url=http://[::1]:8080/x"} << none << true;
    QTest::newRow("no host") << "jsonWidget" << QStringList{"name=A", "url=/api/status", "fields=a=b"} << noHost << false;
    QTest::newRow("json needs a field") << "jsonWidget" << QStringList{"name=A", "url=https://h/api"} << none << false;
    QTest::newRow("empty name") << "httpPing" << QStringList{"name= \t", "url=https://h"} << none << false;
    QTest::newRow("host with port wins over port field") << "tcpPort" << QStringList{"name=A", "host=nas:8080", "port=x"} << none << true;
    QTest::newRow("host port zero") << "tcpPort" << QStringList{"name=A", "host=nas:0"} << badHost << false;
    QTest::newRow("host port too big") << "tcpPort" << QStringList{"name=A", "host=nas:70000"} << badHost << false;
    QTest::newRow("host port letters") << "tcpPort" << QStringList{"name=A", "host=nas:abc"} << badHost << false;
    // An IPv6 address is a plain IP, with or without brackets, with a zone or not.
    QTest::newRow("ipv6 literal") << "tcpPort" << QStringList{"name=A", "host=::1"} << none << true;
    QTest::newRow("ipv6 in brackets") << "gameServer" << QStringList{"name=A", "host=[2001:db8::5]", "game=rust"} << none << true;
    QTest::newRow("ipv6 with a zone") << "tcpPort" << QStringList{"name=A", "host= fe80::1%lo "} << none << true;
    QTest::newRow("ipv6 in brackets with port") << "tcpPort" << QStringList{"name=A", "host=[::1]:2222", "port=x"} << none << true;
    QTest::newRow("ipv6 in brackets, port zero") << "tcpPort" << QStringList{"name=A", "host=[::1]:0"} << badHost << false;
    QTest::newRow("ipv6 bracket left open") << "tcpPort" << QStringList{"name=A", "host=[::1"} << badHost << false;
    QTest::newRow("not an address") << "tcpPort" << QStringList{"name=A", "host=nas::1"} << badHost << false;
    QTest::newRow("host with scheme") << "tcpPort" << QStringList{"name=A", "host=https://nas"} << badHost << false;
    QTest::newRow("host with space") << "tcpPort" << QStringList{"name=A", "host=my host"} << badHost << false;
    QTest::newRow("port with blank") << "tcpPort" << QStringList{"name=A", "host=nas", "port= 8080"} << none << false;
    QTest::newRow("port with plus") << "tcpPort" << QStringList{"name=A", "host=nas", "port=+8080"} << none << true;
    QTest::newRow("interval too short") << "tcpPort" << QStringList{"name=A", "host=nas", "every=4"} << badInterval << false;
    QTest::newRow("interval too long") << "tcpPort" << QStringList{"name=A", "host=nas", "every=3601"} << badInterval << false;
    QTest::newRow("interval fraction") << "tcpPort" << QStringList{"name=A", "host=nas", "every=30.5"} << badInterval << false;
    QTest::newRow("interval empty") << "tcpPort" << QStringList{"name=A", "host=nas", "every="} << badInterval << false;
    QTest::newRow("interval padded") << "tcpPort" << QStringList{"name=A", "host=nas", "every= 60 "} << none << true;
    QTest::newRow("interval before query port") << "gameServer" << QStringList{"name=A", "host=h", "game=rust", "every=2", "query=0"} << badInterval << false;
    QTest::newRow("query port zero") << "gameServer" << QStringList{"name=A", "host=h", "game=rust", "query=0"} << badQueryPort << false;
    QTest::newRow("query port padded") << "gameServer" << QStringList{"name=A", "host=h", "game=rust", "query= +027015 "} << none << true;
    QTest::newRow("query port split") << "gameServer" << QStringList{"name=A", "host=h", "game=rust", "query=27 015"} << badQueryPort << false;
    QTest::newRow("password game needs secret") << "gameServer" << QStringList{"name=A", "host=h", "game=" + gameRequiringPassword} << none << false;
    QTest::newRow("password game with secret") << "gameServer" << QStringList{"name=A", "host=h", "game=" + gameRequiringPassword, "secret=pw"} << none << true;
    QTest::newRow("kuma slug needs no secret") << "kuma" << QStringList{"name=A", "url=https://k", "slug=public"} << none << true;
    QTest::newRow("kuma user needs secret") << "kuma" << QStringList{"name=A", "url=https://k", "user=me"} << none << false;
    QTest::newRow("beszel needs token") << "beszel" << QStringList{"name=A", "url=https://b"} << none << false;
}

void TestSourceFormState::validation()
{
    QFETCH(QString, type);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(bool, valid);

    const SourceFormState form = formFrom(type, fields);
    QCOMPARE(form.validationMessage().value_or(QString()), message);
    QCOMPARE(form.isValid(), valid);
    QCOMPARE(form.buildConfig(sourceID).has_value(), valid);
}

void TestSourceFormState::builtConfiguration_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("json");

    const QString ref = uuidText(sourceID);
    QTest::newRow("kuma") << "kuma" << QStringList{"name= Lab\t", "url=kuma.lan:3001", "user=me", "secret=k", "threshold=0"}
                          << R"({"kuma":{"_0":{"alertThreshold":1,"alertsEnabled":true,"baseURL":"https://kuma.lan:3001","displayName":"Lab","id":"%1","passwordRef":"kuma-%1","pollInterval":60,"username":"me"}}})";
    QTest::newRow("beszel") << "beszel" << QStringList{"name=Hub", "url=http://hub", "secret= ", "threshold=12"}
                            << R"({"beszel":{"_0":{"alertThreshold":10,"alertsEnabled":true,"baseURL":"http://hub","displayName":"Hub","id":"%1","pollInterval":30,"tokenRef":"beszel-%1"}}})";
    QTest::newRow("tcp") << "tcpPort" << QStringList{"name=SSH", "host= nas:+0022 ", "every=+15"}
                         << R"({"tcpPort":{"_0":{"alertThreshold":3,"alertsEnabled":true,"displayName":"SSH","host":"nas","id":"%1","pollInterval":15,"port":22}}})";
    QTest::newRow("tcp over ipv6 in brackets") << "tcpPort" << QStringList{"name=SSH", "host=[::1]:2222"}
                         << R"({"tcpPort":{"_0":{"alertThreshold":3,"alertsEnabled":true,"displayName":"SSH","host":"::1","id":"%1","pollInterval":60,"port":2222}}})";
    QTest::newRow("game at a zoned address") << "gameServer" << QStringList{"name=R", "host=[fe80::1%lo]", "game=rust"}
                         << R"({"gameServer":{"_0":{"alertThreshold":3,"alertsEnabled":true,"displayName":"R","gameID":"rust","host":"fe80::1%lo","id":"%1","pollInterval":60,"port":28015,"useTLS":false}}})";
    QTest::newRow("steam game keeps query port") << "gameServer" << QStringList{"name=R", "host=h", "game=rust", "query=28016", "secret=x"}
                         << R"({"gameServer":{"_0":{"alertThreshold":3,"alertsEnabled":true,"displayName":"R","gameID":"rust","host":"h","id":"%1","pollInterval":60,"port":28015,"queryPort":28016,"useTLS":false}}})";
    QTest::newRow("optional token game") << "gameServer" << QStringList{"name=F", "host=h", "game=" + gameWithOptionalToken, "secret=t"}
                         << R"({"gameServer":{"_0":{"alertThreshold":3,"alertsEnabled":true,"credentialRef":"gameServer-%1","displayName":"F","gameID":"fivem","host":"h","id":"%1","pollInterval":60,"port":30120,"useTLS":false}}})";
    QTest::newRow("json") << "jsonWidget" << QStringList{"name=J", "url=https://h/x", "fields=cpu = a.b"}
                          << R"({"jsonWidget":{"_0":{"alertThreshold":3,"alertsEnabled":true,"displayName":"J","fields":[{"label":"cpu","path":"a.b"}],"id":"%1","pollInterval":60,"url":"https://h/x"}}})";
    QTest::newRow("http") << "httpPing" << QStringList{"name=W", "url=https://example.com"}
                          << R"({"httpPing":{"_0":{"alertThreshold":3,"alertsEnabled":true,"displayName":"W","expectedStatus":200,"id":"%1","pollInterval":60,"url":"https://example.com"}}})";
}

void TestSourceFormState::builtConfiguration()
{
    QFETCH(QString, type);
    QFETCH(QStringList, fields);
    QFETCH(QString, json);

    const auto config = formFrom(type, fields).buildConfig(sourceID);
    QVERIFY(config);
    const QJsonObject expected = QJsonDocument::fromJson(json.arg(uuidText(sourceID)).toUtf8()).object();
    QVERIFY(!expected.isEmpty());
    QCOMPARE(config->toJson(), expected);
}

void TestSourceFormState::editedSourcesKeepWhatTheFormCannotShow_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expectedForm");

    // Stored configuration as in "sources.json", then the form's stored-secret flag, interval,
    // threshold, port text and reference.
    QTest::newRow("kuma with hand-named reference")
        << R"({"kuma":{"_0":{"id":"%1","displayName":"K","baseURL":"https://k","username":"u","passwordRef":"my-kuma","pollInterval":4,"alertsEnabled":true,"alertThreshold":0}}})"
        << "stored 5 1 25565 my-kuma";
    QTest::newRow("beszel") << R"({"beszel":{"_0":{"id":"%1","displayName":"B","baseURL":"https://b","tokenRef":"old-token","pollInterval":7200,"alertsEnabled":false,"alertThreshold":25}}})"
                            << "stored 3600 10 25565 old-token";
    QTest::newRow("http expecting 204") << R"({"httpPing":{"_0":{"id":"%1","displayName":"H","url":"https://h","expectedStatus":204,"pollInterval":30.7,"alertsEnabled":true,"alertThreshold":3}}})"
                                        << "none 30 3 25565 -";
    QTest::newRow("kuma without reference") << R"({"kuma":{"_0":{"id":"%1","displayName":"K","baseURL":"https://k","statusPageSlug":"s","pollInterval":60,"alertsEnabled":true,"alertThreshold":3}}})"
                                            << "none 60 3 25565 -";
    QTest::newRow("tcp") << R"({"tcpPort":{"_0":{"id":"%1","displayName":"T","host":"h","port":22,"pollInterval":60,"alertsEnabled":true,"alertThreshold":3}}})"
                         << "none 60 3 22 -";
}

void TestSourceFormState::editedSourcesKeepWhatTheFormCannotShow()
{
    QFETCH(QString, stored);
    QFETCH(QString, expectedForm);

    const AnySourceConfig config =
        AnySourceConfig::fromJson(QJsonDocument::fromJson(stored.arg(uuidText(sourceID)).toUtf8()).object());
    const SourceFormState form(config);
    const QStringList expect = expectedForm.split(QLatin1Char(' '));
    QCOMPARE(form.hasStoredSecret, expect.at(0) == QLatin1String("stored"));
    QCOMPARE(form.pollSeconds, expect.at(1));
    QCOMPARE(QString::number(form.alertThreshold), expect.at(2));
    QCOMPARE(form.port(), expect.at(3));
    QVERIFY(form.portEdited);
    QVERIFY(form.secret.isEmpty());

    // Saving unchanged names the very reference and settings the file held.
    const auto rebuilt = form.buildConfig(config.id());
    QVERIFY(rebuilt);
    QCOMPARE(rebuilt->credentialRef().value_or(QStringLiteral("-")), expect.at(4));
    if (const auto *http = rebuilt->get<HTTPPingConfig>())
        QCOMPARE(http->expectedStatus, config.get<HTTPPingConfig>()->expectedStatus);
}

void TestSourceFormState::fieldLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("mixed") << "cpu = a.b\n\nmem=c=d\n==x=y\nnoequals\nz=" << "cpu = a.b\nmem = c=d\nx = y";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank label kept") << "  = path\nlabel =  \t" << " = path\nlabel = ";
    QTest::newRow("only equals") << "===\n=" << "";
}

void TestSourceFormState::fieldLines()
{
    QFETCH(QString, text);
    QFETCH(QString, normalised);

    const auto fields = SourceFormState::parseFieldLines(text);
    QCOMPARE(SourceFormState::fieldLinesText(fields), normalised);
    QCOMPARE(SourceFormState::parseFieldLines(SourceFormState::fieldLinesText(fields)), fields);
}

void TestSourceFormState::gameChoiceCarriesPortAndSecret_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("portTyped");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("secretKept");

    QTest::newRow("port follows game") << "minecraft-java" << false << "rust" << "28015" << false;
    QTest::newRow("typed port stays") << "minecraft-java" << true << "rust" << "1234" << false;
    QTest::newRow("unknown game") << "minecraft-java" << false << "no-such-game" << "0" << false;
    QTest::newRow("password to token") << gameRequiringPassword << false << gameWithOptionalToken << "30120" << false;
    QTest::newRow("between steam games") << "rust" << false << "valheim" << "2456" << true;
}

void TestSourceFormState::gameChoiceCarriesPortAndSecret()
{
    QFETCH(QString, from);
    QFETCH(bool, portTyped);
    QFETCH(QString, to);
    QFETCH(QString, port);
    QFETCH(bool, secretKept);

    SourceFormState form(Type::gameServer);
    form.setGameID(from);
    if (portTyped)
        form.setPort(QStringLiteral("1234"));
    form.secret = QStringLiteral("s");
    form.hasStoredSecret = true;
    form.setGameID(to);
    QCOMPARE(form.port(), port);
    QCOMPARE(form.portEdited, portTyped);
    QCOMPARE(form.secret.isEmpty(), !secretKept);
    QCOMPARE(form.hasStoredSecret, secretKept);
}

QTEST_GUILESS_MAIN(TestSourceFormState)
#include "tst_SourceFormState.moc"
