// CPU per Socket.IO round trip (an emit and its acknowledgement) at 100 B, 10 KB and 1 MB,
// ours against the official Node client, both against the backend double in the same run.
// Run by hand: build/bench/socketio/bench_socketio [repeats] [--ours-only]
// (--ours-only skips the reference, for profiling our side alone)
// Prints one line per size: our µs per round trip, the reference's, and the ratio (≤ 1 is
// as cheap as the reference or cheaper). The median of the repeats counts.

#include "platform/base/async.h"
#include "platform/socketio/socket_io_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tilmo;
using namespace tilmo::socketio;
using namespace std::chrono_literals;

namespace {

// Measures the CPU time our client and the reference client spend on acknowledged echoes of
// growing size. main starts a backend process, logs in over HTTP for a token and connects our
// client with it. Each repeat then times every size through ours() and, unless told to skip it,
// runs the reference in a fresh process against the same URL and token. Results are paired by
// their index in kSizes, so both sides must keep that order, and the table shows the medians.
struct Size
{
    int bytes;
    int count;
};
// Counts shrink as payloads grow: 3000 trips carry about 300 KB each way, 60 trips of 1 MB about
// 60 MB.
constexpr Size kSizes[] = {{100, 3000}, {10 * 1024, 1500}, {1024 * 1024, 60}};

// User plus system time of this process, all its threads included. Child processes are not
// counted, so the backend and the reference add nothing to our figure.
double cpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// Blocks in a local event loop until the reply finishes. deleteLater() only schedules the
// deletion, so the reply can still be read on the return line.
QByteArray post(const QString &url, const QJsonObject &body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = nam.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->readAll();
}

// Our client: `count` round trips one after another; CPU µs per round trip.
double ours(SocketIoClient &client, const Size &size)
{
    // The fill character is one byte in UTF-8, so the body's length in characters equals its size
    // in bytes, which the check on the echo relies on.
    const QJsonObject payload{{"body", QString(size.bytes, QLatin1Char('x'))}};
    bool failed = false;
    // Keeps one trip in flight: each acknowledgement starts the next. The callbacks capture locals
    // by reference, which holds because loop.exec() returns only once the last answer, or a failed
    // one, calls quit().
    auto roundTrips = [&](int n) {
        int left = n;
        QEventLoop loop;
        std::function<void()> next = [&] {
            client.emitWithAck(QStringLiteral("echo"), {payload}, 30s, [&](const AckResult &r) {
                const QJsonObject answer = r.args.first().toObject();
                if (!r.acknowledged() || !answer.value("ok").toBool() ||
                    answer.value("data").toObject().value("body").toString().size() != size.bytes)
                    failed = true;
                if (--left == 0 || failed)
                    loop.quit();
                else
                    next();
            });
        };
        next();
        loop.exec();
    };
    // A tenth of the count, at least 3: 300, 150 and 6 trips for the present sizes. A failure here
    // stays set, so the measured run stops at its first answer and the process exits below.
    roundTrips(std::max(3, size.count / 10)); // warm up
    const double before = cpuMicros();
    roundTrips(size.count);
    const double used = cpuMicros() - before;
    if (failed) {
        std::fprintf(stderr, "a round trip of %d bytes failed\n", size.bytes);
        std::exit(1);
    }
    return used / size.count;
}

// The reference client in its own process, same sizes and counts.
std::vector<double> reference(const QString &url, const QString &token)
{
    QStringList args{QStringLiteral(TILMO_BENCH_REFERENCE), url, token};
    for (const Size &s : kSizes)
        args << QStringLiteral("%1:%2").arg(s.bytes).arg(s.count);
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral(TILMO_BENCH_NODE), args);
    node.waitForFinished(600000);
    // The second word of each non-empty output line is the figure. There must be exactly one line
    // per size, or the run ends.
    std::vector<double> out;
    for (const QByteArray &line : node.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            out.push_back(line.split(' ').value(1).toDouble());
    if (node.exitCode() != 0 || out.size() != std::size(kSizes)) {
        std::fprintf(stderr, "the reference client failed\n");
        std::exit(1);
    }
    return out;
}

// Needs at least one value. For an even count it takes the upper middle: of 4 values, the third
// smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const bool oursOnly = argc > 2 && QByteArray(argv[2]) == "--ours-only";

    QProcess backend;
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backend.start(QStringLiteral(TILMO_BENCH_NODE),
                  {QStringLiteral(TILMO_BENCH_BACKEND_DIR "/server.js"), QStringLiteral("--port"),
                   QStringLiteral("0"), QStringLiteral("--test-mode"),
                   QStringLiteral("--exit-with-stdin")});
    QByteArray line;
    // Output may arrive in pieces, so it is gathered up to the first newline. The second word of
    // that line is the port used in the URL.
    while (!line.contains('\n') && backend.waitForReadyRead(15000))
        line += backend.readAllStandardOutput();
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() < 2 || words[0] != "listening") {
        std::fprintf(stderr, "the backend double did not start\n");
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(words[1]);
    const QJsonObject session =
        QJsonDocument::fromJson(post(url + QStringLiteral("/login"),
                                     {{"roomId", 1}, {"type", "visitor"}, {"nickname", "bench"}}))
            .object();
    const QString token = session.value("token").toString();

    SocketIoOptions options;
    options.auth = QJsonObject{{"token", token}};
    SocketIoClient client(url, options);
    client.connectToServer();
    QElapsedTimer clock;
    clock.start();
    // The connection advances through the event loop, so events are processed here while waiting,
    // for about 10 seconds at most.
    while (!client.isConnected() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!client.isConnected()) {
        std::fprintf(stderr, "could not connect: %s\n", qPrintable(client.stateReason()));
        return 1;
    }

    std::vector<std::vector<double>> mine(std::size(kSizes)), theirs(std::size(kSizes));
    for (int r = 0; r < repeats; ++r) {
        for (size_t i = 0; i < std::size(kSizes); ++i)
            mine[i].push_back(ours(client, kSizes[i]));
        // Without the reference, 1.0 stands in for each size, so the ratio column simply repeats
        // our own figure.
        const std::vector<double> ref =
            oursOnly ? std::vector<double>(std::size(kSizes), 1.0) : reference(url, token);
        for (size_t i = 0; i < std::size(kSizes); ++i)
            theirs[i].push_back(ref[i]);
    }

    std::printf("%-10s %16s %16s %8s\n", "payload", "ours µs/trip", "node µs/trip", "ratio");
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        const double a = median(mine[i]);
        const double b = median(theirs[i]);
        std::printf("%-10d %16.1f %16.1f %8.2f\n", kSizes[i].bytes, a, b, a / b);
    }
    client.disconnectFromServer();
    // Closing the backend's standard input is its cue to exit, as it was started with
    // --exit-with-stdin.
    backend.closeWriteChannel();
    backend.waitForFinished(3000);
    return 0;
}
