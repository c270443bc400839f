// The VIP profile opened from a room on the backend double: it goes over the room's screen with
// the room's session, and a change made in it has the room read its people and chat again.
#include "room/room_entry_points.h"
#include "tests/room_standard/room_window.h"
#include "vip/vip_profile_view.h"

#include <QJsonDocument>

using namespace tilmo;
using namespace tilmo::test;

class TstVipProfileRoom : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    QString authorizationOf(const QString &path)
    {
        QString header;
        for (const QJsonValue &r : backend.requests()) {
            const QJsonObject o = r.toObject();
            if (o.value("path").toString() == path)
                header = o.value("headers").toObject().value("authorization").toString();
        }
        return header;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        installScriptedVoice();
        QVERIFY(backend.start());
    }
    void init() { backend.reset(); }

    void opensOverTheRoomWithItsSession()
    {
        RoomWindow w(QSize(1280, 720));
        const SessionInfo me = signIn(backend, {}, "master_ali", "master-pass");
        w.open(me, roomOne(backend));
        // Blank ids open nothing.
        detach(roomentry::openVipProfile(*w.state(), QStringLiteral("   ")));
        detach(roomentry::openVipProfile(*w.state(), std::nullopt));
        QTest::qWait(50);
        QVERIFY(!w.frame->findChild<TilmoVipProfileView *>());

        bool closed = false;
        [](VoiceRoomState *state, bool *closed) -> QCoro::Task<> {
            co_await roomentry::openVipProfile(*state, QStringLiteral("102"));
            *closed = true;
        }(w.state(), &closed);
        TilmoVipProfileView *view = nullptr;
        QVERIFY(waitUntil([&] {
            view = w.frame->findChild<TilmoVipProfileView *>();
            return view && view->showing() == TilmoVipProfileView::Showing::Profile;
        }));
        QVERIFY(view->wide());
        QVERIFY(view->profile()->isOwnProfile());
        QCOMPARE(authorizationOf("/profile/102"), "Bearer " + me.token());

        // Changed behind the room's back: only a fresh read shows it.
        backend.post("/__test/account", QJsonObject{{"id", 102}, {"profile_theme", "holo_glass"}});
        backend.post("/__test/room/seed-chat",
                     QJsonObject{{"roomId", 1}, {"count", 2}, {"refresh", false}});
        const auto myTheme = [&] {
            const auto user = w.state()->presence().user(me.id());
            return user ? user->profileTheme() : QString();
        };
        QTest::qWait(100);
        QVERIFY(myTheme() != "holo_glass");
        QVERIFY(w.state()->chat().messages().size() < 2);
        view->notifyProfileUpdated();
        QVERIFY(waitUntil([&] { return myTheme() == "holo_glass"; }));
        QVERIFY(waitUntil([&] { return w.state()->chat().messages().size() >= 2; }));

        // The room's wait ends when the profile closes.
        QVERIFY(!closed);
        Q_EMIT view->closeRequested();
        QVERIFY(waitUntil([&] { return closed; }));
    }
};

QTEST_MAIN(TstVipProfileRoom)
#include "tst_vip_profile_room.moc"
