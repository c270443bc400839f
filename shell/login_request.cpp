/*
 * Holds the rules of signing in to a room: how the form's state changes, what goes into the
 * request and how it is sent. The form's values pass through buildLoginRequest into a
 * LoginRequest, which postLogin sends; the text of a failure goes back through submitFailed, which
 * may open the one-time code step before the next attempt.
 */
#include "shell/login_request.h"

#include "platform/base/failure.h"
#include "platform/base/json_text.h"
#include "shell/api.h"

#include <QJsonArray>

#include <algorithm>

namespace tilmo {

// Clamps before narrowing to int: 0 becomes 1 and 99 becomes 34, and a number beyond the int range
// becomes 34 instead of wrapping round to some other avatar.
int clampAvatar(qint64 avatar)
{
    return int(std::clamp<qint64>(avatar, signin::kMinAvatar, signin::kMaxAvatar));
}

// The nickname, room password, avatar and remember choice survive the change.
void SignInForm::selectType(const QString &type)
{
    loginType = type;
    ownerMode = false;
    otpStep = false;
    password.clear();
    otp.clear();
}

void SignInForm::toggleOwnerMode()
{
    if (ownerMode) {
        ownerMode = false;
        return;
    }
    // isOwnerSignIn() needs the member type as well as the flag; for a visitor the flag alone
    // would not change the request.
    loginType = QString::fromLatin1(signin::kMember);
    ownerMode = true;
}

// A failure without the marker leaves the form as it is, with an open code step and its code kept.
// With the marker, the first refusal opens the step; if "123456" is then sent and refused, the
// code is cleared.
QString SignInForm::submitFailed(const QString &failureText)
{
    if (!failureText.contains(QLatin1String(signin::kOtpMarker), Qt::CaseSensitive))
        return failureText;
    // A code went out with an owner sign-in and came back refused: say so, and leave an
    // empty field for the next code rather than the refused one.
    const bool codeRefused = otpStep && isOwnerSignIn() && !otp.trimmed().isEmpty();
    // Set after codeRefused is worked out; the other way round, a first request for a code could
    // be taken for a refused one.
    otpStep = true;
    if (codeRefused) {
        otp.clear();
        return QString::fromUtf8(signin::kOtpRefused);
    }
    return QString::fromUtf8(signin::kOtpInstruction);
}

// QJsonObject sorts its keys by name, so the sending order has to be kept separately. A key newly
// added to the body must be listed here too, or keys() leaves it out.
const QStringList &LoginRequest::keyOrder()
{
    static const QStringList order{
        QStringLiteral("clientKind"),  QStringLiteral("roomId"),     QStringLiteral("nickname"),
        QStringLiteral("type"),        QStringLiteral("password"),   QStringLiteral("roomPassword"),
        QStringLiteral("otp"),         QStringLiteral("avatar"),     QStringLiteral("deviceToken"),
        QStringLiteral("trustDevice"), QStringLiteral("deviceLabel")};
    return order;
}

QByteArray LoginRequest::toJson() const
{
    return encodeJsonObjectInOrder(object_, keyOrder());
}

QStringList LoginRequest::keys() const
{
    QStringList present;
    for (const QString &key : keyOrder()) {
        if (object_.contains(key))
            present << key;
    }
    return present;
}

QString deviceLabel()
{
#if defined(Q_OS_WIN)
    const char *platform = "windows";
#elif defined(Q_OS_MACOS)
    const char *platform = "macos";
#elif defined(Q_OS_LINUX)
    const char *platform = "linux";
#else
    const char *platform = "unknown";
#endif
    return QString::fromLatin1(signin::kDeviceLabelPrefix) + QString::fromLatin1(platform);
}

LoginRequest buildLoginRequest(const QJsonObject &room, const SignInForm &form,
                               const std::optional<QString> &deviceToken)
{
    const QJsonValue roomId = room.value(QStringLiteral("id"));
    // Only a JSON true counts. With the text "true" or the number 1 the room is taken as open and
    // the room password goes out empty.
    const bool protectedRoom = room.value(QStringLiteral("protected")) == QJsonValue(true);
    QJsonObject body;
    body.insert(QStringLiteral("clientKind"), QStringLiteral("app"));
    // A missing id still sends the key, as null.
    body.insert(QStringLiteral("roomId"),
                roomId.isUndefined() ? QJsonValue(QJsonValue::Null) : roomId);
    body.insert(QStringLiteral("nickname"), form.nickname);
    body.insert(QStringLiteral("type"),
                form.isOwnerSignIn() ? QString::fromLatin1(signin::kOwner) : form.loginType);
    // The visitor's password field is hidden; nothing typed there earlier is sent.
    body.insert(QStringLiteral("password"), form.isMember() ? form.password : QString());
    body.insert(QStringLiteral("roomPassword"), protectedRoom ? form.roomPassword : QString());
    body.insert(QStringLiteral("otp"), form.otp);
    body.insert(QStringLiteral("avatar"), clampAvatar(form.avatar));
    if (form.isOwnerSignIn()) {
        body.insert(QStringLiteral("deviceToken"),
                    deviceToken ? QJsonValue(*deviceToken) : QJsonValue(QJsonValue::Null));
        body.insert(QStringLiteral("trustDevice"), true);
        body.insert(QStringLiteral("deviceLabel"), deviceLabel());
    }
    return LoginRequest(body);
}

// The request is taken by value, so the coroutine owns it while it is suspended.
QCoro::Task<QJsonObject> postLogin(LoginRequest request)
{
    // Named, not a temporary inside the co_await: GCC 12 destroys such aggregate temporaries
    // twice.
    JsonText body{request.toJson()};
    const QJsonValue reply = co_await api(QStringLiteral("/login"), std::move(body));
    if (!reply.isObject())
        throw Failure(QStringLiteral("FormatException: The sign-in reply is not a JSON object"));
    co_return reply.toObject();
}

} // namespace tilmo
