#pragma once

#include "platform/store/key_value_store.h"
#include "shell/login_request.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tilmo {

namespace signin {
inline constexpr const char *kLoginKeyPrefix = "tilmo_login_v1_";
inline constexpr const char *kListKeySuffix = "_list";
inline constexpr const char *kOwnerDeviceKeyPrefix = "tilmo_owner_device_";
inline constexpr const char *kLastAvatarKey = "tilmo_last_avatar";
inline constexpr const char *kSavedLoginsReadError = "تعذر قراءة الأسماء المحفوظة";
inline constexpr const char *kSaveFailedNotice = "تعذر تحديث بيانات الحفظ الآمن";
inline constexpr std::chrono::milliseconds kSaveFailedNoticeDuration{4000};
} // namespace signin

// The store keys of one room's saved sign-ins. `server` is the backend's base URL and
// `roomId` the text of the room's id, joined as they are (stored files depend on it).
struct SavedLoginKeys
{
    QString server;
    QString roomId;

    static SavedLoginKeys forRoom(const QString &server, const QJsonValue &roomId);

    // The older single-entry key; read when the list key holds nothing, never written.
    QString key() const;
    // The list of the room's saved sign-ins, newest first.
    QString list() const;
    // The owner's trusted-device token for this backend.
    QString ownerDevice() const;

    // A room id ending in "_list" makes the older key of this room the list key of
    // another one (room "5_list" against room "5"). There, a list under the older key is
    // taken for the other room's and neither read as this room's entry nor deleted.
    bool keyMayBeAnotherList() const;
};

QString ownerDeviceKey(const QString &server);

// One saved sign-in. Entries read from the store are kept whole, extra keys included.
class SavedLogin
{
public:
    SavedLogin() = default;
    explicit SavedLogin(QJsonObject object)
        : object_(std::move(object))
    {
    }

    // What the form holds: an owner sign-in is saved as a member with "owner" true; a
    // visitor keeps no password.
    static SavedLogin fromForm(const SignInForm &form);
    static const QStringList &keyOrder();

    const QJsonObject &object() const { return object_; }
    QString nickname() const;
    // "member" when the stored type is exactly that, otherwise "visitor".
    QString type() const;
    // Owner mode: only for the member type with "owner" true.
    bool owner() const;
    QString password() const;
    // The stored avatar number brought into 1 … 34 (1 when it is not an integer).
    int avatar() const;

    // Same nickname, type and owner flag, compared exactly as stored.
    bool hasIdentity(const QString &nickname, const QString &type, bool owner) const;

    // Compact JSON with the keys in their fixed order.
    QByteArray toJson() const;

    bool operator==(const SavedLogin &other) const { return object_ == other.object_; }

private:
    QJsonObject object_;
};

QByteArray encodeSavedLogins(const QList<SavedLogin> &logins);

// Fills the form from one saved sign-in. The room password and the error banner are not
// touched; the code step ends and the remember switch goes on.
void applySavedLogin(SignInForm &form, const SavedLogin &entry);

// What the store holds for one room when the sign-in screen opens.
struct StoredSignIns
{
    QList<SavedLogin> entries;        // newest first
    std::optional<qint64> lastAvatar; // "tilmo_last_avatar" when it holds an integer
};

// Reads the room's saved sign-ins (the list key, else the older single entry) and the last
// avatar. Fails (tilmo::Failure) when the store fails or a stored value is not what it
// should be; gives nothing when `alive` says the screen has gone away between reads.
QCoro::Task<std::optional<StoredSignIns>> readSavedLogins(std::shared_ptr<KeyValueStore> store,
                                                          SavedLoginKeys keys,
                                                          std::function<bool()> alive = {});

// The one state change after a successful read: the list becomes `savedLogins`; the newest
// entry fills the form, or, with no entries, the last avatar sets the avatar.
void applyStoredSignIns(SignInForm &form, QList<SavedLogin> &savedLogins,
                        const StoredSignIns &stored);

// The stored trusted-device token for this backend, if any (read only in owner mode).
QCoro::Task<std::optional<QString>> readOwnerDeviceToken(std::shared_ptr<KeyValueStore> store,
                                                         QString server);

struct SaveOutcome
{
    bool ok = true;
    QString error;                 // the store's failure when !ok (not shown to the user)
    QList<SavedLogin> savedLogins; // the list after the step (unchanged when it failed early)
};

// The saving step after the backend accepted a sign-in. `submitted` is the form as it was
// sent. The room's list is read again under the store's lock and written back with this
// sign-in in it, so another copy of the app saving at the same time loses nothing, and a
// sign-in made before (or despite) the screen's own read keeps the room's other saved
// sign-ins. `savedLogins` is the screen's list, what the outcome holds when the step failed
// before the list was written. Never fails: on a store failure the remaining steps are
// skipped and the outcome says so; the screen then shows kSaveFailedNotice and still closes
// with the session.
QCoro::Task<SaveOutcome> saveAfterSignIn(std::shared_ptr<KeyValueStore> store, SavedLoginKeys keys,
                                         QList<SavedLogin> savedLogins, SignInForm submitted,
                                         QJsonObject reply);

} // namespace tilmo
