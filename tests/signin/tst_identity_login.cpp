// The room sign-in screen against the backend double: the body it sends for every way in,
// the one-time-code step, busy and back, Enter, saved names on the next visit, the layouts
// at the 820 breakpoint, and the way in from the lobby.

#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/base/json_text.h"
#include "platform/ui/animation_controller.h"
#include "room/voice_room.h"
#include "shell/api.h"
#include "shell/avatar_choice.h"
#include "shell/lobby.h"
#include "shell/lobby_card.h"
#include "shell/room_preview_card.h"
#include "shell/saved_names_menu.h"
#include "tests/signin/signin_fixture.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/totp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

using namespace tilmo;

namespace {

// The signin:: texts are passed as const char *, while the screen's getters are compared as
// QString. Decoding as UTF-8 here keeps the Arabic wording intact and gives QCOMPARE the same type
// on both sides.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The backend double and the room list live for the whole run. The key-value store is replaced
// before every test function and data row, and the screen is closed after it. Tests drive the
// widgets through host and then check three places: the widgets and form, the bodies the backend
// logged, and the store. Members are destroyed in reverse order, so the host goes before the
// backend it talked to.
class TstIdentityLogin : public QObject
{
    Q_OBJECT
    test::BackendDouble backend;
    // Shared with setProtectedStore(), so a test can put a device token in and read back what the
    // sign-in wrote.
    std::shared_ptr<MemoryKeyValueStore> store;
    test::ScreenHost host;
    // Keyed by the room id as text, because ids come both as numbers (1, 2) and as words
    // (music-3). Filled once in initTestCase() and only read after that.
    QHash<QString, RoomInfo> rooms;

    // Opens the sign-in screen for a room from the loaded list. QHash::value() gives a default
    // RoomInfo for an id that is not in the list, so a mistyped id does not fail here but in some
    // later check.
    IdentityLogin *open(const QString &roomId, QSize size = {1280, 800})
    {
        return host.open(rooms.value(roomId), backendBaseUrl(), &Lobby::signIn, size);
    }

    // Picks the /login entries out of the backend's request log, in log order. The body text is
    // kept as raw bytes and not parsed, so a comparison also covers key order, empty fields and
    // the difference between 1 and "1".
    QList<QByteArray> loginBodies()
    {
        QList<QByteArray> bodies;
        for (const QJsonValue &r : backend.requests())
            if (r[QStringLiteral("path")].toString() == QLatin1String("/login"))
                bodies << r[QStringLiteral("body")].toString().toUtf8();
        return bodies;
    }

    // Goes through a real click on the button and does not wait for the answer. Callers follow it
    // with idle() or waitClosed(); a test that wants the busy state checks it straight after this
    // call.
    void submit() { host.click(host.button("submitButton")); }
    // True when the request is over, and also when the screen is already gone, since a successful
    // sign-in closes it. It therefore says nothing about success: callers check the banner or the
    // result next.
    bool idle()
    {
        return test::waitUntil([this] { return !host.screen || !host.screen->busy(); }, 15000);
    }

    // Fills in the owner's form but does not submit. The toggle comes first because the password
    // field is hidden for a visitor, which is how an unremembered form starts. The room password
    // is typed only where the field shows, so the same helper serves open room 1 and protected
    // room 2.
    void signInAsOwner()
    {
        host.click(host.button("ownerToggle"));
        host.type("nicknameInput", QStringLiteral("tilmo_owner"));
        host.type("passwordInput", QStringLiteral("owner-pass"));
        if (host.field("roomPasswordInput")->isVisibleTo(host.screen))
            host.type("roomPasswordInput", QStringLiteral("khaleej-2024"));
    }

    // The controls that must be disabled and enabled together around a request. Hidden ones such
    // as otpInput are in the list too, since isEnabled() does not depend on visibility. The
    // saved-names button and the password eye are reached through host.action() and so are checked
    // separately.
    QList<QWidget *> panelControls()
    {
        QList<QWidget *> out;
        for (const char *name : {"typeVisitor", "typeMember", "nicknameInput", "passwordInput",
                                 "otpInput", "roomPasswordInput", "avatarCarousel", "avatarChip",
                                 "rememberSwitch", "submitButton", "backButton", "ownerToggle"})
            out << host.child<QWidget>(name);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the environment is set up first, and the backend has to be listening
        // before api() asks it for the rooms.
        test::initAppEnvironment();
        QVERIFY(backend.start());
        const QJsonArray list = test::await(api(QStringLiteral("/rooms"))).toArray();
        // The tests open screens with the RoomInfo the backend itself lists. jsonText() turns the
        // id into the text key that open() looks up.
        for (const QJsonValue &r : list)
            rooms.insert(jsonText(r[QStringLiteral("id")]), RoomInfo(r.toObject()));
        // Many tests use room 2 to get the room password field. Checking it here makes a changed
        // room list fail at once, not as puzzling failures further on.
        QVERIFY(rooms.value(QStringLiteral("2")).isProtected());
    }

    // Qt Test runs this before each data row as well. The backend's log has to start empty,
    // because tests count the /login bodies, and a fresh store keeps remembered names and device
    // tokens from leaking into the next row.
    void init()
    {
        backend.reset();
        store = std::make_shared<MemoryKeyValueStore>();
        setProtectedStore(store);
    }

    // Qt Test calls this even when a QVERIFY has left the test early, so a failed test does not
    // leave its screen open for the next one.
    void cleanup() { host.close(); }

    // Each row gives the steps to take, the exact body expected and the banner expected. The owner
    // rows set member as well: the test picks the member type first, types the password under that
    // flag, and then has owner mode on top.
    void sentBody_data()
    {
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("roomPassword");
        // Taps on the carousel's next arrow. The avatar starts at 1, so two taps send "avatar":3
        // and none sends "avatar":1.
        QTest::addColumn<int>("nextTaps");
        QTest::addColumn<QString>("storedToken");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner"); // empty: signed in
        // Read at run time because it depends on the machine the test runs on. The owner rows
        // splice it in between two pieces of raw literal.
        const QByteArray label = deviceLabel().toUtf8();

        QTest::newRow("visitor, open room")
            << "1" << false << false << "نور"
            << ""
            << "" << 2 << ""
            << QByteArray(R"({"clientKind":"app","roomId":1,"nickname":"نور","type":"visitor",)"
                          R"("password":"","roomPassword":"","otp":"","avatar":3})")
            << "";
        // The screen does not hold back an empty name. The request still goes out once, and the
        // refusal shown is the backend's.
        QTest::newRow("empty nickname goes out empty")
            << "1" << false << false << ""
            << ""
            << "" << 0 << ""
            << QByteArray(R"({"clientKind":"app","roomId":1,"nickname":"","type":"visitor",)"
                          R"("password":"","roomPassword":"","otp":"","avatar":1})")
            << "Exception: اكتب اسمك أولاً";
        QTest::newRow("member")
            << "1" << true << false << "member_omar"
            << "member-pass"
            << "" << 0 << ""
            << QByteArray(R"({"clientKind":"app","roomId":1,"nickname":"member_omar",)"
                          R"("type":"member","password":"member-pass","roomPassword":"",)"
                          R"("otp":"","avatar":1})")
            << "";
        // Owner bodies end with three extra keys that the visitor and member bodies do not have.
        // With nothing stored, deviceToken is sent as JSON null; it is neither left out nor sent
        // as an empty string.
        QTest::newRow("owner, no stored token")
            << "1" << true << true << "tilmo_owner"
            << "owner-pass"
            << "" << 0 << ""
            << QByteArray(R"({"clientKind":"app","roomId":1,"nickname":"tilmo_owner",)"
                          R"("type":"owner","password":"owner-pass","roomPassword":"","otp":"",)"
                          R"("avatar":1,"deviceToken":null,"trustDevice":true,"deviceLabel":")" +
                          label + R"("})")
            << utf8(signin::kOtpInstruction);
        // The stored token is passed on as it is. Having one is not enough to skip the code: the
        // backend still answers this one with the instruction.
        QTest::newRow("owner, stored token")
            << "1" << true << true << "tilmo_owner"
            << "owner-pass"
            << "" << 0 << "dev-123"
            << QByteArray(R"({"clientKind":"app","roomId":1,"nickname":"tilmo_owner",)"
                          R"("type":"owner","password":"owner-pass","roomPassword":"","otp":"",)"
                          R"("avatar":1,"deviceToken":"dev-123","trustDevice":true,)"
                          R"("deviceLabel":")" +
                          label + R"("})")
            << utf8(signin::kOtpInstruction);
        QTest::newRow("protected room, visitor")
            << "2" << false << false << "ali"
            << ""
            << "khaleej-2024" << 0 << ""
            << QByteArray(R"({"clientKind":"app","roomId":2,"nickname":"ali","type":"visitor",)"
                          R"("password":"","roomPassword":"khaleej-2024","otp":"","avatar":1})")
            << "";
        // The room password is sent as typed and judged by the backend, so the right account
        // password does not help here.
        QTest::newRow("protected room, member, wrong room password")
            << "2" << true << false << "sara_admin"
            << "admin-pass"
            << "x" << 0 << ""
            << QByteArray(R"({"clientKind":"app","roomId":2,"nickname":"sara_admin",)"
                          R"("type":"member","password":"admin-pass","roomPassword":"x",)"
                          R"("otp":"","avatar":1})")
            << "Exception: كلمة سر الغرفة غير صحيحة";
        // An id that is not a number stays a JSON string, "roomId":"music-3", whereas "1" and "2"
        // in the other rows go out as bare numbers.
        QTest::newRow("text room id, closed room")
            << "music-3" << false << false << "ali"
            << ""
            << "" << 0 << ""
            << QByteArray(
                   R"({"clientKind":"app","roomId":"music-3","nickname":"ali",)"
                   R"("type":"visitor","password":"","roomPassword":"","otp":"","avatar":1})")
            << "Exception: الغرفة مغلقة حالياً";
    }

    // Plays one row: prepare the store, fill the form as a user would, submit once, compare the
    // body byte for byte, then check either the returned session or the refusal on the screen.
    void sentBody()
    {
        QFETCH(QString, roomId);
        QFETCH(bool, member);
        QFETCH(bool, owner);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(QString, roomPassword);
        QFETCH(int, nextTaps);
        QFETCH(QString, storedToken);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        // The key is built from the backend's base URL, so the token must be stored under that
        // same URL for the screen to find it.
        if (!storedToken.isEmpty())
            store->setValues({{ownerDeviceKey(backendBaseUrl()), storedToken}});

        IdentityLogin *screen = open(roomId);
        QVERIFY(host.settled());
        // The type has to be chosen before the owner toggle, because choosing a type switches
        // owner mode off again.
        if (member)
            host.click(host.button("typeMember"));
        if (owner)
            host.click(host.button("ownerToggle"));
        host.type("nicknameInput", nickname);
        if (member)
            host.type("passwordInput", password);
        // The room password field follows the room's protection alone, whichever way in the row
        // uses.
        QCOMPARE(host.field("roomPasswordInput")->isVisibleTo(screen),
                 rooms.value(roomId).isProtected());
        if (!roomPassword.isEmpty())
            host.type("roomPasswordInput", roomPassword);
        auto *carousel = host.child<AvatarCarousel>("avatarCarousel");
        // The carousel is one widget that has its own hit area for the next arrow, so the click is
        // aimed at the centre of that rectangle. It is asked for again on every pass and not kept
        // from the first.
        for (int i = 0; i < nextTaps; ++i)
            host.click(carousel, carousel->nextRect().center().toPoint());
        submit();
        QVERIFY(idle());

        const QList<QByteArray> bodies = loginBodies();
        // The count is checked before first() is used: it proves that one submit makes one
        // request, and first() must not be called on an empty list.
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first(), body);
        if (banner.isEmpty()) {
            QVERIFY(host.waitClosed());
            const QVariant result = host.result();
            // QVariant::value() quietly gives a default SessionInfo when the type does not match,
            // so the type is compared first.
            QCOMPARE(result.metaType(), QMetaType::fromType<SessionInfo>());
            QCOMPARE(result.value<SessionInfo>().nickname(), nickname);
            QVERIFY(!result.value<SessionInfo>().token().isEmpty());
        } else {
            QVERIFY(!host.closedScreen());
            // errorText() keeps the failure text in full, including its leading "Exception: ",
            // while the label below shows the shortened form. Both are checked because the two
            // differ.
            QCOMPARE(screen->errorText(), banner);
            QVERIFY(host.child<QWidget>("errorBanner")->isVisibleTo(screen));
            // The banner drops the leading "Exception: " of a refusal, nothing else.
            QCOMPARE(host.child<QLabel>("errorBannerText")->text(), shownFailureText(banner));
        }
    }

    // One screen goes through three submits: no code, a wrong code, the right code. A second visit
    // then signs in with the stored token alone. Each stage depends on what the one before it left
    // in the form or the store.
    void oneTimeCodeStep()
    {
        IdentityLogin *screen = open(QStringLiteral("1"));
        QVERIFY(host.settled());
        signInAsOwner();
        QLineEdit *otp = host.field("otpInput");
        QVERIFY(!otp->isVisibleTo(screen));

        // No trusted device yet: the backend asks for the code.
        submit();
        QVERIFY(idle());
        QCOMPARE(screen->errorText(), utf8(signin::kOtpInstruction));
        QVERIFY(screen->form().otpStep);
        QVERIFY(otp->isVisibleTo(screen));
        // The code is shown in plain digits, unlike a password field that masks what is typed.
        QCOMPARE(otp->echoMode(), QLineEdit::Normal);
        QCOMPARE(QApplication::focusWidget(), otp);
        QCOMPARE(test::checkScreenshot(
                     host.frame.get(), QStringLiteral("signin_otp_step"),
                     {{test::regionOf(host.child<QLabel>("errorBannerText"), host.frame.get()),
                       QColor(0xFF, 0xD6, 0xDC), 40},
                      {test::regionOf(otp, host.frame.get())}}),
                 QString());

        // A wrong code: said so, the field emptied for the next code, the screen stays.
        QTest::keyClicks(otp, test::wrongOwnerCode());
        submit();
        QVERIFY(idle());
        QCOMPARE(screen->errorText(), utf8(signin::kOtpRefused));
        QCOMPARE(host.child<QLabel>("errorBannerText")->text(), utf8(signin::kOtpRefused));
        // The widget and the form behind it must both be emptied. The next code is typed without
        // clearing first, so leftover digits would end up in front of it.
        QVERIFY(otp->text().isEmpty());
        QVERIFY(screen->form().otp.isEmpty());
        QCOMPARE(QApplication::focusWidget(), otp);
        QVERIFY(!host.closedScreen());

        // The right code signs in and the new device token is stored.
        const QString code = test::ownerCode();
        QTest::keyClicks(otp, code);
        submit();
        QVERIFY(host.waitClosed());
        const QList<QByteArray> bodies = loginBodies();
        // Three submits, three bodies. The last still carries a null deviceToken, since the store
        // gets one only after a sign-in that succeeds.
        QCOMPARE(bodies.size(), 3);
        const QJsonObject sent = QJsonDocument::fromJson(bodies.last()).object();
        QCOMPARE(sent[QStringLiteral("otp")].toString(), code);
        QVERIFY(sent[QStringLiteral("deviceToken")].isNull());
        const SessionInfo session = host.result().value<SessionInfo>();
        QCOMPARE(session.role(), QStringLiteral("owner"));
        QVERIFY(!session.deviceToken().isEmpty());
        QCOMPARE(store->values().value(ownerDeviceKey(backendBaseUrl())), session.deviceToken());

        // Next time the saved owner sign-in and the stored token let the owner in, no code.
        screen = open(QStringLiteral("1"));
        QVERIFY(host.settled());
        QVERIFY(screen->form().isOwnerSignIn());
        QVERIFY(!host.field("otpInput")->isVisibleTo(screen));
        // Nothing is typed on this visit: name, password and owner mode all come from what was
        // remembered.
        submit();
        QVERIFY(host.waitClosed());
        const QJsonObject again = QJsonDocument::fromJson(loginBodies().last()).object();
        QCOMPARE(again[QStringLiteral("deviceToken")].toString(), session.deviceToken());
        QCOMPARE(again[QStringLiteral("otp")].toString(), QString());
        // Every owner sign-in here returns a new device token, even one that used a token. The
        // store has to take over the new one, and the last check would fail if the old one stayed.
        const QString renewed = host.result().value<SessionInfo>().deviceToken();
        QVERIFY(!renewed.isEmpty() && renewed != session.deviceToken());
        QCOMPARE(store->values().value(ownerDeviceKey(backendBaseUrl())), renewed);
    }

    // The code field needs two things at once: the backend has asked for a code, and owner mode is
    // on. This test turns the two on and off separately.
    void codeAskedWithoutOwnerMode()
    {
        // The owner's account signed in as a plain member: the same instruction, but the
        // code field waits for owner mode.
        IdentityLogin *screen = open(QStringLiteral("1"));
        QVERIFY(host.settled());
        host.click(host.button("typeMember"));
        host.type("nicknameInput", QStringLiteral("tilmo_owner"));
        host.type("passwordInput", QStringLiteral("owner-pass"));
        submit();
        QVERIFY(idle());
        QCOMPARE(screen->errorText(), utf8(signin::kOtpInstruction));
        QLineEdit *otp = host.field("otpInput");
        QVERIFY(!otp->isVisibleTo(screen));
        host.click(host.button("ownerToggle"));
        QVERIFY(otp->isVisibleTo(screen));
        QCOMPARE(host.button("ownerToggle")->text(), utf8(signin::kOwnerOn));

        // Owner mode off and on again brings the field back with its text; choosing a type
        // ends the step and clears the code and the password.
        QTest::keyClicks(otp, QStringLiteral("12"));
        host.click(host.button("ownerToggle"));
        QVERIFY(!otp->isVisibleTo(screen));
        // Owner mode lies on top of the chosen type. Switching it off returns to member, the type
        // picked before, and not to visitor.
        QCOMPARE(screen->form().loginType, QStringLiteral("member"));
        host.click(host.button("ownerToggle"));
        QVERIFY(otp->isVisibleTo(screen));
        QCOMPARE(otp->text(), QStringLiteral("12"));
        host.click(host.button("typeMember"));
        QVERIFY(!screen->form().otpStep && !screen->form().ownerMode);
        QCOMPARE(otp->text(), QString());
        QCOMPARE(host.field("passwordInput")->text(), QString());
        QCOMPARE(screen->errorText(), utf8(signin::kOtpInstruction)); // until the next submit
    }

    void busyRefusesBackAndDisablesThePanel()
    {
        // The delay keeps the request open while the checks below run. It has to be in place
        // before submit(); otherwise the answer could arrive before they are done.
        backend.override(
            {{QStringLiteral("path"), QStringLiteral("/login")}, {QStringLiteral("delayMs"), 700}});
        IdentityLogin *screen = open(QStringLiteral("2")); // protected: every field shown
        QVERIFY(host.settled());
        signInAsOwner();
        store->setValues({{ownerDeviceKey(backendBaseUrl()), QStringLiteral("dev-1")}});
        submit();
        QVERIFY(screen->busy());
        QCOMPARE(host.button("submitButton")->text(), utf8(signin::kSubmitting));
        // The screen is busy as soon as it submits. Waiting for the body to reach the backend
        // makes sure that the panel is checked with a request really under way.
        QVERIFY(test::waitUntil([this] { return !loginBodies().isEmpty(); }));
        for (QWidget *control : panelControls())
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(!host.action("savedNamesButton")->isEnabled());
        QVERIFY(!host.action("passwordEye")->isEnabled());
        QCOMPARE(test::checkScreenshot(
                     host.frame.get(), QStringLiteral("signin_busy"),
                     {{test::regionOf(host.button("submitButton"), host.frame.get())}}),
                 QString());

        // Neither the back action nor Escape closes it; the picker does not open.
        QVERIFY(!screen->allowPop());
        QVERIFY(!host.frame->back());
        QTest::keyClick(host.frame.get(), Qt::Key_Escape);
        QVERIFY(host.frame->navigator()->isTop(screen));
        host.click(host.child<QWidget>("backButton"));
        QVERIFY(host.frame->navigator()->isTop(screen));
        // The call still finishes while busy, so it can be awaited. What shows the refusal is that
        // no overlay entry appears.
        test::await(screen->openAvatarPicker());
        QVERIFY(!host.frame->overlay()->hasEntries());

        QVERIFY(idle());
        QCOMPARE(screen->errorText(), utf8(signin::kOtpInstruction));
        for (QWidget *control : panelControls())
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(host.button("submitButton")->text(), utf8(signin::kSubmit));
        // Once the answer is in, the same back action works. Leaving this way gives an invalid
        // QVariant, which is how a caller tells it from a sign-in.
        QVERIFY(host.frame->back());
        QVERIFY(host.waitClosed());
        QVERIFY(!host.result().isValid());
    }

    void enterSubmitsOnce_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::newRow("nickname") << "nicknameInput";
        QTest::newRow("password") << "passwordInput";
        QTest::newRow("room password") << "roomPasswordInput";
        QTest::newRow("one-time code") << "otpInput";
    }

    // All four fields are visible together only in a protected room, in owner mode and at the code
    // step, so each row first brings the form to that state.
    void enterSubmitsOnce()
    {
        QFETCH(QString, fieldName);
        IdentityLogin *screen = open(QStringLiteral("2"));
        QVERIFY(host.settled());
        signInAsOwner();
        // Open the code step first, so all four fields are there.
        submit();
        QVERIFY(idle());
        QVERIFY(host.field("otpInput")->isVisibleTo(screen));
        // The submit that opened the code step is already in the log, so the test counts from here
        // and expects exactly one more body.
        const int before = int(loginBodies().size());

        backend.override(
            {{QStringLiteral("path"), QStringLiteral("/login")}, {QStringLiteral("delayMs"), 300}});
        QLineEdit *field = host.field(fieldName.toLatin1().constData());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(screen->busy());
        // A second Enter that got in before the field was disabled.
        Q_EMIT field->returnPressed();
        QTest::keyClick(field, Qt::Key_Enter);
        QVERIFY(idle());
        // A second request would reach the log a little later than the first. The short wait gives
        // it time to show up before the count.
        QTest::qWait(100);
        QCOMPARE(int(loginBodies().size()), before + 1);
    }

    void savedNamesOnTheNextVisit()
    {
        // Two sign-ins in room 1, remembered.
        open(QStringLiteral("1"));
        QVERIFY(host.settled());
        host.click(host.button("typeMember"));
        host.type("nicknameInput", QStringLiteral("member_omar"));
        host.type("passwordInput", QStringLiteral("member-pass"));
        submit();
        QVERIFY(host.waitClosed());
        IdentityLogin *screen = open(QStringLiteral("1"));
        QVERIFY(host.settled());
        QCOMPARE(screen->form().nickname, QStringLiteral("member_omar"));
        host.click(host.button("typeVisitor"));
        // The form starts with the remembered name, and typing adds to what is there, so the field
        // has to be emptied first.
        host.field("nicknameInput")->clear();
        host.type("nicknameInput", QStringLiteral("زائر_١"));
        submit();
        QVERIFY(host.waitClosed());

        // The next visit starts from the newest, and the menu offers both.
        screen = open(QStringLiteral("1"));
        QVERIFY(host.settled());
        QCOMPARE(host.field("nicknameInput")->text(), QStringLiteral("زائر_١"));
        QVERIFY(!host.field("passwordInput")->isVisibleTo(screen));
        host.action("savedNamesButton")->trigger();
        // The cast gives null for any other kind of overlay, so the check below proves that the
        // saved-names menu is what opened.
        auto *menu = qobject_cast<SavedNamesMenu *>(host.frame->overlay()->topEntry());
        QVERIFY(menu);
        QListWidget *list = menu->list();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("زائر_١"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("member_omar"));
        // Item rectangles are in viewport coordinates and the viewport receives the clicks, so the
        // event goes there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        // Closing the menu and filling the form are waited for separately, as the form may change
        // only after the menu has gone.
        QVERIFY(test::waitUntil([this] { return !host.frame->overlay()->hasEntries(); }));
        QVERIFY(test::waitUntil([&] { return screen->form().isMember(); }));
        QCOMPARE(host.field("nicknameInput")->text(), QStringLiteral("member_omar"));
        QVERIFY(host.field("passwordInput")->isVisibleTo(screen));
        // The password is remembered along with the member's name, so picking an entry brings back
        // everything needed to sign in.
        QCOMPARE(host.field("passwordInput")->text(), QStringLiteral("member-pass"));
        QCOMPARE(host.child<QAbstractButton>("rememberSwitch")->text(),
                 utf8(signin::kRememberMember));

        // Another room has none of them.
        screen = open(QStringLiteral("4"));
        QVERIFY(host.settled());
        QCOMPARE(screen->form().nickname, QString());
        host.action("savedNamesButton")->trigger();
        menu = qobject_cast<SavedNamesMenu *>(host.frame->overlay()->topEntry());
        QVERIFY(menu);
        // An empty menu still has one row, a disabled text saying that there are no names. Code
        // that counts rows must not take it for a saved name.
        QCOMPARE(menu->list()->count(), 1);
        QCOMPARE(menu->list()->item(0)->text(), utf8(signin::kNoSavedNames));
        QVERIFY(!(menu->list()->item(0)->flags() & Qt::ItemIsEnabled));
        // Back closes the menu first and leaves the sign-in screen open, with its form unchanged.
        QVERIFY(host.frame->back());
        QVERIFY(!host.frame->overlay()->hasEntries());
        QCOMPARE(screen->form().nickname, QString());
    }

    // 819 and 820 stand on either side of the limit, which belongs to the wide layout. The other
    // widths check each layout further away from it.
    void breakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("819") << 819 << false;
        QTest::newRow("820") << 820 << true;
        QTest::newRow("1280") << 1280 << true;
        QTest::newRow("700") << 700 << false;
        QTest::newRow("360") << 360 << false;
    }

    void breakpoint()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        // The narrow reference picture is 700x900, so that row needs the taller window.
        const int height = width == 700 ? 900 : 800;
        IdentityLogin *screen = open(QStringLiteral("2"), QSize(width, height));
        QVERIFY(host.settled());
        QCOMPARE(screen->isWide(), wide);
        auto *preview = host.child<RoomPreviewCard>("roomPreviewCard");
        auto *panel = host.child<QWidget>("signInPanel");
        auto *logo = host.child<QLabel>("identityLogo");
        QCOMPARE(preview->isVisibleTo(screen), wide);
        const QRect panelBox = panel->geometry();
        const QRect logoBox = logo->geometry();
        const int viewport = host.child<QWidget>("identityContent")->width();
        if (wide) {
            QCOMPARE(panelBox.width(), 420);
            QCOMPARE(logoBox.width(), 340);
            // Right to left: the logo and the preview at the right, the form at the left.
            const QRect previewBox = preview->geometry();
            // QRect::right() is the last column inside the rectangle. A panel at left 28 and 420
            // wide has right() 447, so the others must start at 479 or later, which leaves at
            // least 31 free columns.
            QVERIFY(previewBox.left() >= panelBox.right() + 32);
            QVERIFY(logoBox.left() >= panelBox.right() + 32);
            // bottom() is the last row inside, so adding 1 gives the first free row and 16 is the
            // exact gap. A logo whose bottom() is 99 puts the preview's top at 116.
            QCOMPARE(previewBox.top(), logoBox.bottom() + 1 + 16);
            QVERIFY(panelBox.left() >= 0 && logoBox.right() < viewport);
        } else {
            // The panel is 410 wide at most and keeps 28 in total for the sides. Content 360 wide
            // gives 332, while 700 gives 410.
            QCOMPARE(panelBox.width(), std::min(410, viewport - 28));
            QCOMPARE(logoBox.height(), 82);
            QVERIFY(logoBox.bottom() < panelBox.top());
            // The panel is centred. With content 360 wide and a panel of 332, left is 14, and 14 +
            // 166 is 180, half of 360.
            QCOMPARE(panelBox.left() + panelBox.width() / 2, viewport / 2);
        }
        // The room's name in pale gold on the panel, and the logo.
        const QList<test::KeyRegion> parts{
            {test::regionOf(host.child<QWidget>("roomName"), host.frame.get()),
             QColor(0xFF, 0xE0, 0x8A), 40},
            {test::regionOf(logo, host.frame.get())}};
        if (width == 1280)
            QCOMPARE(test::checkScreenshot(host.frame.get(), QStringLiteral("signin_wide_1280x800"),
                                           parts),
                     QString());
        if (width == 700)
            QCOMPARE(test::checkScreenshot(host.frame.get(),
                                           QStringLiteral("signin_narrow_700x900"), parts),
                     QString());
        // Crossing the breakpoint at run time switches the layout.
        host.frame->resize(wide ? 800 : 1000, height);
        QVERIFY(test::waitUntil([&] { return screen->isWide() != wide; }));
        QCOMPARE(preview->isVisibleTo(screen), !wide);
    }

    // Runs the whole way in its own frame and not through host, because the lobby itself has to
    // open the sign-in screen and then the room.
    void fromTheLobbyIntoTheRoom()
    {
        // The room's route as the app's start-up wires it.
        lobbyRoutes() = defaultLobbyRoutes();
        lobbyRoutes().room = [](SessionInfo session, RoomInfo room) -> QWidget * {
            return new VoiceRoom(std::move(session), std::move(room));
        };
        auto frame = std::make_unique<ui::AppFrame>();
        frame->resize(1280, 800);
        frame->show();
        auto *lobby = new Lobby;
        frame->navigator()->pushRoute(lobby, ui::Transition::none());
        QVERIFY(
            test::waitUntil([lobby] { return !lobby->loading() && !lobby->cards().isEmpty(); }));
        QTest::mouseClick(lobby->cards()[0], Qt::LeftButton);
        IdentityLogin *screen = nullptr;
        // The assignment inside the condition is meant: the cast stays null until the sign-in
        // screen is on top, and once the wait succeeds, screen points to it.
        QVERIFY(test::waitUntil(
            [&] { return (screen = qobject_cast<IdentityLogin *>(frame->navigator()->top())); }));
        QVERIFY(test::waitUntil([&] { return screen->loaded(); }));
        auto *nickname = screen->findChild<QLineEdit *>(QStringLiteral("nicknameInput"));
        nickname->setFocus();
        test::ScreenHost::typeInto(nickname, QStringLiteral("رحال"));
        QTest::keyClick(nickname, Qt::Key_Return);
        VoiceRoom *room = nullptr;
        QVERIFY(test::waitUntil(
            [&] { return (room = qobject_cast<VoiceRoom *>(frame->navigator()->top())); }));
        QCOMPARE(room->session().nickname(), QStringLiteral("رحال"));
        QCOMPARE(room->room().name(), QStringLiteral("Velora Lounge"));
        QCOMPARE(loginBodies().size(), 1);
    }

    // An error banner appears in a place kept for it: nothing above it moves (the eye of
    // the password field stays under the pointer), and the submit button moves only by the
    // lines a longer error needs beyond that place. Never does the card centre itself again.
    void anErrorMovesNoControlAboveIt_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("banner");
        const QString wrong = QStringLiteral("Exception: اسم المستخدم أو كلمة السر غير صحيحة");
        const QString reserved =
            QStringLiteral("Exception: هذا الاسم محجوز لحساب مسجل، ادخل بالعضوية وكلمة السر");
        // One size for each layout, wide and narrow. A member gets the wrong-password text and a
        // visitor the longer reserved-name text, which may need more lines than the place kept for
        // the banner.
        for (const QSize size : {QSize(1280, 720), QSize(420, 800)}) {
            const QByteArray at =
                QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            QTest::addRow("wrong password, %s", at.constData())
                << size << true << "sara_admin" << wrong;
            QTest::addRow("a reserved name, %s", at.constData())
                << size << false << "sara_admin" << reserved;
        }
    }

    // Measures the controls before the submit and after the refusal, both times in frame
    // coordinates, and compares them pixel by pixel.
    void anErrorMovesNoControlAboveIt()
    {
        QFETCH(QSize, size);
        QFETCH(bool, member);
        QFETCH(QString, nickname);
        QFETCH(QString, banner);
        IdentityLogin *screen = open(QStringLiteral("2"), size);
        QVERIFY(host.settled());
        if (member)
            host.click(host.button("typeMember"));
        host.type("nicknameInput", nickname);
        if (member)
            host.type("passwordInput", QStringLiteral("nope"));
        host.type("roomPasswordInput", QStringLiteral("khaleej-2024"));
        QTest::qWait(50);
        QWidget *frame = host.frame.get();
        // The eye is an action, and the button that draws it has no name to look up. The action is
        // tied to the line edit as well as to that button, so the field is skipped and the other
        // widget taken.
        QWidget *eye = nullptr;
        for (QObject *o : host.action("passwordEye")->associatedObjects())
            if (auto *w = qobject_cast<QWidget *>(o); w && w != host.field("passwordInput"))
                eye = w;
        QVERIFY(eye);
        QList<QWidget *> above;
        for (const char *name :
             {"roomName", "typeVisitor", "typeMember", "nicknameInput", "passwordInput",
              "roomPasswordInput", "avatarCarousel", "rememberSwitch"})
            above << host.child<QWidget>(name);
        above << eye;
        // Mapping to the frame catches a shift of any parent, such as the whole card centring
        // itself again, which geometry() relative to the parent would miss.
        auto place = [frame](QWidget *w) {
            return QRect(w->mapTo(frame, QPoint()), w->size());
        };
        QList<QRect> before;
        for (QWidget *w : above)
            before << place(w);
        QWidget *submitButton = host.button("submitButton");
        QWidget *bannerBox = host.child<QWidget>("errorBanner");
        const QRect submitBefore = place(submitButton);
        // The banner is still hidden here, yet its geometry already gives the place kept for it.
        // This is the reference for the checks after the error.
        const QRect slot = place(bannerBox);
        auto *scrollBar = host.child<QScrollArea>("identityScroll")->verticalScrollBar();
        const int scrolled = scrollBar->value();
        QVERIFY(!bannerBox->isVisibleTo(screen));

        submit();
        QVERIFY(idle());
        QCOMPARE(screen->errorText(), banner);
        QVERIFY(bannerBox->isVisibleTo(screen));
        QTest::qWait(50);
        test::saveScreenshot(frame, QStringLiteral("signin_error_%1x%2_%3")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(member ? "password" : "reserved"));
        // Scrolling would move every control on the screen, so the scroll position is compared
        // first.
        QCOMPARE(scrollBar->value(), scrolled);
        for (int i = 0; i < above.size(); ++i)
            QCOMPARE(place(above[i]), before[i]);
        const QRect shown = place(bannerBox);
        QCOMPARE(shown.top(), slot.top());
        QVERIFY(shown.bottom() < place(submitButton).top());
        // The button moves only by what the banner needs beyond its place. With 44 kept, a banner
        // 44 high moves it by 0 and one 62 high by 18.
        QCOMPARE(place(submitButton).top() - submitBefore.top(),
                 std::max(0, shown.height() - slot.height()));
    }

    // From the sign-in screen the room comes in over the form's last picture: the lobby
    // under them never shows on the way, whatever the sign-in and however long the room
    // takes to build. Without a room to go to the lobby shows again.
    void theLobbyNeverShowsBetweenSignInAndRoom_data()
    {
        QTest::addColumn<bool>("owner");       // the owner with a one-time code, else a visitor
        QTest::addColumn<bool>("animated");    // transitions on, as the app runs
        QTest::addColumn<QString>("roomKind"); // "real", "stub" or "none" (no room route)
        QTest::newRow("visitor, no transitions") << false << false << "stub";
        QTest::newRow("visitor, into the real room") << false << true << "real";
        QTest::newRow("owner with a code, into the real room") << true << true << "real";
        QTest::newRow("owner with a code, no transitions") << true << false << "stub";
        QTest::newRow("no room to go to") << false << true << "none";
    }

    // Watches the lobby for Show events from the moment the sign-in screen covers it until the
    // room is fully in. A count catches even a brief flash that a look at the end state would
    // miss.
    void theLobbyNeverShowsBetweenSignInAndRoom()
    {
        QFETCH(bool, owner);
        QFETCH(bool, animated);
        QFETCH(QString, roomKind);
        lobbyRoutes() = defaultLobbyRoutes();
        if (roomKind == QLatin1String("real"))
            lobbyRoutes().room = [](SessionInfo session, RoomInfo room) -> QWidget * {
                return new VoiceRoom(std::move(session), std::move(room));
            };
        else if (roomKind == QLatin1String("stub"))
            lobbyRoutes().room = [](SessionInfo, RoomInfo) -> QWidget * {
                auto *w = new QWidget;
                w->setObjectName(QStringLiteral("stubRoom"));
                return w;
            };
        else
            lobbyRoutes().room = nullptr;
        ui::AnimationController::setMode(animated ? ui::AnimationController::Mode::Normal
                                                  : ui::AnimationController::Mode::Off);
        // A failed QVERIFY returns from the middle of the test. The guard still puts the global
        // animation mode and routes back, so the following tests are not affected.
        const auto restore = qScopeGuard([] {
            ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
            lobbyRoutes() = defaultLobbyRoutes();
        });
        auto frame = std::make_unique<ui::AppFrame>();
        frame->resize(1280, 720);
        frame->show();
        ui::Navigator *navigator = frame->navigator();
        auto *lobby = new Lobby;
        navigator->pushRoute(lobby, ui::Transition::none());
        QVERIFY(
            test::waitUntil([lobby] { return !lobby->loading() && !lobby->cards().isEmpty(); }));
        // Created before the click, so that no signal of this visit can be missed.
        QSignalSpy finished(lobby, &Lobby::visitFinished);
        QTest::mouseClick(lobby->cards()[0], Qt::LeftButton);
        IdentityLogin *screen = nullptr;
        QVERIFY(test::waitUntil(
            [&] { return (screen = qobject_cast<IdentityLogin *>(navigator->top())); }));
        // The lobby must be hidden before the counting starts. From then on, a Show event means
        // that it has come back.
        QVERIFY(test::waitUntil([&] { return screen->loaded() && !lobby->isVisible(); }));

        // Every time the lobby comes back on screen from here on.
        struct ShowCounter : QObject
        {
            int shown = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Show)
                    ++shown;
                return false;
            }
        } counter;
        lobby->installEventFilter(&counter);

        // Hides the member submit(), which clicks in host's screen. This test has its own frame,
        // so the clicks and the typing have to go to the screen found there.
        auto submit = [&] {
            QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("submitButton")),
                              Qt::LeftButton);
        };
        auto typeInto = [&](const char *name, const QString &text) {
            test::ScreenHost::typeInto(screen->findChild<QLineEdit *>(QString::fromLatin1(name)),
                                       text);
        };
        if (owner) {
            QTest::mouseClick(screen->findChild<QAbstractButton *>(QStringLiteral("ownerToggle")),
                              Qt::LeftButton);
            typeInto("nicknameInput", QStringLiteral("tilmo_owner"));
            typeInto("passwordInput", QStringLiteral("owner-pass"));
            submit();
            // The code field is there only after the backend has asked for the code, and it is
            // disabled while busy, so both conditions have to hold before typing.
            QVERIFY(test::waitUntil([&] { return screen->form().otpStep && !screen->busy(); }));
            typeInto("otpInput", test::ownerCode());
        } else {
            typeInto("nicknameInput", QStringLiteral("sara_x"));
        }
        submit();

        // With no room route the visit ends in the lobby: visitFinished comes once, the lobby is
        // back on top, and the held picture of the form is let go so that the lobby can be seen.
        if (roomKind == QLatin1String("none")) {
            QVERIFY(test::waitUntil([&] { return finished.count() == 1; }));
            QVERIFY(navigator->isTop(lobby));
            QVERIFY(
                test::waitUntil([&] { return lobby->isVisible() && !navigator->holdsPicture(); }));
            return;
        }
        QWidget *room = nullptr;
        QVERIFY(test::waitUntil(
            [&] {
                room = navigator->top();
                // Leaves out the two screens that may still be on top, then waits until the room
                // has no graphics effect and the navigator holds no picture, which means that the
                // transition is over. Checking sooner would miss a flash near its end.
                return room && room != lobby && !qobject_cast<IdentityLogin *>(room) &&
                       !room->graphicsEffect() && !navigator->holdsPicture();
            },
            15000));
        QVERIFY(room->isVisible());
        QCOMPARE(counter.shown, 0);
        QVERIFY(!lobby->isVisible());
        // visitFinished belongs to a return to the lobby, so it must not have come while the room
        // is open.
        QCOMPARE(finished.count(), 0);
    }
};

// The test class with Q_OBJECT is declared in this .cpp, so its generated .moc has to be included
// here at the end; without it the link fails.
QTEST_MAIN(TstIdentityLogin)
#include "tst_identity_login.moc"
