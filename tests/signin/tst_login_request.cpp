// The sign-in request body (keys, order, values) and the form rules around it.

#include "platform/base/failure.h"
#include "shell/login_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tilmo;

namespace {

// Checks the sign-in rules with no backend involved. Table rows pair a room, a form and an
// optional device token with the exact body that buildLoginRequest must produce. The other tests
// change a SignInForm in place, through type switches, the owner toggle and failed submits, and
// check which fields survive. The last one covers how a failure text is shortened for display.
QJsonObject room(const QJsonValue &id, const QJsonValue &isProtected = false)
{
    // Both arguments are kept as JSON values, so a row can use a number or a text as the id, and
    // even a text where a bool is expected.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), QStringLiteral("سهرة")},
                       {QStringLiteral("protected"), isProtected}};
}

SignInForm form(const QString &type, bool owner, const QString &nickname, const QString &password,
                const QString &roomPassword = {}, const QString &otp = {}, int avatar = 1)
{
    SignInForm f;
    f.loginType = type;
    f.ownerMode = owner;
    f.nickname = nickname;
    f.password = password;
    f.roomPassword = roomPassword;
    f.otp = otp;
    f.avatar = avatar;
    return f;
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data fills the table for the slot of the
// same name without that ending.
class TstLoginRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void body_data()
    {
        QTest::addColumn<QJsonObject>("room");
        QTest::addColumn<SignInForm>("form");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QByteArray>("expected");
        // An empty optional stands for no stored token. It shows in the body only for owner
        // sign-ins, as null.
        const std::optional<QString> none;
        // Taken at run time because it differs by platform. It is pasted into the expected JSON
        // unescaped, which works as long as it holds no quotes or backslashes.
        const QString label = deviceLabel();

        // The nickname keeps its outer blanks, and the room id 1 stays a number without quotes.
        QTest::newRow("visitor, open room")
            << room(1)
            << form(QStringLiteral("visitor"), false, QStringLiteral(" سارة "), {}, {}, {}, 7)
            << none
            << QByteArray(R"({"clientKind":"app","roomId":1,"nickname":" سارة ","type":"visitor",)"
                          R"("password":"","roomPassword":"","otp":"","avatar":7})");
        QTest::newRow("empty nickname is sent empty")
            << room(1) << form(QStringLiteral("visitor"), false, {}, {}) << none
            << QByteArray(R"({"clientKind":"app","roomId":1,"nickname":"","type":"visitor",)"
                          R"("password":"","roomPassword":"","otp":"","avatar":1})");
        // Values left in the form from earlier typing must not leak into the body: both passwords
        // go out empty, and the token adds no key at all.
        QTest::newRow("visitor sends no password, open room no room password")
            << room(1)
            << form(QStringLiteral("visitor"), false, QStringLiteral("ali"),
                    QStringLiteral("left over"), QStringLiteral("left over"))
            << std::optional<QString>(QStringLiteral("tok"))
            << QByteArray(R"({"clientKind":"app","roomId":1,"nickname":"ali","type":"visitor",)"
                          R"("password":"","roomPassword":"","otp":"","avatar":1})");
        // The quote inside the password must be escaped, so p"w is expected as p\"w in the body.
        // The token is again left out, as this is no owner sign-in.
        QTest::newRow("member, text room id kept as text")
            << room(QStringLiteral("music-3"))
            << form(QStringLiteral("member"), false, QStringLiteral("member_omar"),
                    QStringLiteral("p\"w"), {}, {}, 34)
            << std::optional<QString>(QStringLiteral("tok"))
            << QByteArray(R"({"clientKind":"app","roomId":"music-3","nickname":"member_omar",)"
                          "\"type\":\"member\",\"password\":\"p\\\"w\","
                          R"("roomPassword":"","otp":"","avatar":34})");
        QTest::newRow("protected room, visitor")
            << room(2, true)
            << form(QStringLiteral("visitor"), false, QStringLiteral("ali"), {},
                    QStringLiteral("khaleej"))
            << none
            << QByteArray(R"({"clientKind":"app","roomId":2,"nickname":"ali","type":"visitor",)"
                          R"("password":"","roomPassword":"khaleej","otp":"","avatar":1})");
        // The text "true" is not the bool true, so the room counts as open and the typed room
        // password is sent empty.
        QTest::newRow("protected only when true")
            << room(2, QStringLiteral("true"))
            << form(QStringLiteral("visitor"), false, QStringLiteral("ali"), {},
                    QStringLiteral("khaleej"))
            << none
            << QByteArray(R"({"clientKind":"app","roomId":2,"nickname":"ali","type":"visitor",)"
                          R"("password":"","roomPassword":"","otp":"","avatar":1})");
        // The form's type is "member", but owner mode turns it into "owner" and adds three keys at
        // the end. A missing token is written as null; the key is not dropped.
        QTest::newRow("owner without a stored token")
            << room(1)
            << form(QStringLiteral("member"), true, QStringLiteral("tilmo_owner"),
                    QStringLiteral("pw"))
            << none
            << (R"({"clientKind":"app","roomId":1,"nickname":"tilmo_owner","type":"owner",)"
                R"("password":"pw","roomPassword":"","otp":"","avatar":1,"deviceToken":null,)"
                R"("trustDevice":true,"deviceLabel":")" +
                label.toUtf8() + R"("})");
        // Token and code are sent side by side; having one does not remove the other.
        QTest::newRow("owner with a token and a code, protected room")
            << room(2, true)
            << form(QStringLiteral("member"), true, QStringLiteral("tilmo_owner"),
                    QStringLiteral("pw"), QStringLiteral("rp"), QStringLiteral("123456"), 3)
            << std::optional<QString>(QStringLiteral("d3v"))
            << (R"({"clientKind":"app","roomId":2,"nickname":"tilmo_owner","type":"owner",)"
                R"("password":"pw","roomPassword":"rp","otp":"123456","avatar":3,"deviceToken":"d3v",)"
                R"("trustDevice":true,"deviceLabel":")" +
                label.toUtf8() + R"("})");
        // The nickname is the same as in the owner rows, so it is owner mode, not the name, that
        // decides the type and the device keys.
        QTest::newRow("member with owner mode off sends no device keys")
            << room(1)
            << form(QStringLiteral("member"), false, QStringLiteral("tilmo_owner"),
                    QStringLiteral("pw"))
            << std::optional<QString>(QStringLiteral("d3v"))
            << QByteArray(
                   R"({"clientKind":"app","roomId":1,"nickname":"tilmo_owner","type":"member",)"
                   R"("password":"pw","roomPassword":"","otp":"","avatar":1})");
        // The empty room also lacks the protected flag, which counts as not protected.
        QTest::newRow("room without an id sends null")
            << QJsonObject{} << form(QStringLiteral("visitor"), false, QStringLiteral("a"), {})
            << none
            << QByteArray(R"({"clientKind":"app","roomId":null,"nickname":"a","type":"visitor",)"
                          R"("password":"","roomPassword":"","otp":"","avatar":1})");
    }

    void body()
    {
        QFETCH(QJsonObject, room);
        QFETCH(SignInForm, form);
        QFETCH(std::optional<QString>, token);
        QFETCH(QByteArray, expected);
        const LoginRequest request = buildLoginRequest(room, form, token);
        // The text is compared byte for byte, as only this catches a wrong key order: QJsonObject
        // sorts its keys and would hide it.
        QCOMPARE(request.toJson(), expected);
        // The object view agrees with the text, key for key.
        QCOMPARE(QJsonDocument::fromJson(expected).object(), request.object());
    }

    void deviceLabelNamesThePlatform()
    {
        QVERIFY(deviceLabel().startsWith(QLatin1String("TILMO ")));
        // Skips the six characters of "TILMO ", the last one being the blank.
        const QString platform = deviceLabel().mid(6);
        // Holds on every platform; the exact names below are checked only on Windows and Linux.
        QCOMPARE(platform, platform.toLower());
#ifdef Q_OS_WIN
        QCOMPARE(platform, QStringLiteral("windows"));
#elif defined(Q_OS_LINUX)
        QCOMPARE(platform, QStringLiteral("linux"));
#endif
    }

    // One form goes through all the steps, so each part starts from the state the previous one
    // left.
    void typeSwitchAndOwnerToggle()
    {
        SignInForm f = form(QStringLiteral("member"), true, QStringLiteral("n"),
                            QStringLiteral("pw"), {}, QStringLiteral("123"));
        // Opened by hand, so that the check below proves selectType closes it again.
        f.otpStep = true;
        // Tapping the selected type still clears the password and the code.
        f.selectType(QStringLiteral("member"));
        QCOMPARE(f.loginType, QStringLiteral("member"));
        // Picking a type turns owner mode off, even when the type was already selected.
        QVERIFY(!f.ownerMode);
        QVERIFY(!f.otpStep);
        QVERIFY(f.password.isEmpty() && f.otp.isEmpty());
        // The nickname is the one typed value that survives the switch.
        QCOMPARE(f.nickname, QStringLiteral("n"));

        // Owner mode on picks the member type; off changes nothing else.
        f.selectType(QStringLiteral("visitor"));
        // Set after selectType, which would have cleared both the code and the step.
        f.otp = QStringLiteral("99");
        f.otpStep = true;
        f.toggleOwnerMode();
        QVERIFY(f.isOwnerSignIn());
        f.toggleOwnerMode();
        // The type was "visitor" before the two toggles; switching owner mode off does not bring
        // it back.
        QCOMPARE(f.loginType, QStringLiteral("member"));
        QVERIFY(!f.ownerMode && f.otpStep);
        QCOMPARE(f.otp, QStringLiteral("99"));
    }

    // A failure containing "OTP" always leaves the code step open in these rows. The banner says
    // "refused" only if the step was already open and a real code went out; otherwise it asks for
    // the code. Any other failure is its own banner and leaves step and code alone.
    void failureBanner_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("stepOpen"); // the code step was open when this submit went out
        QTest::addColumn<QString>("code");  // the code that went out
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("otpStep");
        QTest::addColumn<QString>("codeAfter");
        const QString ask = QString::fromUtf8(signin::kOtpInstruction);
        const QString refused = QString::fromUtf8(signin::kOtpRefused);
        QTest::newRow("code asked, owner mode")
            << true << false << "" << QStringLiteral("Exception: OTP required") << ask << true
            << "";
        // The step opens even though owner mode is off, so it is ready once the user turns that
        // mode on.
        QTest::newRow("code asked, owner mode off")
            << false << false << "" << QStringLiteral("Exception: OTP required") << ask << true
            << "";
        // Step open and "123456" sent, so the OTP failure must mean that this code was wrong: the
        // banner changes and the field is emptied for a new try.
        QTest::newRow("wrong code is said so and cleared")
            << true << true << "123456" << QStringLiteral("Exception: invalid OTP") << refused
            << true << "";
        // Two blanks count as no code, so the user is asked again and the field is left as it was.
        QTest::newRow("step open, no code typed: asked again")
            << true << true << "  " << QStringLiteral("Exception: OTP required") << ask << true
            << "  ";
        // The step was still closed on submit, so the failure is read as a first request and the
        // typed code stays for the next try.
        QTest::newRow("code typed before the step opened: asked, kept")
            << true << false << "123456" << QStringLiteral("Exception: OTP required") << ask << true
            << "123456";
        // Lower-case "otp" does not match the marker, so the text is treated like any other
        // failure.
        QTest::newRow("case matters")
            << true << false << "" << QStringLiteral("Exception: otp required")
            << QStringLiteral("Exception: otp required") << false << "";
        // A wrong room password says nothing about the code, so the user need not type it again.
        QTest::newRow("other refusal keeps the code")
            << true << true << "123456" << QStringLiteral("Exception: wrong room password")
            << QStringLiteral("Exception: wrong room password") << true << "123456";
        QTest::newRow("time-out shown whole")
            << false << false << ""
            << QStringLiteral("TimeoutException after 0:00:12.000000: Future not completed")
            << QStringLiteral("TimeoutException after 0:00:12.000000: Future not completed")
            << false << "";
    }

    void failureBanner()
    {
        QFETCH(bool, owner);
        QFETCH(bool, stepOpen);
        QFETCH(QString, code);
        QFETCH(QString, failure);
        QFETCH(QString, banner);
        QFETCH(bool, otpStep);
        QFETCH(QString, codeAfter);
        SignInForm f = form(QStringLiteral("member"), owner, QStringLiteral("tilmo_owner"),
                            QStringLiteral("pw"), {}, code);
        // The helper has no argument for the step, so it is set here, before the submit is
        // reported as failed.
        f.otpStep = stepOpen;
        // This call must come before the next two checks, since it is what updates the step and
        // the code.
        QCOMPARE(f.submitFailed(failure), banner);
        QCOMPARE(f.otpStep, otpStep);
        QCOMPARE(f.otp, codeAfter);
        // The code field shows only in owner mode, also when the step opened without it.
        if (!owner && otpStep) {
            f.toggleOwnerMode();
            QVERIFY(f.isOwnerSignIn() && f.otpStep);
        }
    }

    // The prefix is "Exception: " with its colon and blank, 11 characters, and it is removed only
    // at the very start and only once.
    void shownFailureDropsOnlyALeadingPrefix_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server refusal") << "Exception: wrong room password"
                                        << "wrong room password";
        // The prefix does occur in this text, but after "Client", so nothing is removed.
        QTest::newRow("inside another word") << "ClientException: Connection refused"
                                             << "ClientException: Connection refused";
        QTest::newRow("later in the text") << "TimeoutException after 0:00:12: Exception: x"
                                           << "TimeoutException after 0:00:12: Exception: x";
        // Removing it once leaves "Exception: x"; a loop would wrongly go on to "x".
        QTest::newRow("only once") << "Exception: Exception: x"
                                   << "Exception: x";
        // Without the colon and blank this is not the prefix, so the text does not end up empty.
        QTest::newRow("bare word") << "Exception"
                                   << "Exception";
    }

    void shownFailureDropsOnlyALeadingPrefix()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        QCOMPARE(shownFailureText(failure), shown);
    }
};

// No window is needed here, so the test runs on a plain core application.
QTEST_GUILESS_MAIN(TstLoginRequest)
#include "tst_login_request.moc"
