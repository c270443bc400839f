// The REST client against the backend double: methods, headers, decoding order, failures.

#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "shell/api.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tilmo;

namespace {

// Drives the REST client through api() and checks what reaches the server and what comes back.
// Most tests go through run(), which waits for one call and folds its result into an Outcome: a
// decoded value on success, the failure's text otherwise. The server is one BackendDouble shared
// by the whole class, started once and reset before each test, and tests script its answers with
// override() before they call. Charset decoding is checked directly on decodeReplyText(), without
// a request.
struct Outcome
{
    QJsonValue value;
    QString error;
};

// The body picks the method: std::nullopt sends a GET, while a present value, even an empty
// object, sends a POST.
Outcome run(QString path, std::optional<QJsonValue> body = std::nullopt,
            std::optional<QString> token = std::nullopt)
{
    Outcome out;
    try {
        // Only Failure is turned into text; another exception type would escape to the test
        // runner. When the call throws, value keeps its default, a JSON null, so check error
        // first.
        out.value = test::await(api(std::move(path), std::move(body), std::move(token)));
    } catch (const Failure &f) {
        out.error = f.text();
    }
    return out;
}

} // namespace

class TstApi : public QObject
{
    Q_OBJECT
    test::BackendDouble backend;

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, as none of them could reach a server.
    void initTestCase() { QVERIFY(backend.start()); }
    // Qt Test calls this before each test function and before each data row, so a scripted reply
    // or the 300 ms limit of the timeout test can't leak into the next one.
    void init()
    {
        backend.reset();
        setApiTimeout(kApiTimeout);
    }

    void getWithoutBodyPostWithEmptyMap()
    {
        const Outcome get = run(QStringLiteral("/__test/echo"));
        QVERIFY2(get.error.isEmpty(), qPrintable(get.error));
        QJsonObject echo = get.value.toObject();
        QCOMPARE(echo[QStringLiteral("method")].toString(), QStringLiteral("GET"));
        QCOMPARE(echo[QStringLiteral("body")].toString(), QString());
        // The GET announces a content type although it has no body, and without the charset that
        // the POST below adds.
        QCOMPARE(echo[QStringLiteral("headers")][QStringLiteral("content-type")].toString(),
                 QStringLiteral("application/json"));

        // An empty object is still a present body, so it must go out as a POST with the two
        // characters {} and not fall back to a GET.
        const Outcome post = run(QStringLiteral("/__test/echo"), QJsonObject());
        echo = post.value.toObject();
        QCOMPARE(echo[QStringLiteral("method")].toString(), QStringLiteral("POST"));
        QCOMPARE(echo[QStringLiteral("body")].toString(), QStringLiteral("{}"));
        QCOMPARE(echo[QStringLiteral("headers")][QStringLiteral("content-type")].toString(),
                 QStringLiteral("application/json; charset=utf-8"));
    }

    void bodyIsUtf8Json()
    {
        const QJsonObject body{{QStringLiteral("nickname"), QStringLiteral("سارة")},
                               {QStringLiteral("n"), 3}};
        const Outcome post = run(QStringLiteral("/__test/echo"), body);
        const QString sent = post.value.toObject()[QStringLiteral("body")].toString();
        // The sent text is parsed again before comparing, so spacing and key order don't matter
        // but a damaged Arabic letter does.
        QCOMPARE(QJsonDocument::fromJson(sent.toUtf8()).object(), body);
    }

    void bearerOnlyWithToken()
    {
        QJsonObject headers =
            run(QStringLiteral("/__test/echo")).value[QStringLiteral("headers")].toObject();
        // Asks whether the key exists, since reading a missing key would give the same empty
        // string as a blank header.
        QVERIFY(!headers.contains(QStringLiteral("authorization")));
        // The space and the slash in the token show that it goes into the header as it is, with no
        // escaping.
        headers = run(QStringLiteral("/__test/echo"), std::nullopt, QStringLiteral("tok en/1"))
                      .value[QStringLiteral("headers")]
                      .toObject();
        QCOMPARE(headers[QStringLiteral("authorization")].toString(),
                 QStringLiteral("Bearer tok en/1"));
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expectJson"); // the decoded value, compact; empty when failing
        QTest::addColumn<QString>(
            "expectError"); // exact text, or "FormatException" for any parser error

        const QString json = QStringLiteral("application/json");
        QTest::newRow("200 []") << 200 << "[]" << json << "[]"
                                << "";
        QTest::newRow("200 object") << 200 << R"({"a":1})" << json << R"({"a":1})"
                                    << "";
        QTest::newRow("200 scalar") << 200 << "42" << json << "42"
                                    << "";
        // An empty body isn't valid JSON, so it fails in the parser even when the status is a
        // success.
        QTest::newRow("204 empty") << 204 << "" << json << ""
                                   << "FormatException";
        QTest::newRow("200 empty") << 200 << "" << json << ""
                                   << "FormatException";
        // 399 still counts as a success and its body is returned; the rows from 400 up fail.
        QTest::newRow("399 decoded") << 399 << R"({"x":"y"})" << json << R"({"x":"y"})"
                                     << "";
        QTest::newRow("400 invalid session")
            << 400 << R"({"error":"invalid session"})" << json << ""
            << "Exception: invalid session";
        // Valid JSON without an error text gives the bare word, with no colon after it.
        QTest::newRow("500 {}") << 500 << "{}" << json << ""
                                << "Exception";
        // The parser's error wins over the status: the body is decoded first, so a 500 with HTML
        // never gets as far as the server's error text.
        QTest::newRow("500 html") << 500 << "<html><body>oops</body></html>"
                                  << "text/html"
                                  << ""
                                  << "FormatException";
        QTest::newRow("503 error text") << 503 << R"({"error":"maintenance"})" << json << ""
                                        << "Exception: maintenance";
        QTest::newRow("utf8 without charset") << 200 << R"({"n":"نور"})" << json << R"({"n":"نور"})"
                                              << "";
    }

    void replies()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        QFETCH(QString, expectJson);
        QFETCH(QString, expectError);
        backend.override({{QStringLiteral("path"), QStringLiteral("/probe")},
                          {QStringLiteral("status"), status},
                          {QStringLiteral("body"), body},
                          {QStringLiteral("contentType"), contentType}});
        const Outcome out = run(QStringLiteral("/probe"));
        // An empty expectError means success. FormatException is matched as a prefix because the
        // parser's details follow it; other texts must match exactly.
        if (expectError.isEmpty()) {
            QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
            QCOMPARE(out.value, parseJsonValue(expectJson));
        } else if (expectError == QLatin1String("FormatException")) {
            QVERIFY2(out.error.startsWith(QLatin1String("FormatException")), qPrintable(out.error));
        } else {
            QCOMPARE(out.error, expectError);
        }
    }

    void decodingByCharset_data()
    {
        // Byte columns keep the input exact, with no text conversion before decodeReplyText() sees
        // it.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text"); // empty: fails
        // The quotes stay in the expected text because this step only decodes characters and
        // doesn't parse JSON.
        QTest::newRow("json defaults to utf-8")
            << QByteArray("\"\xc3\xa9\"") << QByteArray("application/json")
            << QStringLiteral("\"é\"");
        // The same two bytes as above, C3 A9, now read one by one as Latin-1, so they become two
        // characters.
        QTest::newRow("no type is latin-1")
            << QByteArray("\"\xc3\xa9\"") << QByteArray() << QStringLiteral("\"Ã©\"");
        // A lone E9 is é in Latin-1 but malformed in UTF-8, so this passes only if the named
        // charset is used.
        QTest::newRow("named charset")
            << QByteArray("\"\xe9\"") << QByteArray("text/plain; charset=ISO-8859-1")
            << QStringLiteral("\"é\"");
        QTest::newRow("unknown charset is latin-1")
            << QByteArray("\"\xe9\"") << QByteArray("text/plain; charset=x-nothing")
            << QStringLiteral("\"é\"");
        // FF and FE can't occur in UTF-8. The decoder must throw here and not put replacement
        // characters in their place.
        QTest::newRow("malformed utf-8 fails")
            << QByteArray("\"\xff\xfe\"") << QByteArray("application/json; charset=utf-8")
            << QString();
    }

    void decodingByCharset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, text);
        if (text.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(Failure, decodeReplyText(body, contentType));
            return;
        }
        QCOMPARE(decodeReplyText(body, contentType), text);
    }

    void timeoutFailsAtOnceAndDropsTheLateAnswer()
    {
        // The limit is 300 ms and the answer is due after 1200 ms, so the bound of 1000 ms below
        // can hold only if the call ended without waiting for the answer.
        setApiTimeout(std::chrono::milliseconds(300));
        backend.override({{QStringLiteral("path"), QStringLiteral("/slow")},
                          {QStringLiteral("delayMs"), 1200},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"), QStringLiteral("{}")}});
        QElapsedTimer clock;
        clock.start();
        const Outcome out = run(QStringLiteral("/slow"));
        QVERIFY2(out.error.contains(QLatin1String("TimeoutException")), qPrintable(out.error));
        QVERIFY(clock.elapsed() < 1000);
        // The late reply arrives and is dropped without trouble.
        QTest::qWait(1300);
    }

    void networkFailureIsTheClientsOwn()
    {
        // Listening without a port number lets the system choose a free one; closing the server
        // then leaves a port where a connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        const QString saved = backendBaseUrl();
        setBackendBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        const Outcome out = run(QStringLiteral("/health"));
        // The base address is shared by later tests, so it is restored before the checks: a
        // failing QVERIFY returns from the function at once.
        setBackendBaseUrl(saved);
        QVERIFY(!out.error.isEmpty());
        // The Exception prefix belongs to errors the server answered with. A refused connection
        // must read differently from those and from a timeout.
        QVERIFY(!out.error.startsWith(QLatin1String("Exception")));
        QVERIFY(!out.error.contains(QLatin1String("TimeoutException")));
    }

    void concurrentCallsAreIndependent()
    {
        backend.override({{QStringLiteral("path"), QStringLiteral("/slow")},
                          {QStringLiteral("delayMs"), 400},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"), QStringLiteral("[1]")}});
        // Both calls are made before either is awaited, and the later one is awaited first. If the
        // replies were swapped or queued behind one another, the object with ok or the one-element
        // array would not match.
        auto slow = api(QStringLiteral("/slow"));
        auto fast = api(QStringLiteral("/health"));
        const QJsonValue f = test::await(std::move(fast));
        QVERIFY(f.toObject()[QStringLiteral("ok")].toBool());
        QCOMPARE(test::await(std::move(slow)).toArray().size(), 1);
    }
};

// Runs the private slots in the order they are declared; a slot ending in _data supplies the rows
// for its namesake.
QTEST_MAIN(TstApi)
#include "tst_api.moc"
