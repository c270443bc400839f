// Our LiveKit client against a voice server that misbehaves on purpose (hostile_voice_server.js):
// keep-alive timings that overflow, a message larger than any the protocol sends, an error
// explanation that never ends, and a participant with tens of thousands of tracks.

#include "platform/base/failure.h"
#include "platform/voice/livekit/livekit_room_client.h"
#include "platform/voice/livekit/signal_channel.h"
#include "tests/support/await.h"
#include "tests/support/pulse_null_sink.h"
#include "tests/support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <memory>

using namespace tilmo;
using namespace tilmo::voice;
using tilmo::voice::livekit::SignalChannel;
using namespace std::chrono_literals;

namespace {

// Runs the server script as a child process for as long as the object lives. The port is known
// only once start() has returned true, so url() and get() are of use only after that.
class HostileVoiceServer
{
public:
    bool start()
    {
        process_.setProgram(QStringLiteral(TILMO_TEST_NODE));
        process_.setArguments({QStringLiteral(TILMO_HOSTILE_VOICE_SERVER)});
        // Only the error output is passed through to the test's own; standard output stays
        // readable here, because the port is announced on it.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::endWithParent(process_);
        process_.start();
        if (!process_.waitForStarted(10000))
            return false;
        // The announcement can come in pieces, so they are added up until a line end. "listening
        // 40123" gives two words and port 40123; any other form counts as a failed start.
        QByteArray line;
        if (!test::waitUntil(
                [&] {
                    line += process_.readAllStandardOutput();
                    return line.contains('\n');
                },
                15000))
            return false;
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() != 2 || words[0] != "listening")
            return false;
        port_ = words[1].toInt();
        return true;
    }
    ~HostileVoiceServer()
    {
        // Closes the child's input first and gives it three seconds to finish by itself before
        // killing it. The last wait lets a killed process end before the QProcess is destroyed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(port_); }
    QJsonObject get(const QString &path) const
    {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_) + path)));
        test::waitUntil([&] { return reply->isFinished(); }, 10000);
        // A reply that is not a JSON object turns into an empty one, in which a missing number
        // reads as 0.
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace

class TstVoiceHostile : public QObject
{
    Q_OBJECT
    test::PulseNullSink sound;
    HostileVoiceServer server;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(sound.start(&why), qPrintable(why));
        test::initAppEnvironment();
        QVERIFY(server.start());
    }

    // Interval and timeout go in as seconds, and the expected values are milliseconds. Without a
    // usable interval 5000 is expected, and none goes above 60000. Without a usable timeout the
    // pong wait is three times the clamped interval, so 1 gives 1000 and 3000; its top is 180000.
    void serverTimingsAreClamped_data()
    {
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("timeout");
        QTest::addColumn<qint64>("pingMs");
        QTest::addColumn<qint64>("pongMs");
        constexpr qint64 kTop = 2147483647; // 2^31 - 1, the top of the field
        QTest::newRow("0: none given") << qint64(0) << qint64(0) << qint64(5000) << qint64(15000);
        QTest::newRow("negative") << qint64(-5) << qint64(-1) << qint64(5000) << qint64(15000);
        QTest::newRow("1") << qint64(1) << qint64(0) << qint64(1000) << qint64(3000);
        QTest::newRow("5 with 15") << qint64(5) << qint64(15) << qint64(5000) << qint64(15000);
        QTest::newRow("5 with 1") << qint64(5) << qint64(1) << qint64(5000) << qint64(2000);
        // 2147483 s is 2,147,483,000 ms, just under 2^31 - 1, but three times that is
        // 6,442,449,000.
        QTest::newRow("2,147,483: its milliseconds fit, three intervals do not")
            << qint64(2147483) << qint64(0) << qint64(60000) << qint64(180000);
        // 115,964,117,000 ms is 27 times 2^32 plus 8, so 32-bit arithmetic would leave an interval
        // of 8 ms.
        QTest::newRow("115,964,117: its milliseconds wrap")
            << qint64(115964117) << qint64(0) << qint64(60000) << qint64(180000);
        QTest::newRow("2^31 - 1 for both") << kTop << kTop << qint64(60000) << qint64(180000);
        QTest::newRow("5 with 2^31 - 1") << qint64(5) << kTop << qint64(5000) << qint64(180000);
    }

    void serverTimingsAreClamped()
    {
        QFETCH(qint64, interval);
        QFETCH(qint64, timeout);
        QFETCH(qint64, pingMs);
        QFETCH(qint64, pongMs);
        // The calculation is checked directly first, as this also takes the negative row, which
        // goes no further than the range check below.
        const SignalChannel::PingTimings timings = SignalChannel::pingTimings(interval, timeout);
        QCOMPARE(qint64(timings.interval.count()), pingMs);
        QCOMPARE(qint64(timings.timeout.count()), pongMs);

        // And on a connection: the join response's numbers as the server sent them.
        if (interval < 0 || interval > 2147483647 || timeout < 0 || timeout > 2147483647)
            return;
        SignalChannel channel;
        // The token tells the server what to do: "ping:5:15" has it send an interval of 5 and a
        // timeout of 15 in its join response.
        test::await(channel.open(server.url(),
                                 QStringLiteral("ping:%1:%2").arg(interval).arg(timeout), true));
        QCOMPARE(qint64(channel.pingInterval().count()), pingMs);
        QCOMPARE(qint64(channel.pongTimeout().count()), pongMs);
        channel.close();
    }

    void aMessagePastTheBoundDropsTheConnection()
    {
        SignalChannel channel;
        QString lost;
        // Both callbacks are set before the channel opens, so nothing that arrives straight after
        // the join is missed.
        channel.onLost = [&](const QString &reason) {
            lost = reason;
        };
        int messages = 0;
        channel.onMessage = [&](const ::livekit::SignalResponse &) {
            ++messages;
        };
        // Half again the bound: a message of that size is not read.
        const qint64 size = SignalChannel::kMaxMessageBytes + SignalChannel::kMaxMessageBytes / 2;
        test::await(channel.open(server.url(), QStringLiteral("big:%1").arg(size), true));
        // Opening succeeds and the loss comes later, so it has to be waited for. The message count
        // then shows that the oversized message was not delivered before the connection went.
        QVERIFY(test::waitUntil([&] { return !lost.isEmpty(); }, 20000));
        QCOMPARE(messages, 0);
        QVERIFY(!channel.isOpen());
    }

    void anEndlessExplanationIsCutShort()
    {
        SignalChannel channel;
        // The server's byte count is read before and after, so only the difference belongs to this
        // connection.
        const qint64 sentBefore =
            qint64(server.get(QStringLiteral("/__validate"))["bytes"].toDouble());
        QString text;
        try {
            test::await(channel.open(server.url(), QStringLiteral("endless"), true), 30000);
            // QFAIL returns from the test without throwing, so the handler below sees only what
            // open() threw.
            QFAIL("the refused connection opened");
        } catch (const Failure &f) {
            text = f.text();
            QVERIFY2(f.kind() == FailureKind::ServerRefusal, qPrintable(f.text().left(300)));
        }
        // The start of the explanation, told in one short line.
        QVERIFY2(text.startsWith(QStringLiteral("Exception: رفض خادم الصوت رمز الدخول: xxxx")),
                 qPrintable(text.left(200)));
        // The 100 characters on top leave room for the words put in front of the explanation.
        QVERIFY2(text.size() < SignalChannel::kMaxErrorTextChars + 100,
                 qPrintable(QString::number(text.size())));
        // Reading stopped soon after the bound: what the server got out is what sockets hold.
        const qint64 sent =
            qint64(server.get(QStringLiteral("/__validate"))["bytes"].toDouble()) - sentBefore;
        QVERIFY2(sent < 16 * 1024 * 1024, qPrintable(QString::number(sent)));
    }

    void aParticipantWithThousandsOfTracks()
    {
        QString why;
        // Where the LiveKit client is not available the test is skipped, not failed; the tests
        // above use only the signal channel.
        if (!liveKitAvailable(&why))
            QSKIP(qPrintable(why));
        std::unique_ptr<VoiceRoomClient> room = createLiveKitRoomClient();
        test::await(room->connectToRoom(server.url(), QStringLiteral("tracks:50000")), 60000);
        const QList<RemoteParticipant *> others = room->remoteParticipants();
        QCOMPARE(others.size(), 1);
        const qsizetype tracks = others.first()->audioTrackPublications().size();
        // More than zero shows that the participant's tracks are taken in at all, and at most 16
        // that the list stays bounded although 50,000 were asked for.
        QVERIFY2(tracks > 0 && tracks <= 16, qPrintable(QString::number(tracks)));
        test::await(room->disconnectFromRoom());
    }
};

// The test class is defined in this source file, so the code moc generates for it has to be
// included here, after the class.
QTEST_MAIN(TstVoiceHostile)
#include "tst_voice_hostile.moc"
