// The VIP profile opened from a room on the backend double: it goes over the room's screen with
// the room's session, and a change made in it has the room read its people and chat again.
#include "platform/base/async.h"
#include "room/room_entry_points.h"
#include "shell/api.h"
#include "tests/room_standard/room_window.h"
#include "vip/vip_profile_record.h"
#include "vip/vip_profile_view.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>

using namespace tilmo;
using namespace tilmo::test;

// One backend double is started for the whole run and reset before each test, so every test signs
// in again and opens its own room window.
class TstVipProfileRoom : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // Walks the whole recording and lets each match overwrite the one before, so the latest
    // request for the path wins. A path that was never asked for gives an empty object; reading
    // fields from it yields empty strings, so a comparison fails rather than crashes.
    QJsonObject lastRequest(const QString &path)
    {
        QJsonObject last;
        for (const QJsonValue &r : backend.requests())
            if (r.toObject().value("path").toString() == path)
                last = r.toObject();
        return last;
    }
    QString authorizationOf(const QString &path)
    {
        // JSON keys are case-sensitive, so the header is looked up by its lower-case name.
        return lastRequest(path).value("headers").toObject().value("authorization").toString();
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
        // Neither call is awaited, so the event loop runs briefly here to give a wrongly opened
        // view the chance to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!w.frame->findChild<TilmoVipProfileView *>());

        bool closed = false;
        // The state and the flag are passed as parameters, not captured: parameters are kept in
        // the coroutine's frame, while captures would go with the temporary lambda as soon as this
        // statement ends.
        [](VoiceRoomState *state, bool *closed) -> QCoro::Task<> {
            co_await roomentry::openVipProfile(*state, QStringLiteral("102"));
            *closed = true;
        }(w.state(), &closed);
        TilmoVipProfileView *view = nullptr;
        // The view can be found before its profile has loaded, so the wait covers both; profile()
        // is read only after that.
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
        // Looks the user up anew on each call, so the waits below see a later read of the people.
        // A user who is not present gives an empty string.
        const auto myTheme = [&] {
            const auto user = w.state()->presence().user(me.id());
            return user ? user->profileTheme() : QString();
        };
        // Time for the room to pick up the changes by itself. Two messages were seeded, so fewer
        // than two in the chat means they have not been read yet.
        QTest::qWait(100);
        QVERIFY(myTheme() != "holo_glass");
        QVERIFY(w.state()->chat().messages().size() < 2);
        view->notifyProfileUpdated();
        QVERIFY(waitUntil([&] { return myTheme() == "holo_glass"; }));
        QVERIFY(waitUntil([&] { return w.state()->chat().messages().size() >= 2; }));

        // The room's wait ends when the profile closes.
        QVERIFY(!closed);
        // Until this signal the coroutine above is still suspended in its wait, which is why the
        // flag had to be false just before.
        Q_EMIT view->closeRequested();
        QVERIFY(waitUntil([&] { return closed; }));
    }

    // Through the room's caller, the profile's update goes with its keys in their own order
    // and an upload with its own limit, longer than the per-request one; both with the room's
    // session.
    void requestsGoAsTheProfileAsks()
    {
        RoomWindow w(QSize(1280, 720));
        const SessionInfo me = signIn(backend, {}, "master_ali", "master-pass");
        w.open(me, roomOne(backend));
        detach(roomentry::openVipProfile(*w.state(), QStringLiteral("102")));
        TilmoVipProfileView *view = nullptr;
        QVERIFY(waitUntil([&] {
            view = w.frame->findChild<TilmoVipProfileView *>();
            return view && view->showing() == TilmoVipProfileView::Showing::Profile;
        }));

        // The update is built from the loaded profile, so it can only come after the wait above.
        VipRequest update;
        update.path = QStringLiteral("/profile/update");
        update.data = profileUpdateRequest(editsFor(*view->profile()));
        update.keyOrder = profileUpdateKeys();
        await(view->call(update));
        const QString raw = lastRequest("/profile/update").value("body").toString();
        // Order is checked in the raw body, because a parsed QJsonObject sorts its keys and would
        // hide it. Starting at -1 lets the first key sit at position 0, while a missing key gives
        // -1, which is never greater than the position before it.
        qsizetype at = -1;
        for (const QString &key : profileUpdateKeys()) {
            const qsizetype next = raw.indexOf('"' + key + "\":");
            QVERIFY2(next > at, qPrintable(key + " in " + raw));
            at = next;
        }
        QCOMPARE(authorizationOf("/profile/update"), "Bearer " + me.token());

        VipRequest upload;
        upload.path = QStringLiteral("/profile/upload");
        QByteArray png;
        {
            // The inner scope ends the buffer's hold on the byte array before the picture is used.
            QImage image(4, 4, QImage::Format_ARGB32);
            image.fill(Qt::red);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        upload.data = mediaUploadRequest("gallery", "png", png, {});
        upload.limit = vipprofile::kUploadLimit;
        // The answer takes 900 ms, three times the 300 ms request timeout set next, so the upload
        // succeeds only if its own limit is the one applied.
        backend.override({{"path", "/profile/upload"}, {"delayMs", 900}});
        setApiTimeout(std::chrono::milliseconds(300));
        // A failure comes back as a value here, so the usual timeout is restored before the check
        // below can leave the test.
        const auto sent = await(attempt(view->call(upload)));
        setApiTimeout(kApiTimeout);
        QVERIFY2(sent, sent ? "" : qPrintable(sent.failure().text()));
        QCOMPARE(authorizationOf("/profile/upload"), "Bearer " + me.token());
        Q_EMIT view->closeRequested();
    }
};

QTEST_MAIN(TstVipProfileRoom)
#include "tst_vip_profile_room.moc"
