// The REST client and the picture cache against servers that misbehave on purpose: silence,
// endless bodies, replies cut short, and redirects that would carry the session token to
// another host.

#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/io/network_image.h"
#include "shell/api.h"
#include "tests/support/await.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using namespace tilmo;
using namespace std::chrono_literals;

namespace {

// tests/net/hostile_server.js on two loopback ports: two origins.
class HostileServer
{
public:
    // Starts the server and learns its two ports from the first line it prints. A line such as
    // "listening 40001 40002" splits into three words, and the last two become portA_ and portB_.
    // A wrong word count or first word gives false and leaves both ports at 0.
    bool start()
    {
        process_.setProgram(QStringLiteral(TILMO_TEST_NODE));
        process_.setArguments({QStringLiteral(TILMO_TEST_HOSTILE_SERVER)});
        // The server's error output goes straight to the test's own, while its standard output
        // stays on the pipe where the loop below reads the ports.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000))
            return false;
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        // The line can arrive in pieces, so output is gathered until a newline shows up. The 15
        // second limit keeps a silent server from holding the test program forever.
        while (!line.contains('\n') && clock.elapsed() < 15000) {
            process_.waitForReadyRead(200);
            line += process_.readAllStandardOutput();
        }
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() != 3 || words[0] != "listening")
            return false;
        portA_ = words[1].toInt();
        portB_ = words[2].toInt();
        return true;
    }
    // Closing the write channel gives the server end of file on its input, its cue to leave. If it
    // is still running after three seconds it is killed, and the last wait lets it end before
    // process_ is destroyed.
    ~HostileServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }

    // The path is appended after arg() has run, so percent signs in an encoded path are not taken
    // for place markers.
    QString a(const QString &path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(portA_) + path;
    }
    QString b(const QString &path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(portB_) + path;
    }
    // The same port under another name: another origin too.
    QString aByName(const QString &path = {}) const
    {
        return QStringLiteral("http://localhost:%1").arg(portA_) + path;
    }
    int portA() const { return portA_; }
    int portB() const { return portB_; }

    // Both logs are fetched again on each call, so a result is a snapshot. The tests read port,
    // path, method, headers and body from entries of seen(), and path, bytes and done from entries
    // of sent().
    QJsonArray seen() { return get(a(QStringLiteral("/__seen"))).toArray(); }
    QJsonArray sent() { return get(a(QStringLiteral("/__sent"))).toArray(); }

private:
    // Fetches with a network manager of its own instead of api(), so looking at the logs does not
    // depend on the client under test or its timeout. A reply that is not JSON, or none within ten
    // seconds, becomes an empty object, which seen() and sent() turn into an empty array.
    static QJsonValue get(const QString &url)
    {
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context, so when the reply comes first and this function
        // returns, the pending shot cannot reach a destroyed loop.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }

    QProcess process_;
    int portA_ = 0;
    int portB_ = 0;
};

// Ticks on the event loop and keeps the longest gap between two ticks: a frozen UI thread
// shows as one long gap.
class Heartbeat
{
public:
    // The timer fires only while this thread runs an event loop, which is what makes a blocked
    // loop measurable. restart() reads the gap and begins the next one in a single call, so no
    // time is lost between ticks.
    Heartbeat()
    {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
            ++ticks_;
        });
        timer_.start();
    }
    // Includes the gap still open since the last tick. With 12 ms as the longest finished gap and
    // 3000 ms passed since the last tick, the answer is 3000; longest_ alone would hide that
    // freeze.
    qint64 longestGapMs() const { return std::max(longest_, clock_.elapsed()); }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
    int ticks_ = 0;
};

// What one request came to. When failure is set, value keeps its default null, because the
// exception left before the assignment.
struct Outcome
{
    QJsonValue value;
    std::optional<Failure> failure;
};

// Waits for api() and turns a thrown Failure into data, so a test can compare its kind and text.
// Exceptions of other types pass through.
Outcome run(QString path, std::optional<QJsonValue> body = std::nullopt,
            std::optional<QString> token = std::nullopt)
{
    Outcome out;
    try {
        out.value = test::await(api(std::move(path), std::move(body), std::move(token)), 60000);
    } catch (const Failure &f) {
        out.failure = f;
    }
    return out;
}

// Builds a path that makes the server answer with a redirect. The target is percent-encoded first,
// so its own "?" and "&" stay inside the "to" value: "/seen-here" with 308 gives
// "/redirect?to=%2Fseen-here&status=308".
QString redirectTo(const QString &target, int status)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("to"), QString::fromLatin1(QUrl::toPercentEncoding(target)));
    query.addQueryItem(QStringLiteral("status"), QString::number(status));
    return QStringLiteral("/redirect?") + query.query(QUrl::FullyEncoded);
}

} // namespace

// One server process serves all the tests of this class, and nothing here empties its logs between
// them. Checks therefore look at the newest entry, or at a path that must not appear at all.
class TstRestHostile : public QObject
{
    Q_OBJECT
    HostileServer server;

    // Searches from the end, so a data row finds its own request and not an earlier row's with the
    // same path. An empty object means that no such request arrived.
    QJsonObject lastSeen(const QString &path)
    {
        const QJsonArray all = server.seen();
        for (qsizetype i = all.size() - 1; i >= 0; --i)
            if (all[i][QStringLiteral("path")].toString() == path)
                return all[i].toObject();
        return {};
    }

private Q_SLOTS:
    // The ports are known only after start() has succeeded, so the base address is set second.
    void initTestCase()
    {
        QVERIFY(server.start());
        setBackendBaseUrl(server.a());
    }

    // Runs before each test function and each data row. It undoes the 400 ms limit of
    // silentServerTimesOut(), which would otherwise cut short slower replies in later tests.
    void init() { setApiTimeout(kApiTimeout); }

    void tokenStaysWithTheBackend_data()
    {
        // hops: where the backend's first answer sends the request ("B" another port, "A" the
        // backend itself, "A by name" its port under another host name).
        QTest::addColumn<QString>("hops");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("post");
        // 0 stands for the server's first port, the backend's, and 1 for the second.
        QTest::addColumn<int>("port");       // where the request ends
        QTest::addColumn<bool>("withToken"); // whether it still carries the token there
        QTest::addColumn<QString>("method");

        QTest::newRow("302 to another port") << "B" << 302 << false << 1 << false << "GET";
        QTest::newRow("307 GET to another port") << "B" << 307 << false << 1 << false << "GET";
        // A 303 turns the POST into a GET without a body, so this redirect may be followed to
        // another origin, unlike the 307 and 308 cases in bodiesStayWithTheBackend().
        QTest::newRow("303 POST to another host name")
            << "A by name" << 303 << true << 0 << false << "GET";
        // A 308 keeps method and body. On the same origin the request must arrive as the same POST
        // with its token.
        QTest::newRow("308 on the same origin") << "A" << 308 << true << 0 << true << "POST";
        QTest::newRow("302 on the same origin") << "A" << 302 << false << 0 << true << "GET";
        // A token dropped at the first foreign hop must not come back, even though the last hop is
        // the backend again.
        QTest::newRow("back to the backend after leaving it")
            << "B then A" << 302 << false << 0 << false << "GET";
    }

    void tokenStaysWithTheBackend()
    {
        QFETCH(QString, hops);
        QFETCH(int, status);
        QFETCH(bool, post);
        QFETCH(int, port);
        QFETCH(bool, withToken);
        QFETCH(QString, method);

        const QString end = QStringLiteral("/seen-here");
        // The last case below nests two redirects: the backend sends the request to the second
        // port, whose own redirect leads back. The inner target is encoded twice, one layer for
        // each server answer that unpacks it.
        QString path;
        if (hops == QLatin1String("B"))
            path = redirectTo(server.b(end), status);
        else if (hops == QLatin1String("A"))
            path = redirectTo(end, status); // a relative Location
        else if (hops == QLatin1String("A by name"))
            path = redirectTo(server.aByName(end), status);
        else
            path = redirectTo(server.b(redirectTo(server.a(end), status)), status);

        const QJsonObject body{{"picture", "base64…"}};
        const Outcome out = run(path, post ? std::optional<QJsonValue>(body) : std::nullopt,
                                QStringLiteral("secret-token-7"));
        // The message argument may be evaluated even when the check passes, so it must not
        // dereference an empty failure.
        QVERIFY2(!out.failure, out.failure ? qPrintable(out.failure->text()) : "");
        QCOMPARE(out.value, QJsonValue(QJsonObject{{"ok", true}}));

        const QJsonObject seen = lastSeen(end);
        // For "A by name" the port equals the backend's although the origin differs, so there the
        // header check below is the one that tells.
        QCOMPARE(seen["port"].toInt(), port == 0 ? server.portA() : server.portB());
        QCOMPARE(seen["method"].toString(), method);
        const QJsonObject headers = seen["headers"].toObject();
        QCOMPARE(headers.contains("authorization"), withToken);
        if (withToken)
            QCOMPARE(headers["authorization"].toString(), QStringLiteral("Bearer secret-token-7"));
        if (method == QLatin1String("POST"))
            QCOMPARE(QJsonDocument::fromJson(seen["body"].toString().toUtf8()).object(), body);
        // No hop anywhere else carried it either.
        for (const QJsonValue &request : server.seen())
            if (request["port"].toInt() == server.portB())
                QVERIFY(!request["headers"].toObject().contains("authorization"));
    }

    // A redirect that would send the body again, to any host but the backend, fails: the other
    // host receives nothing, and nothing it could answer is taken for the backend's reply.
    void bodiesStayWithTheBackend_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("withToken");
        // The sign-in rows carry no token: here the password in the body is what must not travel.
        const QJsonObject signIn{{"loginType", "member"},
                                 {"nickname", "omar"},
                                 {"password", "pass-7731"},
                                 {"deviceToken", "dev-1"}};
        QTest::newRow("sign-in by 307 to another port")
            << "/login" << 307 << "B" << signIn << false;
        QTest::newRow("sign-in by 308 to another host name")
            << "/login" << 308 << "A by name" << signIn << false;
        QTest::newRow("a like by 307 with the session")
            << "/profile/like" << 307 << "B" << QJsonObject{{"accountId", 7}} << true;
    }

    void bodiesStayWithTheBackend()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, elsewhere);
        QFETCH(QJsonObject, body);
        QFETCH(bool, withToken);
        // The ending makes a path that no other test asks for. Both sign-in rows share
        // "/login-elsewhere", so one request reaching it would fail the later row as well.
        const QString end = path + QStringLiteral("-elsewhere");
        const QString target =
            elsewhere == QLatin1String("B") ? server.b(end) : server.aByName(end);
        const Outcome out = run(redirectTo(target, status), body,
                                withToken ? std::optional<QString>(QStringLiteral("secret-token-7"))
                                          : std::nullopt);
        QVERIFY2(lastSeen(end).isEmpty(), "the other host received the request");
        QVERIFY(out.failure);
        QCOMPARE(out.failure->kind(), FailureKind::Network);
        // Only fixed parts of the text are compared, since the ports are learned at start-up.
        QVERIFY2(out.failure->text().startsWith(QLatin1String("ClientException: Redirect to ")) &&
                     out.failure->text().contains(QLatin1String("another host")),
                 qPrintable(out.failure->text()));
    }

    // The client has to stop by its own limit on hops and report a network failure, not a timeout.
    // The limit itself is not pinned here.
    void endlessRedirectsEnd()
    {
        const Outcome out = run(QStringLiteral("/loop"), std::nullopt, QStringLiteral("t"));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->text(), QStringLiteral("ClientException: Too many redirects"));
        QCOMPARE(out.failure->kind(), FailureKind::Network);
    }

    void picturesCarryNoTokenAcrossRedirects()
    {
        NetworkImages &images = NetworkImages::instance();
        // Emptied first, so that the picture has to be fetched over the network and the redirect
        // is really followed.
        images.clear();
        const QString url = server.a(redirectTo(server.b(QStringLiteral("/picture.png")), 302));
        bool settled = false;
        bool ok = false;
        QObject::connect(&images, &NetworkImages::settled, &images,
                         [&](const QString &u, bool good) {
                             // The signal reports any picture that settles, so others are filtered
                             // out by address.
                             if (u == url) {
                                 settled = true;
                                 ok = good;
                             }
                         });
        // The first call finds nothing cached, returns a null image and starts the fetch. Once
        // settled has fired, the same call returns the picture.
        QVERIFY(images.image(url).isNull());
        QTRY_VERIFY(settled);
        QVERIFY(ok);
        QCOMPARE(images.image(url).size(), QSize(1, 1));
        const QJsonObject seen = lastSeen(QStringLiteral("/picture.png"));
        QCOMPARE(seen["port"].toInt(), server.portB());
        QVERIFY(!seen["headers"].toObject().contains("authorization"));
    }

    void silentServerTimesOut()
    {
        setApiTimeout(400ms);
        Heartbeat heart;
        QElapsedTimer clock;
        clock.start();
        const Outcome out = run(QStringLiteral("/silent"));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->kind(), FailureKind::Timeout);
        QVERIFY2(out.failure->text().startsWith(QLatin1String("TimeoutException")),
                 qPrintable(out.failure->text()));
        QVERIFY(clock.elapsed() >= 360); // coarse timers may fire a little early
        // Some 40 ticks fit into 400 ms. More than five is enough to prove that the event loop ran
        // during the wait, even on a busy machine.
        QVERIFY(heart.ticks() > 5);
    }

    void endlessBodiesAreCut_data()
    {
        QTest::addColumn<QString>("path");
        // Without a declared length the client must count the bytes as they come; with one, as in
        // the third row, the reply must fail with the very same text.
        QTest::newRow("/rooms, 100 MB, no length given") << "/rooms";
        QTest::newRow("/health, 100 MB, no length given") << "/health";
        QTest::newRow("/rooms, 100 MB, length given") << "/rooms?length=1";
        // 9 MB against a cap of 8 MB; largeValidReplyIsReadWhole() holds the other side with 7 MB.
        QTest::newRow("just over the cap") << "/huge?mb=9";
    }

    void endlessBodiesAreCut()
    {
        QFETCH(QString, path);
        Heartbeat heart;
        const Outcome out = run(path);
        QVERIFY(out.failure);
        QCOMPARE(out.failure->kind(), FailureKind::BadReply);
        QCOMPARE(out.failure->text(),
                 QStringLiteral("ClientException: The reply is larger than 8 MB and was not read"));
        // The window kept drawing all along (it froze for minutes when the body was read whole).
        QVERIFY2(heart.longestGapMs() < 2000 * test::timeScale(),
                 qPrintable(QString::number(heart.longestGapMs())));

        // The client hung up early: the server got nowhere near sending it all.
        QJsonObject entry;
        // The server's entry may be finished only after the client has already failed, so the log
        // is polled until the newest entry has this row's path and is marked done.
        QVERIFY(test::waitUntil([&] {
            const QJsonArray sent = server.sent();
            entry = sent.isEmpty() ? QJsonObject() : sent.last().toObject();
            return entry["path"].toString() == path && entry["done"].toBool();
        }));
        // The bound lies well above the 8 MB cap because data already in socket buffers counts as
        // sent, yet far below the 100 MB of the endless replies.
        QVERIFY2(entry["bytes"].toDouble() < 40.0 * 1024 * 1024,
                 qPrintable(QString::number(entry["bytes"].toDouble())));
    }

    // A body that stops early must be reported as a network failure, not handed on as if it were
    // complete.
    void replyCutShortFails()
    {
        const Outcome out = run(QStringLiteral("/cut"));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->kind(), FailureKind::Network);
        QVERIFY2(out.failure->text().startsWith(QLatin1String("ClientException: ")),
                 qPrintable(out.failure->text()));
    }

    void largeValidReplyIsReadWhole()
    {
        Heartbeat heart;
        const Outcome out = run(QStringLiteral("/big-ok?mb=7"));
        QVERIFY2(!out.failure, out.failure ? qPrintable(out.failure->text()) : "");
        const QJsonArray rooms = out.value.toArray();
        QVERIFY(rooms.size() > 30000);
        // The last entry proves that the tail arrived. Each of its 100 letters takes two bytes in
        // UTF-8, so text decoded piece by piece could break at a chunk border and would not match.
        QCOMPARE(rooms.last()["name"].toString(), QString(100, QChar(0x0628)));
        QVERIFY(heart.ticks() > 0);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // pictures need it
    // Declared after the application, so it is destroyed first and the server process is stopped
    // while the application still exists.
    TstRestHostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rest_hostile.moc"
