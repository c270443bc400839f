// The sign-in screen with a scripted store and callback: its controls, the saved sign-ins
// it reads and writes, the form as it was sent when a load lands mid-request, and what the
// store's failures do to it.

#include "platform/base/bidi_text.h"
#include "platform/base/json_text.h"
#include "shell/avatar_choice.h"
#include "tests/signin/signin_fixture.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

using namespace tilmo;

using StoredValues = QHash<QString, QString>;

namespace {

// Drives the whole sign-in screen through its widgets and checks three results: the form's state,
// the body handed to the sign-in callback and what ends up in the store. A test usually seeds the
// store, opens the screen, waits for the saved sign-ins to load, then types, clicks and submits.
// Gates on the store's reads and on the callback's reply let a test choose which of the two
// finishes first. The store and script belong to the test object and not to the window, so a
// request can finish after its screen is gone.
const QString kServer = QStringLiteral("https://api.tilmo.example");

// The screen's texts are byte strings in UTF-8, while the widgets return QString.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds one saved sign-in as the store keeps it. The avatar is a QJsonValue so that rows can pass
// text or numbers outside 1 to 34.
QJsonObject entry(const QString &nickname, const QString &type, bool owner, const QString &password,
                  const QJsonValue &avatar = 1)
{
    return QJsonObject{{QStringLiteral("nickname"), nickname},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("owner"), owner},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("avatar"), avatar}};
}

// Keeps the order given, and the first entry counts as the newest.
QString listText(const QList<QJsonObject> &entries)
{
    QJsonArray array;
    for (const QJsonObject &e : entries)
        array.append(e);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// (nickname, type, owner) of the stored list, newest first.
QStringList storedIdentities(const test::ScriptedStore &store, const SavedLoginKeys &keys)
{
    // Text that is missing or does not parse gives an empty list. Password and avatar are left out
    // of the result, so a test that cares about them must look at the stored text itself.
    QStringList out;
    const QJsonArray list =
        QJsonDocument::fromJson(store.values.value(keys.list()).toUtf8()).array();
    for (const QJsonValue &v : list)
        out << QStringLiteral("%1/%2/%3")
                   .arg(v[QStringLiteral("nickname")].toString(),
                        v[QStringLiteral("type")].toString(),
                        v[QStringLiteral("owner")].toBool() ? QStringLiteral("owner")
                                                            : QStringLiteral("-"));
    return out;
}

} // namespace

// The slots are independent of one another: init() gives each test and data row a new store, and
// cleanup() closes the window even if a check failed.
class TstSignInForm : public QObject
{
    Q_OBJECT
    std::shared_ptr<test::ScriptedStore> store;
    // Reused by all tests, and captured by address in the callback. A test that changes the reply
    // has to restore it, since init() leaves that field alone.
    test::ScriptedLogin script;
    test::ScreenHost host;
    const RoomInfo room = test::makeRoom(7);
    // Must name the same server and room id as the screen opened by open(); otherwise seeded
    // entries are not found and saved ones are looked for under the wrong key.
    const SavedLoginKeys keys = SavedLoginKeys::forRoom(kServer, 7);

    IdentityLogin *open(const RoomInfo &r) { return host.open(r, kServer, script.callback()); }
    IdentityLogin *open() { return open(room); }
    void submit() { host.click(host.button("submitButton")); }

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    // Also clears failWith and opens the gate, because some tests here make the sign-in fail or
    // hold it back.
    void init()
    {
        store = std::make_shared<test::ScriptedStore>();
        setProtectedStore(store);
        script.requests.clear();
        script.failWith.clear();
        script.gate.open();
    }

    void cleanup() { host.close(); }

    // Walks one screen through its controls in sequence, so each block starts from the state the
    // block before it left.
    void controlsFollowTheForm()
    {
        IdentityLogin *screen = open();
        QVERIFY(host.settled());
        // A first visit: visitor, empty fields, avatar 1, remember on.
        QCOMPARE(screen->form().loginType, QStringLiteral("visitor"));
        QCOMPARE(screen->form().avatar, 1);
        QVERIFY(screen->form().remember);
        // isVisibleTo() asks whether the field would show if the screen did, so the answer does
        // not depend on the window being on display.
        QVERIFY(!host.field("passwordInput")->isVisibleTo(screen));
        QVERIFY(!host.field("roomPasswordInput")->isVisibleTo(screen));
        QCOMPARE(host.child<QAbstractButton>("rememberSwitch")->text(),
                 utf8(signin::kRememberVisitor));
        QCOMPARE(host.button("ownerToggle")->text(), utf8(signin::kOwnerOff));
        QCOMPARE(bidi::withoutControls(host.button("avatarChip")->text()),
                 QStringLiteral("1 / 34  •  عرض الكل"));
        QCOMPARE(host.child<QLabel>("roomName")->text(), QStringLiteral("سهرة الخليج"));
        QCOMPARE(host.action("savedNamesButton")->toolTip(), utf8(signin::kSavedNamesTip));
        QCOMPARE(host.field("nicknameInput")->placeholderText(), utf8(signin::kNicknameHint));

        // Member: the password field, bullets until the eye is tapped.
        host.click(host.button("typeMember"));
        QLineEdit *password = host.field("passwordInput");
        QVERIFY(password->isVisibleTo(screen));
        QCOMPARE(password->placeholderText(), utf8(signin::kPasswordHint));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The eye is a QAction inside the line edit, so it is triggered directly and not clicked
        // as a button.
        host.action("passwordEye")->trigger();
        QVERIFY(!screen->obscurePassword());
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        host.action("passwordEye")->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(host.child<QAbstractButton>("rememberSwitch")->text(),
                 utf8(signin::kRememberMember));

        // Tapping the selected segment again still clears the password.
        host.type("passwordInput", QStringLiteral("secret"));
        QCOMPARE(screen->form().password, QStringLiteral("secret"));
        host.click(host.button("typeMember"));
        // The field and the form are checked separately: emptying just the widget would still send
        // the old password.
        QCOMPARE(password->text(), QString());
        QCOMPARE(screen->form().password, QString());

        // The owner toggle: on picks the member type; off leaves it.
        host.click(host.button("typeVisitor"));
        // Starts from visitor, so the toggle has to change the type as well as the owner flag.
        host.click(host.button("ownerToggle"));
        QVERIFY(screen->form().isOwnerSignIn());
        QCOMPARE(host.button("ownerToggle")->text(), utf8(signin::kOwnerOn));
        host.click(host.button("ownerToggle"));
        QVERIFY(!screen->form().ownerMode);
        // Turning owner mode off does not bring back the visitor type chosen before it.
        QCOMPARE(screen->form().loginType, QStringLiteral("member"));
        // Choosing a type turns owner mode off.
        host.click(host.button("ownerToggle"));
        host.click(host.button("typeVisitor"));
        QVERIFY(!screen->form().ownerMode);

        // The remember switch.
        auto *remember = host.child<QAbstractButton>("rememberSwitch");
        host.click(remember);
        QVERIFY(!screen->form().remember);
        QVERIFY(!remember->isChecked());
    }

    void protectedRoomAsksEveryone()
    {
        // The id is text this time, and it must reach the request unchanged.
        IdentityLogin *screen = open(test::makeRoom(QStringLiteral("gulf"), true));
        QVERIFY(host.settled());
        QLineEdit *roomPassword = host.field("roomPasswordInput");
        QVERIFY(roomPassword->isVisibleTo(screen));
        QCOMPARE(roomPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(roomPassword->placeholderText(), utf8(signin::kRoomPasswordHint));
        // Typed before the type change, because that change clears the member password and must
        // leave this one alone.
        host.type("roomPasswordInput", QStringLiteral("k-24"));
        host.click(host.button("typeMember"));
        QVERIFY(roomPassword->isVisibleTo(screen));
        QCOMPARE(roomPassword->text(), QStringLiteral("k-24")); // a type change keeps it
        submit();
        QVERIFY(host.waitClosed());
        QCOMPARE(script.requests.size(), 1);
        QCOMPARE(script.requests.first().object()[QStringLiteral("roomPassword")].toString(),
                 QStringLiteral("k-24"));
        QCOMPARE(script.requests.first().object()[QStringLiteral("roomId")].toString(),
                 QStringLiteral("gulf"));
        // The room password is never saved.
        QVERIFY(
            !store->values.value(SavedLoginKeys::forRoom(kServer, QStringLiteral("gulf")).list())
                 .contains(QStringLiteral("k-24")));
    }

    // Each row seeds the store and lists what the form must show. Avatars outside the range are
    // brought to its nearest end, and values that are no number become 1.
    void savedSignInsFillTheForm_data()
    {
        QTest::addColumn<StoredValues>("stored");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("avatar");
        QTest::addColumn<QString>("banner");
        const QString list = keys.list();
        // The older format kept one entry as a bare object under its own key, without a list
        // around it.
        const QString older = keys.key();
        const QString last = QString::fromLatin1(signin::kLastAvatarKey);
        const QString v = QStringLiteral("visitor");
        const QString m = QStringLiteral("member");

        QTest::newRow("nothing stored") << StoredValues{} << v << false << ""
                                        << "" << 1 << "";
        QTest::newRow("last avatar only")
            << StoredValues{{last, QStringLiteral("12")}} << v << false << ""
            << "" << 12 << "";
        QTest::newRow("last avatar not a number")
            << StoredValues{{last, QStringLiteral("x")}} << v << false << ""
            << "" << 1 << "";
        // An empty list is valid and raises no banner; the last avatar is then used, with 40 held
        // at 34.
        QTest::newRow("empty list uses the last avatar")
            << StoredValues{{list, QStringLiteral("[]")}, {last, QStringLiteral("40")}} << v
            << false << ""
            << "" << 34 << "";
        // The first entry fills the form, and its avatar 5 is used even though 12 is stored as the
        // last one.
        QTest::newRow("newest entry wins over the last avatar")
            << StoredValues{{list, listText({entry(QStringLiteral("omar"), m, false,
                                                   QStringLiteral("pw"), 5),
                                             entry(QStringLiteral("x"), v, false, {})})},
                            {last, QStringLiteral("12")}}
            << m << false << "omar"
            << "pw" << 5 << "";
        QTest::newRow("owner entry")
            << StoredValues{{list, listText({entry(QStringLiteral("boss"), m, true,
                                                   QStringLiteral("pw"), 99)})}}
            << m << true << "boss"
            << "pw" << 34 << "";
        // "owner" is not a type the form knows, so the entry becomes a visitor and loses its owner
        // flag and password; just the nickname survives.
        QTest::newRow("type owner is a visitor, avatar text")
            << StoredValues{{list,
                             listText({entry(QStringLiteral("boss"), QStringLiteral("owner"), true,
                                             QStringLiteral("pw"), QStringLiteral("x"))})}}
            << v << false << "boss"
            << "" << 1 << "";
        // Read from the older key when no list is stored. Avatar 0 is below the range and becomes
        // 1.
        QTest::newRow("older single entry")
            << StoredValues{{older, QString::fromUtf8(QJsonDocument(entry(QStringLiteral("sara"), v,
                                                                          false, {}, 0))
                                                          .toJson(QJsonDocument::Compact))}}
            << v << false << "sara"
            << "" << 1 << "";
        QTest::newRow("list that is not JSON")
            << StoredValues{{list, QStringLiteral("{oops")}} << v << false << ""
            << "" << 1 << utf8(signin::kSavedLoginsReadError);
        // This is well-formed JSON, yet entries that are not objects are refused with the same
        // banner as broken text.
        QTest::newRow("list of non-objects")
            << StoredValues{{list, QStringLiteral("[1,2]")}} << v << false << ""
            << "" << 1 << utf8(signin::kSavedLoginsReadError);
    }

    void savedSignInsFillTheForm()
    {
        QFETCH(StoredValues, stored);
        QFETCH(QString, type);
        QFETCH(bool, owner);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(int, avatar);
        QFETCH(QString, banner);
        // Has to come before open(), since the screen reads the store as it starts.
        store->values = stored;
        IdentityLogin *screen = open();
        // Also returns once an error text appears, which the banner rows need.
        QVERIFY(host.settled());
        QCOMPARE(screen->form().loginType, type);
        QCOMPARE(screen->form().ownerMode, owner);
        QCOMPARE(host.field("nicknameInput")->text(), nickname);
        QCOMPARE(host.field("passwordInput")->text(), password);
        QCOMPARE(host.field("passwordInput")->isVisibleTo(screen), type == QLatin1String("member"));
        QCOMPARE(screen->form().avatar, avatar);
        // The form, the carousel and the chip each show the avatar, so all three are compared.
        QCOMPARE(host.child<AvatarCarousel>("avatarCarousel")->avatar(), avatar);
        QCOMPARE(bidi::withoutControls(host.button("avatarChip")->text()),
                 QString::number(avatar) + QStringLiteral(" / 34  •  عرض الكل"));
        QCOMPARE(screen->errorText(), banner);
        QCOMPARE(host.child<QWidget>("errorBanner")->isVisibleTo(screen), !banner.isEmpty());
        if (!banner.isEmpty()) {
            // The form still works.
            QVERIFY(screen->savedLogins().isEmpty());
            host.type("nicknameInput", QStringLiteral("ali"));
            submit();
            QVERIFY(host.waitClosed());
        }
    }

    void savingStoresTheFormAsSent()
    {
        // The saved list arrives while the request is out and refills the form; what is
        // saved is still what was sent.
        store->values.insert(keys.list(),
                             listText({entry(QStringLiteral("saved"), QStringLiteral("member"),
                                             false, QStringLiteral("pw"), 9)}));
        // Both gates are shut before the screen opens: the read must still be waiting when the
        // form is sent, and the reply must still be waiting when the read ends.
        store->readGate.close();
        script.gate.close();
        IdentityLogin *screen = open();
        // Gives the screen time to start its read, so the next check sees a load that is held up
        // and not one that has yet to begin.
        QTest::qWait(20);
        QVERIFY(!screen->loaded());
        host.type("nicknameInput", QStringLiteral("typed"));
        auto *carousel = host.child<AvatarCarousel>("avatarCarousel");
        // Moves from avatar 1 to 2, so the sent avatar differs from the 9 in the saved entry.
        host.click(carousel, carousel->nextRect().center().toPoint());
        submit();
        // The script records a request before it waits at the gate, so one entry means that the
        // body is already fixed.
        QVERIFY(test::waitUntil([this] { return script.requests.size() == 1; }));
        // Now the load refills the form with the saved member while the request is still out.
        store->readGate.open();
        QVERIFY(test::waitUntil([screen] { return screen->loaded(); }));
        QCOMPARE(host.field("nicknameInput")->text(), QStringLiteral("saved"));
        QVERIFY(screen->busy());
        script.gate.open();
        QVERIFY(host.waitClosed());

        const QJsonObject sent = script.requests.first().object();
        QCOMPARE(sent[QStringLiteral("nickname")].toString(), QStringLiteral("typed"));
        QCOMPARE(sent[QStringLiteral("type")].toString(), QStringLiteral("visitor"));
        // The sent visitor goes in front as the newest and the saved entry stays. Had the form
        // been read again after the reply, no "typed" entry would appear.
        QCOMPARE(storedIdentities(*store, keys), (QStringList{QStringLiteral("typed/visitor/-"),
                                                              QStringLiteral("saved/member/-")}));
        // 2 is what was sent; 9 would mean that the refilled form had been saved.
        QCOMPARE(store->values.value(QString::fromLatin1(signin::kLastAvatarKey)),
                 QStringLiteral("2"));
    }

    // Both entries share a nickname and differ in type. The newest, omar as member, fills the
    // form, and signing in with remember off removes that entry; the visitor remains, so a
    // nickname alone does not identify a sign-in.
    void rememberOffForgetsOnlyThatSignIn()
    {
        store->values.insert(
            keys.list(),
            listText({entry(QStringLiteral("omar"), QStringLiteral("member"), false,
                            QStringLiteral("pw")),
                      entry(QStringLiteral("omar"), QStringLiteral("visitor"), false, {})}));
        open();
        QVERIFY(host.settled());
        host.click(host.child<QAbstractButton>("rememberSwitch"));
        submit();
        QVERIFY(host.waitClosed());
        QCOMPARE(storedIdentities(*store, keys), QStringList{QStringLiteral("omar/visitor/-")});
    }

    // A failed read of the device token stops an owner sign-in before anything is sent, while a
    // failed write after an accepted sign-in costs no more than a notice.
    void storeFailures_data()
    {
        QTest::addColumn<QStringList>("failOn");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("notice");
        const QString tokenKey = ownerDeviceKey(kServer);
        // Owner mode is on in this row because that sign-in needs the token read first.
        QTest::newRow("device token unreadable")
            << QStringList{QStringLiteral("read ") + tokenKey} << true << false << false
            << "Exception: store unavailable"
            << "";
        // The bare verb makes writes of every key fail, where the next row fails the token's
        // alone; the notice is the same.
        QTest::newRow("saving fails") << QStringList{QStringLiteral("write")} << false << true
                                      << true << "" << utf8(signin::kSaveFailedNotice);
        QTest::newRow("saving the device token fails")
            << QStringList{QStringLiteral("write ") + tokenKey} << false << true << true << ""
            << utf8(signin::kSaveFailedNotice);
    }

    void storeFailures()
    {
        QFETCH(QStringList, failOn);
        QFETCH(bool, owner);
        QFETCH(bool, sent);
        QFETCH(bool, signedIn);
        QFETCH(QString, banner);
        QFETCH(QString, notice);
        // Gives the screen a device token to save; without it the last row would have no write to
        // fail.
        script.reply.insert(QStringLiteral("deviceToken"), QStringLiteral("dev-9"));
        IdentityLogin *screen = open();
        QVERIFY(host.settled());
        // Set once loading is over, so that the failure hits the sign-in and not the opening read.
        store->failOn = failOn;
        if (owner)
            host.click(host.button("ownerToggle"));
        host.type("nicknameInput", QStringLiteral("ali"));
        submit();
        // Success removes the screen and failure leaves it idle. The guarded pointer is tested
        // first because the plain one may be dangling by then.
        QVERIFY(test::waitUntil([&] { return !host.screen || !host.screen->busy(); }));
        QCOMPARE(script.requests.size(), sent ? 1 : 0);
        if (signedIn) {
            QVERIFY(host.waitClosed());
            QCOMPARE(host.result().value<SessionInfo>().id(), QStringLiteral("s_1"));
            // The notice belongs to the window's overlay, so it can still be read after the screen
            // has closed.
            QCOMPARE(host.frame->overlay()->lastSnackBarText(), notice);
        } else {
            QVERIFY(!host.closedScreen());
            // The plain pointer may be used here because the check above found the screen still
            // open.
            QCOMPARE(screen->errorText(), banner);
            QVERIFY(host.frame->overlay()->lastSnackBarText().isEmpty());
        }
        // init() does not reset the reply, so the token is taken out again for the tests that
        // follow.
        script.reply.remove(QStringLiteral("deviceToken"));
    }

    void refusalShowsTheTextWhole()
    {
        script.failWith = QStringLiteral("Exception: wrong username or password");
        IdentityLogin *screen = open();
        QVERIFY(host.settled());
        submit();
        QVERIFY(test::waitUntil([screen] { return !screen->busy(); }));
        // The text is shown as thrown, with its "Exception: " prefix.
        QCOMPARE(screen->errorText(), script.failWith);
        QVERIFY(!screen->form().otpStep);
        // The banner stays until the next submit clears it.
        host.type("nicknameInput", QStringLiteral("x"));
        QCOMPARE(screen->errorText(), script.failWith);
        // Holds the second attempt open so that the cleared banner can be seen; with the gate open
        // the same refusal could put the text back first.
        script.gate.close();
        submit();
        QVERIFY(screen->errorText().isEmpty());
        QVERIFY(!host.child<QWidget>("errorBanner")->isVisibleTo(screen));
        // Lets the held request end, so the test does not finish with a sign-in still waiting.
        script.gate.open();
        QVERIFY(test::waitUntil([screen] { return !screen->busy(); }));
    }

    void backGivesNothing()
    {
        open();
        QVERIFY(host.settled());
        host.click(host.button("backButton"));
        // result() is also invalid while the screen is open, so the closing must be confirmed
        // before the empty result means anything.
        QVERIFY(host.waitClosed());
        QVERIFY(!host.result().isValid());
        QVERIFY(script.requests.isEmpty());
    }

    void screenGoneWhileSigningIn()
    {
        // The window goes while the request is out: no crash, and the accepted sign-in is
        // still saved.
        open();
        QVERIFY(host.settled());
        host.type("nicknameInput", QStringLiteral("late"));
        script.gate.close();
        submit();
        // The window may go only after the request is out; closed earlier, the test would not
        // cover a reply that arrives without a screen.
        QVERIFY(test::waitUntil([this] { return script.requests.size() == 1; }));
        host.close();
        script.gate.open();
        // close() also drops the spy on finished routes, so waitClosed() cannot be used here and
        // the stored list is the sign that saving is done.
        QVERIFY(test::waitUntil([this] { return store->values.contains(keys.list()); }));
        QCOMPARE(storedIdentities(*store, keys), QStringList{QStringLiteral("late/visitor/-")});
    }
};

QTEST_MAIN(TstSignInForm)
#include "tst_form.moc"
