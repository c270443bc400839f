// Sign-in against the backend double over the real REST client: visitors, members of every
// role, protected and closed rooms, and the owner's one-time code and trusted-device token.

#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/base/json_text.h"
#include "platform/store/key_value_store.h"
#include "shell/api.h"
#include "shell/login_request.h"
#include "shell/saved_logins.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/totp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tilmo;
using test::ownerCode;
using test::totpAt;

namespace {

// Drives whole sign-ins against a running backend double: a form and a room become a request,
// postLogin sends it, and the reply or the text of the thrown Failure comes back as an Outcome to
// compare. The room list is fetched once, before the tests, and shared by them, while the backend
// is reset before each test function and each data row. Most refusals and roles sit in one table;
// the owner's code and device token need a fixed sequence, in which each step uses what the
// earlier ones left in the form, the store and the backend.
struct Outcome
{
    // Stays empty when the attempt failed, so check error before reading any key from it.
    QJsonObject reply;
    QString error;
};

// Turns a thrown Failure into plain data, so a refusal can be compared like any other value.
// Building the request is inside the try as well, so a Failure raised there lands in error too.
// Other exception types are not caught and escape to the caller.
Outcome attempt(const QJsonObject &room, const SignInForm &form,
                const std::optional<QString> &token = {})
{
    Outcome out;
    try {
        out.reply = test::await(postLogin(buildLoginRequest(room, form, token)));
    } catch (const Failure &f) {
        out.error = f.text();
    }
    return out;
}

SignInForm form(const QString &type, bool owner, const QString &nickname,
                const QString &password = {}, const QString &roomPassword = {}, int avatar = 1)
{
    SignInForm f;
    f.loginType = type;
    f.ownerMode = owner;
    f.nickname = nickname;
    f.password = password;
    f.roomPassword = roomPassword;
    f.avatar = avatar;
    return f;
}

} // namespace

// The slots share the backend and the room list, so a test that changes backend state relies on
// init() to undo it for the next one.
class TstLoginBackend : public QObject
{
    Q_OBJECT
    test::BackendDouble backend;
    // Keyed by the id as text, so the data rows can name every room with a plain string such as
    // "2" or "music-3".
    QHash<QString, QJsonObject> rooms;

    // An unknown id gives an empty object rather than an error, so a mistyped id in a row shows up
    // only later, as an unexpected reply.
    QJsonObject room(const QString &id) const { return rooms.value(id); }

private Q_SLOTS:
    // The backend has to be up before the room list can be fetched. If a check fails here, Qt Test
    // does not run the test functions at all.
    void initTestCase()
    {
        QVERIFY(backend.start());
        const QJsonArray list = test::await(api(QStringLiteral("/rooms"))).toArray();
        for (const QJsonValue &r : list)
            rooms.insert(jsonText(r.toObject().value(QStringLiteral("id"))), r.toObject());
        // Finding "2" shows both that the list arrived and that ids were turned into text keys.
        QVERIFY(rooms.contains(QStringLiteral("2")));
    }
    // Qt Test calls this before each data row too, not just once per function. It does not run
    // between the steps inside one function, which the owner test depends on.
    void init() { backend.reset(); }

    void codesFollowRfc6238_data()
    {
        // The time is 64 bits wide because the last row, 20000000000, does not fit in 32.
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        // RFC 6238 appendix B (SHA-1), last six digits.
        QTest::newRow("59") << qint64(59) << QStringLiteral("287082");
        // The code is compared as text since its leading zero counts: as a number, 081804 would
        // shrink to five digits.
        QTest::newRow("1111111109") << qint64(1111111109) << QStringLiteral("081804");
        QTest::newRow("1234567890") << qint64(1234567890) << QStringLiteral("005924");
        QTest::newRow("20000000000") << qint64(20000000000) << QStringLiteral("353130");
    }

    void codesFollowRfc6238()
    {
        QFETCH(qint64, time);
        QFETCH(QString, code);
        QCOMPARE(totpAt("12345678901234567890", time), code);
    }

    // A row expects either a role or an error and leaves the other one empty. An empty error means
    // the sign-in must succeed.
    void signIn_data()
    {
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<SignInForm>("form");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("error");
        const QString v = QStringLiteral("visitor");
        const QString m = QStringLiteral("member");
        const QString one = QStringLiteral("1");

        QTest::newRow("visitor") << one << form(v, false, QStringLiteral("زائر")) << v << QString();
        // buildLoginRequest passes an empty nickname on unchanged, so this refusal does not come
        // from building the body.
        QTest::newRow("visitor, empty nickname") << one << form(v, false, {}) << QString()
                                                 << QStringLiteral("Exception: اكتب اسمك أولاً");
        QTest::newRow("visitor with a staff name")
            << one << form(v, false, QStringLiteral("master_ali")) << QString()
            << QStringLiteral("Exception: هذا الاسم محجوز لحساب مسجل، ادخل بالعضوية وكلمة السر");
        // The form only says "member"; the actual role comes from the reply. This row and the next
        // ones check that each account gets its own role back.
        QTest::newRow("admin") << one
                               << form(m, false, QStringLiteral("member_omar"),
                                       QStringLiteral("member-pass"))
                               << QStringLiteral("admin") << QString();
        QTest::newRow("master") << one
                                << form(m, false, QStringLiteral("master_ali"),
                                        QStringLiteral("master-pass"))
                                << QStringLiteral("master") << QString();
        QTest::newRow("male master")
            << one
            << form(m, false, QStringLiteral("khaled_mm"), QStringLiteral("male-master-pass"))
            << QStringLiteral("male_master") << QString();
        QTest::newRow("female master")
            << one
            << form(m, false, QStringLiteral("noor_fm"), QStringLiteral("female-master-pass"))
            << QStringLiteral("female_master") << QString();
        QTest::newRow("super admin")
            << one << form(m, false, QStringLiteral("yousef_super"), QStringLiteral("super-pass"))
            << QStringLiteral("super_admin") << QString();
        // Both the name and the password are outside ASCII, so they must survive the trip through
        // the UTF-8 body unchanged.
        QTest::newRow("Arabic name and password")
            << one << form(m, false, QStringLiteral("ليلى"), QStringLiteral("كلمة-سر"))
            << QStringLiteral("admin") << QString();
        QTest::newRow("wrong password")
            << one << form(m, false, QStringLiteral("member_omar"), QStringLiteral("x"))
            << QString() << QStringLiteral("Exception: اسم المستخدم أو كلمة السر غير صحيحة");
        // Expects the very same text as the wrong-password row: the message does not tell these
        // two cases apart.
        QTest::newRow("unknown member")
            << one << form(m, false, QStringLiteral("nobody"), QStringLiteral("x")) << QString()
            << QStringLiteral("Exception: اسم المستخدم أو كلمة السر غير صحيحة");
        QTest::newRow("disabled account")
            << one << form(m, false, QStringLiteral("old_member"), QStringLiteral("old-pass"))
            << QString() << QStringLiteral("Exception: هذا الحساب موقوف، راجع الإدارة");
        QTest::newRow("protected room without its password")
            << QStringLiteral("2") << form(v, false, QStringLiteral("ali")) << QString()
            << QStringLiteral("Exception: كلمة سر الغرفة غير صحيحة");
        QTest::newRow("protected room, visitor")
            << QStringLiteral("2")
            << form(v, false, QStringLiteral("ali"), {}, QStringLiteral("khaleej-2024")) << v
            << QString();
        QTest::newRow("protected room, member")
            << QStringLiteral("2")
            << form(m, false, QStringLiteral("sara_admin"), QStringLiteral("admin-pass"),
                    QStringLiteral("khaleej-2024"))
            << QStringLiteral("admin") << QString();
        // The account and its password are the ones accepted in the row above, so only the missing
        // room password can cause the refusal.
        QTest::newRow("protected room, member without room password")
            << QStringLiteral("2")
            << form(m, false, QStringLiteral("sara_admin"), QStringLiteral("admin-pass"))
            << QString() << QStringLiteral("Exception: كلمة سر الغرفة غير صحيحة");
        QTest::newRow("closed room")
            << QStringLiteral("music-3") << form(v, false, QStringLiteral("ali")) << QString()
            << QStringLiteral("Exception: الغرفة مغلقة حالياً");
        // Owner mode sends the type as "owner", and an account with another role is refused even
        // with its right password.
        QTest::newRow("owner mode for staff")
            << one << form(m, true, QStringLiteral("master_ali"), QStringLiteral("master-pass"))
            << QString() << QStringLiteral("Exception: هذا الحساب ليس حساب مالك التطبيق");
        // The request goes out with type "member" here, yet the owner account is still asked for a
        // code.
        QTest::newRow("owner account with owner mode off")
            << one << form(m, false, QStringLiteral("tilmo_owner"), QStringLiteral("owner-pass"))
            << QString() << QStringLiteral("Exception: مطلوب رمز التحقق OTP من تطبيق المصادقة");
        // The password error, not the request for a code, must come back when the password is
        // wrong.
        QTest::newRow("owner, wrong password")
            << one << form(m, true, QStringLiteral("tilmo_owner"), QStringLiteral("x")) << QString()
            << QStringLiteral("Exception: اسم المستخدم أو كلمة السر غير صحيحة");
    }

    void signIn()
    {
        QFETCH(QString, roomId);
        QFETCH(SignInForm, form);
        QFETCH(QString, role);
        QFETCH(QString, error);
        const Outcome out = attempt(room(roomId), form);
        // Compared on success too, where both are empty, so an unexpected refusal prints its text
        // instead of failing later on a missing role.
        QCOMPARE(out.error, error);
        if (!error.isEmpty())
            return;
        QCOMPARE(out.reply.value(QStringLiteral("role")).toString(), role);
        QCOMPARE(out.reply.value(QStringLiteral("nickname")).toString(), form.nickname);
        QVERIFY(!out.reply.value(QStringLiteral("id")).toString().isEmpty());
        QVERIFY(!out.reply.value(QStringLiteral("token")).toString().isEmpty());
        // No row that gets this far is an owner sign-in, so the key itself must be absent, not
        // just empty.
        QVERIFY(!out.reply.contains(QStringLiteral("deviceToken")));
    }

    void requestGoesOutAsBuilt()
    {
        // The blanks around the name would reveal trimming anywhere on the way, and avatar 30
        // differs from the helper's default of 1.
        const SignInForm f =
            form(QStringLiteral("visitor"), false, QStringLiteral(" ali "), {}, {}, 30);
        const LoginRequest request = buildLoginRequest(room(QStringLiteral("1")), f, std::nullopt);
        const QJsonObject reply = test::await(postLogin(request));
        QCOMPARE(reply.value(QStringLiteral("avatar")).toInt(), 30);
        const QJsonArray seen = backend.requests();
        QJsonObject last;
        // The backend records other paths as well, so the loop keeps the latest entry for /login.
        for (const QJsonValue &r : seen) {
            if (r.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/login"))
                last = r.toObject();
        }
        QCOMPARE(last.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        // Compares bytes rather than parsed objects, so a change in key order or escaping fails as
        // well.
        QCOMPARE(last.value(QStringLiteral("body")).toString().toUtf8(), request.toJson());
        QVERIFY(!last.value(QStringLiteral("headers"))
                     .toObject()
                     .contains(QStringLiteral("authorization")));
    }

    // Walks one owner through the first sign-in with a code and the next one with a device token.
    // The order matters: each successful sign-in hands out a token that the following steps need.
    void ownerCodeAndTrustedDevice()
    {
        auto store = std::make_shared<MemoryKeyValueStore>();
        // The sign-in keys are made for room 1, but the device token is read by base URL alone,
        // which is why the same token can be tried on room 2 below.
        const SavedLoginKeys keys = SavedLoginKeys::forRoom(backendBaseUrl(), 1);
        const QJsonObject lounge = room(QStringLiteral("1"));
        SignInForm f = form(QStringLiteral("member"), true, QStringLiteral("tilmo_owner"),
                            QStringLiteral("owner-pass"));

        // First time on this computer: no token, so the backend asks for the code.
        std::optional<QString> token = test::await(readOwnerDeviceToken(store, backendBaseUrl()));
        QVERIFY(!token);
        Outcome out = attempt(lounge, f, token);
        QCOMPARE(out.error, QStringLiteral("Exception: مطلوب رمز التحقق OTP من تطبيق المصادقة"));
        // submitFailed changes the form as well as returning the banner: it opens the code step
        // checked on the next line.
        QCOMPARE(f.submitFailed(out.error), QString::fromUtf8(signin::kOtpInstruction));
        QVERIFY(f.otpStep);

        // A code of none of the accepted steps is refused, with "OTP" in the text.
        f.otp = test::wrongOwnerCode();
        out = attempt(lounge, f, token);
        QCOMPARE(out.error, QStringLiteral("Exception: رمز التحقق OTP غير صحيح أو انتهت صلاحيته"));
        // submitFailed recognises code trouble by this marker, so the backend's wording must keep
        // it.
        QVERIFY(out.error.contains(QLatin1String(signin::kOtpMarker)));

        // The code depends on the time, so it is made right before the attempt that uses it.
        f.otp = ownerCode();
        out = attempt(lounge, f, token);
        QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
        QCOMPARE(out.reply.value(QStringLiteral("role")).toString(), QStringLiteral("owner"));
        const QString first = out.reply.value(QStringLiteral("deviceToken")).toString();
        QVERIFY(!first.isEmpty());
        QVERIFY(test::await(saveAfterSignIn(store, keys, {}, f, out.reply)).ok);
        QCOMPARE(test::await(readOwnerDeviceToken(store, backendBaseUrl())), first);

        // Next time: the saved sign-in fills the form (no code) and the token lets it in.
        SignInForm next;
        QList<SavedLogin> saved;
        // Fills the form and the saved list together; the list is handed back to saveAfterSignIn
        // further down.
        applyStoredSignIns(next, saved, *test::await(readSavedLogins(store, keys)));
        // With the code empty, only the stored token can make the coming attempt succeed.
        QVERIFY(next.isOwnerSignIn() && next.otp.isEmpty());
        token = test::await(readOwnerDeviceToken(store, backendBaseUrl()));
        out = attempt(lounge, next, token);
        QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
        const QString second = out.reply.value(QStringLiteral("deviceToken")).toString();
        // Signing in with a token yields a different one, so the stored copy must be replaced each
        // time or the next sign-in would present a used token.
        QVERIFY(!second.isEmpty() && second != first);
        QVERIFY(test::await(saveAfterSignIn(store, keys, saved, next, out.reply)).ok);
        QCOMPARE(test::await(readOwnerDeviceToken(store, backendBaseUrl())), second);

        // The used token was replaced: it does not let anyone in any more.
        QCOMPARE(attempt(lounge, next, first).error,
                 QStringLiteral("Exception: مطلوب رمز التحقق OTP من تطبيق المصادقة"));
        // A protected room still wants its own password from the owner.
        QCOMPARE(attempt(room(QStringLiteral("2")), next, second).error,
                 QStringLiteral("Exception: كلمة سر الغرفة غير صحيحة"));
        // The same token still works here, which shows that the attempt refused for its room
        // password did not use it up.
        next.roomPassword = QStringLiteral("khaleej-2024");
        QVERIFY(attempt(room(QStringLiteral("2")), next, second).error.isEmpty());
    }

    void replyThatIsNotAnObject()
    {
        // Status 200 and valid JSON leave only the shape wrong: an array where the client needs an
        // object.
        backend.override({{QStringLiteral("path"), QStringLiteral("/login")},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"), QStringLiteral("[]")}});
        const Outcome out = attempt(room(QStringLiteral("1")),
                                    form(QStringLiteral("visitor"), false, QStringLiteral("a")));
        // Only the start is compared, so the rest of the message may change freely.
        QVERIFY(out.error.startsWith(QLatin1String("FormatException")));
    }
};

// Runs without a GUI but still provides the event loop that the network calls need. The moc file
// is included below because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstLoginBackend)
#include "tst_login_backend.moc"
