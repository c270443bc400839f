#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tilmo {

namespace signin {
inline constexpr const char *kVisitor = "visitor";
inline constexpr const char *kMember = "member";
inline constexpr const char *kOwner = "owner";
inline constexpr int kMinAvatar = 1;
inline constexpr int kMaxAvatar = 34;
// A refusal whose text holds this (case-sensitive) asks the owner for the one-time code.
inline constexpr const char *kOtpMarker = "OTP";
inline constexpr const char *kOtpInstruction = "أدخل رمز التحقق من Google Authenticator";
inline constexpr const char *kOtpRefused =
    "رمز التحقق غير صحيح أو انتهت صلاحيته، أدخل الرمز الحالي من Google Authenticator";
inline constexpr const char *kDeviceLabelPrefix = "TILMO ";
} // namespace signin

// Brings any avatar number into the built-in range 1 … 34.
int clampAvatar(qint64 avatar);

// The values of the sign-in form that the sign-in logic reads and writes; the screen keeps
// one and mirrors it into its fields.
struct SignInForm
{
    QString loginType = QString::fromLatin1(signin::kVisitor); // "visitor" or "member"
    bool ownerMode = false; // only ever true with the member type
    bool otpStep = false;   // the backend asked for a one-time code
    QString nickname;
    QString password;
    QString roomPassword;
    QString otp;
    int avatar = signin::kMinAvatar;
    bool remember = true;

    bool isMember() const { return loginType == QLatin1String(signin::kMember); }
    bool isOwnerSignIn() const { return isMember() && ownerMode; }

    // A tap on a type segment (the selected one too): owner mode off, the code step
    // ended, the account password and the code cleared.
    void selectType(const QString &type);
    // Owner mode off changes nothing else; on, it also picks the member type.
    void toggleOwnerMode();
    // After a failed submit: the banner text for `failureText`. A text asking for the
    // one-time code opens the code step and gives the instruction instead; when a code was
    // sent in the open step, it says the code was refused and clears it.
    QString submitFailed(const QString &failureText);
};

// The body of POST "/login", keys in their fixed order.
class LoginRequest
{
public:
    LoginRequest() = default;
    explicit LoginRequest(QJsonObject object)
        : object_(std::move(object))
    {
    }

    static const QStringList &keyOrder();

    const QJsonObject &object() const { return object_; }
    // Compact JSON text with the keys in order (what is sent).
    QByteArray toJson() const;
    // The keys present, in the order they are sent.
    QStringList keys() const;

private:
    QJsonObject object_;
};

// "TILMO " and the running platform in lower case ("windows", "linux", "macos").
QString deviceLabel();

// The request for the current form in the room `room` (its RoomInfo map). The room's "id"
// goes in as the room list gave it (number or text); the room password only when the
// room's "protected" is true. In owner mode the body carries the stored device token (null
// when none is stored), "trustDevice" and the device label; otherwise no device keys.
LoginRequest buildLoginRequest(const QJsonObject &room, const SignInForm &form,
                               const std::optional<QString> &deviceToken);

// The sign-in callback the lobby hands the sign-in screen: posts the body to "/login"
// without a token and returns the reply, which must be a JSON object.
using LoginCallback = std::function<QCoro::Task<QJsonObject>(LoginRequest)>;
QCoro::Task<QJsonObject> postLogin(LoginRequest request);

} // namespace tilmo
