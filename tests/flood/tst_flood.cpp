// Server events in bursts of a thousand a second, at a room window on the backend double with
// its sounds playing: the room survives each kind with at most one warning dialog at a time,
// reactions capped on screen, the warning line drained by confirming it, and the room still
// answering after.

#include "platform/ui/overlay.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/pulse_null_sink.h"
#include "tests/support/test_env.h"
#include "vip/floating_reactions.h"

#include <QAbstractAnimation>
#include <QPushButton>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {
constexpr int kPerSecond = 1000;
constexpr double kSeconds = 3;
constexpr int kReactionCap = 22;

// Watches the window on every pass of the event loop while a burst runs.
struct Watch
{
    int mostDialogs = 0;
    int mostFlights = 0;
    qsizetype mostWaiting = 0;
    int mostStateAnimations = 0; // the room's own timers (each reaction's end among them)
};

QPushButton *confirmButton(QWidget *dialog)
{
    for (auto *b : dialog->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("تم الاطلاع"))
            return b;
    return nullptr;
}
} // namespace

class TstFlood : public QObject
{
    Q_OBJECT
    // The room's sounds and music really play, to a null sink.
    PulseNullSink sound;
    BackendDouble backend;

    bool burstsRunning()
    {
        return !backend.get(QStringLiteral("/__test/burst")).toArray().isEmpty();
    }

    // Runs until the double has sent the whole burst, sampling the window meanwhile.
    Watch ride(RoomWindow &w)
    {
        Watch watch;
        auto *flights = w.frame->findChild<TilmoFloatingReactionsOverlay *>();
        auto sample = [&] {
            watch.mostDialogs = std::max(watch.mostDialogs, w.overlay()->entryCount());
            if (flights)
                watch.mostFlights = std::max(watch.mostFlights, flights->flightCount());
            watch.mostWaiting =
                std::max(watch.mostWaiting, w.state()->chat().waitingWarnings().size());
            watch.mostStateAnimations =
                std::max(watch.mostStateAnimations,
                         int(w.state()->findChildren<QAbstractAnimation *>().size()));
        };
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, sample);
        probe.start(2);
        for (int i = 0; i < 600 && burstsRunning(); ++i)
            QTest::qWait(50);
        // What was in flight when the burst ended lands.
        QTest::qWait(300);
        sample();
        return watch;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(sound.start(&why), qPrintable(why));
        initAppEnvironment();
        installScriptedVoice();
        QVERIFY(backend.start());
        defaultVoiceRoomConfig() = fastConfig();
    }
    void init() { backend.reset(); }

    void aBurstOfEachKindIsSurvived_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("burst");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<bool>("toMe"); // the burst goes to this user's session

        QTest::newRow("live warnings, each with its log entry")
            << "/__test/burst"
            << QJsonObject{{"event", "user:warning"},
                           {"idKey", "noticeId"},
                           {"data", QJsonObject{{"fromNickname", "سارة"},
                                                {"fromRole", "admin"},
                                                {"message", "التزم بالقوانين"}}}}
            << true << true;
        QTest::newRow("live warnings for the whole room, no log entry")
            << "/__test/burst"
            << QJsonObject{{"event", "user:warning"},
                           {"uniqueIds", false},
                           {"data", QJsonObject{{"message", "تحذير للجميع"}}}}
            << true << false;
        QTest::newRow("warnings written to the room log")
            << "/__test/room/notice-burst" << QJsonObject{} << true << true;
        QTest::newRow("reactions")
            << "/__test/burst"
            << QJsonObject{{"event", "room:reaction"},
                           {"data", QJsonObject{{"emoji", "🔥"}, {"nickname", "ضيف"}}}}
            << false << false;
        QTest::newRow("chat refreshes with new messages")
            << "/__test/room/chat-burst" << QJsonObject{{"roomId", 1}} << false << false;
        QTest::newRow("presence refreshes")
            << "/__test/burst" << QJsonObject{{"event", "presence:refresh"}} << false << false;
        QTest::newRow("mention notices")
            << "/__test/burst"
            << QJsonObject{{"event", "chat:mention"},
                           {"data", QJsonObject{{"fromNickname", "علي"}, {"body", "@نور تعال"}}}}
            << false << true;
        QTest::newRow("private message notices")
            << "/__test/burst"
            << QJsonObject{{"event", "chat:private_notify"}, {"data", QJsonObject{{"fromId", "x"}}}}
            << false << true;
        QTest::newRow("private message notices, each from a new sender")
            << "/__test/burst"
            << QJsonObject{{"event", "chat:private_notify"},
                           {"idKey", "fromId"},
                           {"data", QJsonObject{{"fromId", "x"}}}}
            << false << true;
        // Another DJ's state each time, each asking for a restart of the player.
        QTest::newRow("music states")
            << "/__test/burst"
            << QJsonObject{{"event", "music:sync"},
                           {"data", QJsonObject{{"playing", true},
                                                {"djId", "dj_elsewhere"},
                                                {"djNickname", "دي جي"},
                                                {"title", "أغنية الغرفة"},
                                                {"kind", "asset"},
                                                {"src", "velora_owner.wav"}}}}
            << false << false;
        QTest::newRow("entrances")
            << "/__test/burst"
            << QJsonObject{{"event", "velora:entry"},
                           {"data", QJsonObject{{"role", "owner"}, {"nickname", "المالك"}}}}
            << false << false;
    }

    void aBurstOfEachKindIsSurvived()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, burst);
        QFETCH(bool, warns);
        QFETCH(bool, toMe);

        RoomWindow w(QSize(890, 700));
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        w.open(me, roomOne(backend));
        // A chat the size a server sends back, so each reload carries a real list.
        backend.post("/__test/room/history-limit", QJsonObject{{"limit", 200}});
        backend.post("/__test/room/seed-chat", QJsonObject{{"roomId", 1}, {"count", 200}});
        QTRY_COMPARE(w.state()->chat().messages().size(), 200);

        burst.insert("perSecond", kPerSecond);
        burst.insert("seconds", kSeconds);
        if (toMe)
            burst.insert("sessionId", me.id());
        else if (!burst.contains("roomId"))
            burst.insert("roomId", 1);
        const QJsonValue started = backend.post(path, burst);
        QCOMPARE(started.toObject().value("total").toInt(), int(kPerSecond * kSeconds));

        const Watch watch = ride(w);
        QVERIFY(w.room && w.state()->mounted());
        QVERIFY(!w.state()->leaving());
        QVERIFY2(watch.mostDialogs <= 1, qPrintable(QString::number(watch.mostDialogs)));
        QVERIFY2(watch.mostFlights <= kReactionCap, qPrintable(QString::number(watch.mostFlights)));
        QVERIFY(w.state()->effects().floatingReactions().size() <= kReactionCap);
        QVERIFY(watch.mostWaiting < 50);
        // Work that outlives an event stays bounded however many came.
        QVERIFY2(watch.mostStateAnimations <= kReactionCap + 10,
                 qPrintable(QString::number(watch.mostStateAnimations)));

        if (burst.value("event") == QLatin1String("music:sync")) {
            // The newest state won: the room's music plays here.
            auto *player = RoomTestSeam(*w.state()).musicPlayer();
            QTRY_COMPARE_WITH_TIMEOUT(player->state(), audio::AudioPlayer::State::Playing, 10000);
            QCOMPARE(w.state()->music().origin(), MusicOrigin::FromRoom);
            QCOMPARE(w.state()->music().title().value_or(QString()),
                     QStringLiteral("أغنية الغرفة"));
        }

        // Confirming each warning opens the next until the line is empty.
        int confirmed = 0;
        while (QWidget *dialog = w.overlay()->topEntry()) {
            QPushButton *button = confirmButton(dialog);
            QVERIFY(button);
            button->click();
            ++confirmed;
            QVERIFY(confirmed <= 100);
            w.settle();
            QVERIFY(w.overlay()->entryCount() <= 1);
        }
        QCOMPARE(confirmed > 0, warns);
        QVERIFY(w.state()->chat().waitingWarnings().isEmpty());
        QVERIFY(!w.state()->chat().warningOnScreen());

        // The room still answers: a message sent now comes back in its chat.
        backend.post("/__test/room/message",
                     QJsonObject{{"roomId", 1}, {"body", "بعد العاصفة"}, {"nickname", "علي"}});
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto &m = w.state()->chat().messages();
                return !m.isEmpty() && m.last().body() == QStringLiteral("بعد العاصفة");
            }(),
            10000);
    }
};

QTEST_MAIN(TstFlood)
#include "tst_flood.moc"
