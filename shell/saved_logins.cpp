/*
 * Keeps the sign-ins remembered for a room in a key-value store, as one JSON list per server and
 * room, with the last avatar and a server's device token under keys of their own. When a form
 * opens, readSavedLogins() fetches the stored values and applyStoredSignIns() puts them into the
 * form; after a sign-in, saveAfterSignIn() merges the submitted form into the list. Rooms saved in
 * the older form hold a single entry under the plain key: it is read while no list exists and
 * cleared by the next save. Stored data of the wrong shape raises a Failure, which the reading
 * functions pass on and saveAfterSignIn() turns into its outcome.
 */
#include "shell/saved_logins.h"

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/json_text.h"
#include "shell/api.h"

#include <QJsonArray>

namespace tilmo {

namespace {

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// The room's list from its stored texts: the list key, else the older single entry, else
// nothing.
QList<SavedLogin> storedList(const std::optional<QString> &listText,
                             const std::optional<QString> &entryText, const SavedLoginKeys &keys)
{
    // A list text wins even when it holds an empty list; the older entry is looked at only when
    // the list key is absent.
    QJsonArray working;
    if (listText) {
        const QJsonValue list = parseJsonValue(*listText);
        if (!list.isArray())
            throw Failure(QStringLiteral("The saved sign-ins are not a list."));
        working = list.toArray();
    } else if (entryText) {
        const QJsonValue entry = parseJsonValue(*entryText);
        // One room's plain key can equal another room's list key, and an array found there is that
        // other room's list, so this room starts empty.
        if (!(keys.keyMayBeAnotherList() && entry.isArray()))
            working.append(entry);
    }
    QList<SavedLogin> logins;
    logins.reserve(working.size());
    for (const QJsonValue &entry : std::as_const(working)) {
        if (!entry.isObject())
            throw Failure(QStringLiteral("A saved sign-in is not an object."));
        logins.append(SavedLogin(entry.toObject()));
    }
    return logins;
}

// The parameters are taken by value because a coroutine can outlive its caller's arguments while
// it waits for the store.
QCoro::Task<QList<SavedLogin>> readStoredList(std::shared_ptr<KeyValueStore> store,
                                              SavedLoginKeys keys)
{
    const std::optional<QString> listText = co_await store->read(keys.list());
    const std::optional<QString> entryText = co_await store->read(keys.key());
    co_return storedList(listText, entryText, keys);
}

// Keeps an absent key apart from a key holding an empty text, as storedList() chooses its source
// by presence alone.
std::optional<QString> valueOf(const KeyValueStore::Values &values, const QString &key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return it.value();
}

} // namespace

SavedLoginKeys SavedLoginKeys::forRoom(const QString &server, const QJsonValue &roomId)
{
    return SavedLoginKeys{server, jsonText(roomId)};
}

QString SavedLoginKeys::key() const
{
    // For room 7 on server "s" this is the prefix followed by "s_7"; list() adds its suffix to
    // that.
    return latin(signin::kLoginKeyPrefix) + server + QLatin1Char('_') + roomId;
}

QString SavedLoginKeys::list() const
{
    return key() + latin(signin::kListKeySuffix);
}

QString SavedLoginKeys::ownerDevice() const
{
    return ownerDeviceKey(server);
}

// A room whose id is "7" plus the list suffix has as its key() exactly the list() of room 7 on the
// same server.
bool SavedLoginKeys::keyMayBeAnotherList() const
{
    return roomId.endsWith(latin(signin::kListKeySuffix));
}

QString ownerDeviceKey(const QString &server)
{
    return latin(signin::kOwnerDeviceKeyPrefix) + server;
}

SavedLogin SavedLogin::fromForm(const SignInForm &form)
{
    const bool member = form.isMember();
    QJsonObject object;
    object.insert(QStringLiteral("nickname"), form.nickname);
    object.insert(QStringLiteral("type"), latin(member ? signin::kMember : signin::kVisitor));
    object.insert(QStringLiteral("owner"), form.isOwnerSignIn());
    // A visitor's entry gets an empty password, whatever was left in the form's field.
    object.insert(QStringLiteral("password"), member ? form.password : QString());
    object.insert(QStringLiteral("avatar"), clampAvatar(form.avatar));
    return SavedLogin(object);
}

// QJsonObject does not remember the order of insertion, so the order for writing is kept here.
const QStringList &SavedLogin::keyOrder()
{
    static const QStringList order{QStringLiteral("nickname"), QStringLiteral("type"),
                                   QStringLiteral("owner"), QStringLiteral("password"),
                                   QStringLiteral("avatar")};
    return order;
}

QString SavedLogin::nickname() const
{
    return jsonText(object_.value(QStringLiteral("nickname")));
}

// Anything but the exact member text, a missing value included, reads as visitor.
QString SavedLogin::type() const
{
    return object_.value(QStringLiteral("type")) == QJsonValue(latin(signin::kMember))
               ? latin(signin::kMember)
               : latin(signin::kVisitor);
}

// Needs both the member type and a JSON true; a visitor entry marked as owner does not count.
bool SavedLogin::owner() const
{
    return type() == latin(signin::kMember) &&
           object_.value(QStringLiteral("owner")) == QJsonValue(true);
}

QString SavedLogin::password() const
{
    return jsonText(object_.value(QStringLiteral("password")));
}

int SavedLogin::avatar() const
{
    // A value that is no integer becomes the lowest avatar, and an integer outside the range is
    // clamped.
    const std::optional<qint64> n =
        parseIntegerText(jsonText(object_.value(QStringLiteral("avatar"))));
    return clampAvatar(n.value_or(signin::kMinAvatar));
}

// Compares the raw stored values, not the tidied ones from type() and owner(). Password and avatar
// are left out, so signing in again with a new password replaces the entry instead of adding a
// second one.
bool SavedLogin::hasIdentity(const QString &nickname, const QString &type, bool owner) const
{
    // A missing "owner" (entries of the older form) counts as false.
    return object_.value(QStringLiteral("nickname")) == QJsonValue(nickname) &&
           object_.value(QStringLiteral("type")) == QJsonValue(type) &&
           (object_.value(QStringLiteral("owner")) == QJsonValue(true)) == owner;
}

QByteArray SavedLogin::toJson() const
{
    return encodeJsonObjectInOrder(object_, keyOrder());
}

// Joined by hand because a QJsonArray would lose the field order that toJson() gives each entry.
// No entries give "[]".
QByteArray encodeSavedLogins(const QList<SavedLogin> &logins)
{
    QByteArray out("[");
    for (qsizetype i = 0; i < logins.size(); ++i) {
        if (i > 0)
            out += ',';
        out += logins.at(i).toJson();
    }
    out += ']';
    return out;
}

void applySavedLogin(SignInForm &form, const SavedLogin &entry)
{
    form.loginType = entry.type();
    form.ownerMode = entry.owner();
    form.nickname = entry.nickname();
    // Asked after the type and owner mode are set, so the answer is about the entry and not about
    // what the form held before.
    form.password = form.isMember() ? entry.password() : QString();
    form.avatar = entry.avatar();
    // A code step begun for another sign-in must not carry over to this entry.
    form.otp.clear();
    form.otpStep = false;
    form.remember = true;
}

// Gives nullopt when `alive` says the asker is gone, so the caller must not touch its form then.
// The check follows each wait, since that is when the asker can disappear; an empty `alive` counts
// as still there.
QCoro::Task<std::optional<StoredSignIns>> readSavedLogins(std::shared_ptr<KeyValueStore> store,
                                                          SavedLoginKeys keys,
                                                          std::function<bool()> alive)
{
    StoredSignIns stored;
    stored.entries = co_await readStoredList(store, keys);
    if (alive && !alive())
        co_return std::nullopt;
    const std::optional<QString> avatarText = co_await store->read(latin(signin::kLastAvatarKey));
    if (alive && !alive())
        co_return std::nullopt;
    if (avatarText)
        stored.lastAvatar = parseIntegerText(*avatarText);
    co_return stored;
}

void applyStoredSignIns(SignInForm &form, QList<SavedLogin> &savedLogins,
                        const StoredSignIns &stored)
{
    savedLogins = stored.entries;
    // The first entry is the one remembered last, as saving puts it in front. The separate avatar
    // matters only when no sign-in is stored.
    if (!savedLogins.isEmpty())
        applySavedLogin(form, savedLogins.first());
    else if (stored.lastAvatar)
        form.avatar = clampAvatar(*stored.lastAvatar);
}

// The token belongs to the server, so all rooms on it share one.
QCoro::Task<std::optional<QString>> readOwnerDeviceToken(std::shared_ptr<KeyValueStore> store,
                                                         QString server)
{
    co_return co_await store->read(ownerDeviceKey(server));
}

namespace {

// The saving steps; the first failure ends them. `written` holds the list as stored once the
// list itself is written.
QCoro::Task<> saveSteps(std::shared_ptr<KeyValueStore> store, SavedLoginKeys keys,
                        SignInForm submitted, QJsonObject reply,
                        std::shared_ptr<QList<SavedLogin>> written)
{
    // A reply without a text token leaves the token stored earlier in place.
    const QJsonValue token = reply.value(QStringLiteral("deviceToken"));
    if (token.isString())
        co_await store->write(keys.ownerDevice(), token.toString());
    // Stored even when the sign-in is not to be remembered.
    co_await store->write(latin(signin::kLastAvatarKey),
                          QString::number(clampAvatar(submitted.avatar)));

    // The list as it is stored now, not as the screen read it when it opened: another copy of
    // the app may have saved a sign-in since. Read, changed and written back in one go, so
    // neither copy undoes the other's.
    const QString type = latin(submitted.isMember() ? signin::kMember : signin::kVisitor);
    const bool owner = submitted.isOwnerSignIn();
    // The lambda may hold references because these locals live in the coroutine until the update
    // has been awaited.
    co_await store->update([&](KeyValueStore::Values &values) {
        // An unreadable list throws here, before anything in `values` is changed.
        QList<SavedLogin> logins =
            storedList(valueOf(values, keys.list()), valueOf(values, keys.key()), keys);
        // Removing first keeps an identity from appearing twice: with A, B stored, signing in as B
        // gives B, A. With `remember` off the same step forgets B and leaves A.
        logins.removeIf([&](const SavedLogin &entry) {
            return entry.hasIdentity(submitted.nickname, type, owner);
        });
        if (submitted.remember)
            logins.prepend(SavedLogin::fromForm(submitted));
        values.insert(keys.list(), QString::fromUtf8(encodeSavedLogins(logins)));

        // The older entry has served its purpose by now: it was either taken into `logins` or
        // passed over for an existing list.
        bool dropEntry = true;
        if (keys.keyMayBeAnotherList()) {
            // Only this room's own older entry goes, never the other room's list.
            const std::optional<QString> entryText = valueOf(values, keys.key());
            try {
                dropEntry = entryText && parseJsonValue(*entryText).isObject();
            } catch (const Failure &) {
                dropEntry = false; // not a readable entry: someone else's, left alone
            }
        }
        if (dropEntry)
            values.remove(keys.key());
        *written = logins;
    });
}

} // namespace

QCoro::Task<SaveOutcome> saveAfterSignIn(std::shared_ptr<KeyValueStore> store, SavedLoginKeys keys,
                                         QList<SavedLogin> savedLogins, SignInForm submitted,
                                         QJsonObject reply)
{
    // Starts as the caller's list, so a failure before the list step hands that list back
    // unchanged. It is shared because the saving coroutine fills it in and this one reads it
    // afterwards.
    auto written = std::make_shared<QList<SavedLogin>>(savedLogins);
    const auto saved = co_await attempt(saveSteps(std::move(store), std::move(keys),
                                                  std::move(submitted), std::move(reply), written));
    SaveOutcome outcome;
    outcome.savedLogins = *written;
    // A failed save is reported in the outcome, not thrown. Steps finished before the failure,
    // such as the token or avatar, are not undone here.
    if (saved.failed()) {
        outcome.ok = false;
        outcome.error = saved.failure().text();
    }
    co_return outcome;
}

} // namespace tilmo
