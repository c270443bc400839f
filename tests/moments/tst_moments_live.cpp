// The moments between real clients on the backend double: reactions reach the others and
// come back to the sender only once, a contest runs to a winner both see, and a VIP's arrival
// queues its entrance in the room.

#include "platform/base/async.h"
#include "room/standard/contest_dialog.h"
#include "tests/support/room_fixture.h"

#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<RoomClient> enter(BackendDouble &backend, const SessionInfo &session)
{
    VoiceRoomConfig config = fastConfig();
    config.reactionLifetime = 2700ms;
    auto c = std::make_unique<RoomClient>(session, roomOne(backend), config);
    c->state->initState();
    if (!waitUntil([&] {
            const VoiceRoomState &s = *c->state;
            return s.presence().ready() && s.seats().requestsLoadedOnce() &&
                   (s.voice().connected() || !s.banners().errorText().isEmpty());
        }))
        qWarning("room did not come up: %s", qPrintable(c->state->banners().errorText()));
    return c;
}

bool shows(const VoiceRoomState &s, const QString &emoji, const QString &nickname)
{
    for (const FloatingReactionRecord &r : s.effects().floatingReactions())
        if (r.emoji() == emoji && r.nickname() == nickname)
            return true;
    return false;
}

} // namespace

class TstMomentsLive : public QObject
{
    Q_OBJECT
    BackendDouble backend;

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
    }
    void init() { backend.reset(); }

    void reactionsFloatOnBothScreens()
    {
        auto a = enter(backend, signIn(backend, QStringLiteral("نور")));
        auto b = enter(backend, signIn(backend, QStringLiteral("بسمة")));
        detach(a->state->sendLiveReaction(QStringLiteral("🔥")));
        QTRY_VERIFY(shows(*b->state, QStringLiteral("🔥"), QStringLiteral("نور")));
        detach(b->state->sendLiveReaction(QStringLiteral("👑")));
        QTRY_VERIFY(shows(*a->state, QStringLiteral("👑"), QStringLiteral("بسمة")));
        // Each sees its own once: the server's echo was recognised.
        QTest::qWait(200);
        QCOMPARE(a->state->effects().floatingReactions().size(), 2);
        QCOMPARE(b->state->effects().floatingReactions().size(), 2);
    }

    void staffRunAContestToAWinnerBothSee()
    {
        auto staff = enter(backend, signIn(backend, QString(), QStringLiteral("member_omar"),
                                           QStringLiteral("member-pass")));
        auto guest = enter(backend, signIn(backend, QStringLiteral("بسمة")));
        // The first contest of an idle room.
        QVERIFY(!staff->state->effects().contest());
        bool started = false;
        detach([](VoiceRoomState *s, bool *out) -> QCoro::Task<> {
            *out = co_await s->startContest("quiz", " من غنى؟ ", " تاج ", 30);
        }(staff->state.get(), &started));
        QTRY_VERIFY(guest->state->effects().contest());
        // The server's broadcast can reach the guest before its acknowledgement reaches staff.
        QTRY_VERIFY(started);
        QCOMPARE(guest->state->effects().contest()->title(), QStringLiteral("من غنى؟"));
        QVERIFY(guest->state->effects().contest()->active());
        QTRY_VERIFY(staff->state->presence().users().size() >= 2);

        std::mt19937 random(3);
        const PresenceUser winner = *drawContestWinner(staff->state->presence().users(), random);
        detach(staff->state->declareContestWinner(winner));
        QTRY_VERIFY(guest->state->effects().contest() &&
                    guest->state->effects().contest()->has("winnerNickname"));
        QCOMPARE(guest->state->effects().contest()->winnerNickname(), winner.nickname());
        QTRY_VERIFY(staff->state->effects().contest()->has("winnerNickname"));
        // A refusal reaches the caller: a visitor may not start one.
        bool refused = false;
        detach([](VoiceRoomState *s, bool *out) -> QCoro::Task<> {
            const auto outcome = co_await attempt(s->startContest("quiz", "x", "", 60));
            *out = outcome.failed();
        }(guest->state.get(), &refused));
        QTRY_VERIFY(refused);
    }

    void aVipArrivalQueuesItsEntrance()
    {
        auto guest = enter(backend, signIn(backend, QStringLiteral("بسمة")));
        auto vip = enter(backend, signIn(backend, QString(), QStringLiteral("master_ali"),
                                         QStringLiteral("master-pass")));
        QTRY_VERIFY(!guest->state->effects().entryQueue().isEmpty());
        const EntryAnnouncement &e = guest->state->effects().entryQueue().first();
        QCOMPARE(e.vipTier().toString(), QStringLiteral("king"));
        QCOMPARE(e.role().toString(), QStringLiteral("master"));
    }
};

QTEST_MAIN(TstMomentsLive)
#include "tst_moments_live.moc"
