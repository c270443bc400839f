/*
 * Runs the Node.js server double as a child process and talks to it over HTTP, blocking until each
 * step is over. start() launches the script, reads the port from its output and points the
 * application's backend address there; that has to succeed before the HTTP calls, since url() is
 * built from port_. Sign-ins and the /__test/ control calls alike go through request(), which
 * waits in a nested event loop. stop() ends the process but keeps port_, which restart() relies
 * on.
 */
#include "tests/support/backend_double.h"

#include "platform/base/config.h"
#include "shell/api.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace tilmo::test {

BackendDouble::BackendDouble() = default;

BackendDouble::~BackendDouble()
{
    stop();
}

QString BackendDouble::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

bool BackendDouble::start(int port)
{
    stop();
    process_ = std::make_unique<QProcess>();
    process_->setProgram(QStringLiteral(TILMO_TEST_NODE));
    process_->setArguments({QStringLiteral(TILMO_TEST_BACKEND_DIR "/server.js"),
                            QStringLiteral("--port"), QString::number(port),
                            QStringLiteral("--test-mode"), QStringLiteral("--exit-with-stdin")});
    // Stderr stays apart so that a warning from Node can't end up in the line parsed below; it is
    // read only for the failure message.
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setReadChannel(QProcess::StandardOutput);
    process_->start();
    // Node needs about two seconds of CPU to start, which on a machine whose cores are all busy
    // stretched past a minute; the limit only bounds a double that hangs.
    constexpr int kStartLimitMs = 240000;
    if (!process_->waitForStarted(kStartLimitMs))
        return false;
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.contains('\n') && clock.elapsed() < kStartLimitMs) {
        // waitForReadyRead() also returns false when 500 ms pass without output, so only a process
        // that no longer runs ends the wait early.
        if (!process_->waitForReadyRead(500) && process_->state() != QProcess::Running)
            break;
        line += process_->readAll();
    }
    // A good start prints the word and the port: "listening 41873" gives port_ 41873, which is how
    // a start on port 0 learns its port. Empty output splits into a single word and fails here.
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() < 2 || words[0] != "listening") {
        qWarning("backend double did not start: %s %s", line.constData(),
                 process_->readAllStandardError().constData());
        return false;
    }
    // url() reads port_, so this comes before the base URL is set.
    port_ = words[1].toInt();
    setBackendBaseUrl(url());
    return true;
}

void BackendDouble::stop()
{
    if (!process_)
        return;
    // Started with --exit-with-stdin, the double takes the end of its input as the request to
    // quit; kill() is for one still running after 3 s.
    process_->closeWriteChannel();
    if (!process_->waitForFinished(3000)) {
        process_->kill();
        process_->waitForFinished(3000);
    }
    process_.reset();
}

bool BackendDouble::restart()
{
    const int port = port_;
    stop();
    return start(port);
}

QJsonValue BackendDouble::request(const QByteArray &verb, const QString &path,
                                  const QByteArray &body)
{
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(url() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = nam.sendCustomRequest(req, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // Ends with the finished reply or after 10 s, whichever comes first; after a time-out the code
    // below works on what has arrived. The HTTP status isn't looked at, so an error's body is
    // returned like any other.
    loop.exec();
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    try {
        return parseJsonValue(QString::fromUtf8(data));
    } catch (...) {
        return QJsonValue(QString::fromUtf8(data));
    }
}

QJsonValue BackendDouble::get(const QString &path)
{
    return request("GET", path, {});
}

QJsonValue BackendDouble::post(const QString &path, const QJsonValue &body)
{
    return request("POST", path, encodeJsonValue(body));
}

QJsonValue BackendDouble::del(const QString &path)
{
    return request("DELETE", path, {});
}

// An answer that isn't a JSON object, such as plain text, becomes an empty object.
QJsonObject BackendDouble::signInVisitor(const QJsonValue &roomId, const QString &nickname)
{
    return post(QStringLiteral("/login"),
                QJsonObject{{QStringLiteral("roomId"), roomId},
                            {QStringLiteral("type"), QStringLiteral("visitor")},
                            {QStringLiteral("nickname"), nickname}})
        .toObject();
}

QJsonObject BackendDouble::signInMember(const QJsonValue &roomId, const QString &username,
                                        const QString &password)
{
    return post(QStringLiteral("/login"),
                QJsonObject{{QStringLiteral("roomId"), roomId},
                            {QStringLiteral("type"), QStringLiteral("member")},
                            {QStringLiteral("nickname"), username},
                            {QStringLiteral("password"), password}})
        .toObject();
}

void BackendDouble::reset()
{
    post(QStringLiteral("/__test/reset"));
}

void BackendDouble::override(const QJsonObject &rule)
{
    post(QStringLiteral("/__test/override"), rule);
}

void BackendDouble::clearOverrides()
{
    del(QStringLiteral("/__test/override"));
}

QJsonArray BackendDouble::requests()
{
    return get(QStringLiteral("/__test/requests")).toArray();
}

void BackendDouble::push(const QString &event, const QJsonValue &data, const QJsonObject &target)
{
    QJsonObject body = target;
    body.insert(QStringLiteral("event"), event);
    // Undefined, the default, leaves the key out, while a JSON null is sent as null.
    if (!data.isUndefined())
        body.insert(QStringLiteral("data"), data);
    post(QStringLiteral("/__test/push"), body);
}

} // namespace tilmo::test
