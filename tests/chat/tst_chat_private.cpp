// Private messages between real clients on the backend double: the recipient finds the
// message in its conversation with the sender and a badge until it opens it, a third user
// never sees it, the answer reaches the sender's open conversation; and a mention chosen from
// the people menus (member sheet, user menu) writes "@name " into the room window's composer.

#include "platform/ui/overlay.h"
#include "room/room_view_state.h"
#include "room/standard/member_sheet.h"
#include "room/standard/private_bubbles.h"
#include "room/standard/user_context_menu.h"
#include "tests/chat/chat_fixture.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/test_env.h"

#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {
bool anyBody(const QList<RoomChatMessage> &messages, const QString &body)
{
    return std::any_of(messages.begin(), messages.end(),
                       [&](const RoomChatMessage &m) { return m.body() == body; });
}

int unreadBadge(const VoiceRoomState &s, const QString &peer)
{
    for (const PrivateBubble &b : privateBubbles(s))
        if (b.peerId == peer)
            return b.unread;
    return -1; // no bubble
}
} // namespace

class TstChatPrivate : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    std::unique_ptr<RoomClient> enter(const SessionInfo &session)
    {
        auto client = std::make_unique<RoomClient>(session, roomOne(backend));
        client->state->initState();
        if (!waitUntil([&] { return client->state->presence().ready(); }))
            qWarning("%s did not come in", qPrintable(session.nickname()));
        return client;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        installScriptedVoice();
        QVERIFY(backend.start());
        defaultVoiceRoomConfig() = fastConfig();
    }
    void init() { backend.reset(); }

    void aPrivateConversationReachesOnlyItsPartner()
    {
        // Visitors may write to visitors in this room.
        backend.post("/__test/room/patch", QJsonObject{{"roomId", 1}, {"private_enabled", true}});
        // B in a compact room window, which floats its partners' bubbles; A and C as plain
        // room clients.
        RoomWindow b(QSize(420, 800));
        const SessionInfo bSession = signIn(backend, QStringLiteral("بدر"));
        b.open(bSession, roomOne(backend));
        std::unique_ptr<RoomClient> a = enter(signIn(backend, QStringLiteral("علي")));
        std::unique_ptr<RoomClient> c = enter(signIn(backend, QStringLiteral("سلمى")));
        const QString aId = a->state->session().id();
        const QString bId = bSession.id();
        QTRY_VERIFY(a->state->presence().user(bId).has_value());
        QTRY_VERIFY(b.state()->presence().user(aId).has_value());

        // A writes to B in private.
        a->state->openPrivateWith(*a->state->presence().user(bId));
        QVERIFY(a->state->privateChat().privateMode());
        TestComposer aComposer;
        aComposer.text = QStringLiteral("سر بيننا");
        await(a->state->send(aComposer));
        QVERIFY(aComposer.text.isEmpty());
        QTRY_VERIFY(anyBody(a->state->visibleMessages(), QStringLiteral("سر بيننا")));

        // B: the message is there, not in the public chat, with a badge of one on A.
        VoiceRoomState &bs = *b.state();
        QTRY_VERIFY(anyBody(bs.chat().messages(), QStringLiteral("سر بيننا")));
        QVERIFY(!anyBody(bs.visibleMessages(), QStringLiteral("سر بيننا")));
        QTRY_COMPARE(bs.privateChat().unreadCounts().value(aId, 0), 1);
        QCOMPARE(unreadBadge(bs, aId), 1);
        auto *bubbles = b.view()->findChild<PrivateBubbles *>();
        QVERIFY(bubbles && bubbles->isVisible());
        QTRY_VERIFY(
            std::any_of(bubbles->bubbles().begin(), bubbles->bubbles().end(),
                        [&](const PrivateBubble &x) { return x.peerId == aId && x.unread == 1; }));

        // B opens the conversation: the message shows there and the badge goes.
        bs.openPrivateWith(*bs.presence().user(aId));
        QVERIFY(anyBody(bs.visibleMessages(), QStringLiteral("سر بيننا")));
        QCOMPARE(unreadBadge(bs, aId), 0);

        // B answers; A has the conversation open, so no badge there.
        b.viewState()->setComposerText(QStringLiteral("وصلت"));
        await(bs.send(*b.viewState()));
        QTRY_VERIFY(anyBody(a->state->visibleMessages(), QStringLiteral("وصلت")));
        QCOMPARE(a->state->privateChat().unreadCounts().value(bId, 0), 0);
        QTRY_VERIFY(anyBody(bs.visibleMessages(), QStringLiteral("وصلت")));

        // C saw none of it, and neither did the public chats.
        QTest::qWait(200);
        QVERIFY(!anyBody(c->state->chat().messages(), QStringLiteral("سر بيننا")));
        QVERIFY(!anyBody(c->state->chat().messages(), QStringLiteral("وصلت")));
        QVERIFY(c->state->privateChat().unreadCounts().isEmpty());
        QVERIFY(privateBubbles(*c->state).isEmpty());
        a->state->leavePrivateMode();
        QVERIFY(!anyBody(a->state->visibleMessages(), QStringLiteral("وصلت")));
    }

    void thePeopleMenusMentionInTheComposer()
    {
        RoomWindow w(QSize(890, 700));
        const SessionInfo master = signIn(backend, {}, "master_ali", "master-pass");
        w.open(master, roomOne(backend));
        std::unique_ptr<RoomClient> noor = enter(signIn(backend, QStringLiteral("نور")));
        const QString noorId = noor->state->session().id();
        VoiceRoomState &s = *w.state();
        QTRY_VERIFY(s.presence().user(noorId).has_value());
        const PresenceUser user = *s.presence().user(noorId);

        // The member sheet's entry, from a private conversation: back to the public chat.
        s.openPrivateWith(user);
        w.viewState()->setComposerText(QStringLiteral("يا"));
        const std::optional<MemberSheetPlan> plan =
            memberSheetPlan(s, noorId, QStringLiteral("نور"));
        QVERIFY(plan);
        runMemberAction(&s, w.room.data(), *plan, MemberAction::Mention);
        QCOMPARE(w.viewState()->composerText(), QStringLiteral("يا @نور "));
        QVERIFY(!s.privateChat().privateMode());
        QCOMPARE(s.chat().pendingMentionIds(), QStringList{noorId});

        // The user menu's item, on an empty composer.
        w.viewState()->setComposerText(QString());
        detach(showUserContextMenu(&s, w.room.data(), w.room->mapToGlobal(QPoint(200, 200)), user));
        QTRY_VERIFY(qobject_cast<UserContextMenu *>(w.overlay()->topEntry()));
        auto *menu = qobject_cast<UserContextMenu *>(w.overlay()->topEntry());
        QVERIFY(!menu->itemRect(QStringLiteral("mention")).isEmpty());
        ui::Overlay::closeEntryOf(menu, QStringLiteral("mention"));
        QTRY_COMPARE(w.viewState()->composerText(), QStringLiteral("@نور "));

        // The mention goes out with the next public message and reaches the user.
        await(s.send(*w.viewState()));
        QTRY_VERIFY(noor->state->banners().micNotice().contains(QStringLiteral("عملك منشن")));
    }
};

QTEST_MAIN(TstChatPrivate)
#include "tst_chat_private.moc"
