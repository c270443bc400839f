/*
 * Turns the backend's JSON replies into records with fallbacks, and keeps the panel's data,
 * banners, busy guard and selected tab. load() collects the replies in locals, stores them
 * together unless a newer load has stored already, and emits changed(). post() and emitEvent()
 * wrap one request as an action for runAction(), which runs it and reloads after success. Role,
 * permissions and tabs are worked out from adminState_ at each read, so storing a reply moves them
 * all at once. load() and runAction() share this object across their waits and recheck through a
 * QPointer that it still exists.
 */
#include "admin/admin_panel_state.h"

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/failure_text.h"
#include "platform/base/json_text.h"

#include <QPointer>

#include <algorithm>

namespace tilmo::admin {

namespace {
// A missing key reaches jsonText as an undefined value; a reader that must tell absent from empty
// goes through optionalText instead.
QString textOf(const QJsonObject &json, const char *key)
{
    return jsonText(json.value(QLatin1String(key)));
}

// Only a missing key and a JSON null give none. An empty text is a value, so a fallback the
// callers add with value_or does not replace it.
std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return jsonText(v);
}

bool flag(const QJsonObject &json, const char *key)
{
    return jsonIsTrue(json.value(QLatin1String(key)));
}

// The 0 stands both for a real zero and for a value that jsonInt could not read; callers cannot
// tell the two apart.
int wholeNumber(const QJsonObject &json, const char *key)
{
    return jsonInt(json.value(QLatin1String(key))).value_or(0);
}

// Record must be constructible from a QJsonObject. The entries come through mapsOf, so the result
// can be shorter than the raw array.
template<typename Record> QList<Record> recordsOf(const QJsonValue &list)
{
    QList<Record> out;
    for (const QJsonObject &entry : mapsOf(list))
        out.append(Record(entry));
    return out;
}

// A present `permissions` that is not a list is unreadable data, not an empty list.
QStringList permissionCodes(const QJsonObject &reply, bool strict)
{
    const QJsonValue v = reply.value(QStringLiteral("permissions"));
    if (!v.isArray()) {
        // Strict reading throws only for a value that is present and of the wrong type. A missing
        // or null `permissions` means no permissions in both modes.
        if (strict && !v.isUndefined() && !v.isNull())
            throw Failure(QStringLiteral("unreadable permissions"), FailureKind::BadReply);
        return {};
    }
    QStringList out;
    for (const QJsonValue &code : v.toArray())
        out.append(jsonText(code));
    return out;
}

bool isMasterRole(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("master") ||
           role == QLatin1String("male_master") || role == QLatin1String("female_master");
}

// The owner qualifies by role alone, whatever the permission list holds; for the other roles
// either of the two codes is enough.
bool managesAccounts(const QString &role, const QStringList &perms)
{
    return role == QLatin1String("owner") || perms.contains(QLatin1String("account.create")) ||
           perms.contains(QLatin1String("account.edit"));
}

// The order of the appends matters, because load() falls back to the first entry. The moderation
// tab has no condition, so the list is never empty. For example, role "admin" with "account.edit"
// gets accounts and moderation, while "owner" gets all five.
QList<AdminTab> tabsFor(const QString &role, const QStringList &perms)
{
    const bool owner = role == QLatin1String("owner");
    QList<AdminTab> out;
    if (isMasterRole(role))
        out.append({QString::fromLatin1(tabs::kRoom), QStringLiteral("الغرفة والثيمات"),
                    QStringLiteral("palette")});
    if (managesAccounts(role, perms))
        out.append({QString::fromLatin1(tabs::kAccounts), QStringLiteral("الحسابات والرتب"),
                    QStringLiteral("badge")});
    out.append({QString::fromLatin1(tabs::kModeration), QStringLiteral("الإشراف والمايكات"),
                QStringLiteral("shield")});
    if (owner) {
        out.append({QString::fromLatin1(tabs::kVip), QStringLiteral("إدارة VIP"),
                    QStringLiteral("diamond")});
        out.append({QString::fromLatin1(tabs::kOwner), QStringLiteral("إدارة المالك"),
                    QStringLiteral("workspace_premium")});
    }
    return out;
}

QString roleOf(const QJsonObject &reply)
{
    return jsonText(reply.value(QStringLiteral("role")));
}
} // namespace

// Positions in the result need not match the raw array: a map, a number and a map give two
// entries, the second of which was at raw index 2.
QList<QJsonObject> mapsOf(const QJsonValue &list)
{
    QList<QJsonObject> out;
    if (!list.isArray())
        return out;
    for (const QJsonValue &entry : list.toArray())
        if (entry.isObject())
            out.append(entry.toObject());
    return out;
}

// ---- records ----------------------------------------------------------------------------

QString AdminRoomRecord::idText() const
{
    return jsonText(id());
}
QString AdminRoomRecord::name() const
{
    return textOf(json_, "name");
}
QString AdminRoomRecord::description() const
{
    return textOf(json_, "description");
}
bool AdminRoomRecord::closed() const
{
    return flag(json_, "closed");
}
QString AdminRoomRecord::theme() const
{
    // The fallback covers a missing or null theme only; an empty theme text is returned as it is.
    return optionalText(json_, "theme").value_or(QStringLiteral("velora_purple"));
}
QString AdminRoomRecord::backgroundUrl() const
{
    return textOf(json_, "background_url");
}
bool AdminRoomRecord::welcomeEnabled() const
{
    return flag(json_, "welcome_enabled");
}
std::optional<QString> AdminRoomRecord::welcomeMessage() const
{
    return optionalText(json_, "welcome_message");
}
QString AdminRoomRecord::micMode() const
{
    return optionalText(json_, "mic_mode").value_or(QStringLiteral("request"));
}
bool AdminRoomRecord::allowText() const
{
    return flag(json_, "allow_text");
}
bool AdminRoomRecord::privateChat() const
{
    return flag(json_, "private_chat");
}
bool AdminRoomRecord::allowLinks() const
{
    return flag(json_, "allow_links");
}

QString AdminSessionRecord::nickname() const
{
    return textOf(json_, "nickname");
}
QString AdminSessionRecord::roleCode() const
{
    return textOf(json_, "role_code");
}
std::optional<QString> AdminSessionRecord::ip() const
{
    return optionalText(json_, "ip");
}
std::optional<QString> AdminSessionRecord::countryCode() const
{
    return optionalText(json_, "country_code");
}

QString AdminAccountRecord::idText() const
{
    return jsonText(id());
}
QString AdminAccountRecord::nickname() const
{
    return textOf(json_, "nickname");
}
QString AdminAccountRecord::roleCode() const
{
    return optionalText(json_, "role_code").value_or(QStringLiteral("admin"));
}
bool AdminAccountRecord::enabled() const
{
    return flag(json_, "enabled");
}
bool AdminAccountRecord::ipLockEnabled() const
{
    return flag(json_, "ip_lock_enabled");
}
std::optional<QString> AdminAccountRecord::lockedIp() const
{
    return optionalText(json_, "locked_ip");
}

QString AccountPermissionRecord::accountIdText() const
{
    return textOf(json_, "account_id");
}
QString AccountPermissionRecord::permissionCode() const
{
    return textOf(json_, "permission_code");
}
bool AccountPermissionRecord::allowed() const
{
    return flag(json_, "allowed");
}

std::optional<QString> SanctionRecord::targetNickname() const
{
    return optionalText(json_, "target_nickname");
}
QString SanctionRecord::kind() const
{
    return textOf(json_, "kind");
}
std::optional<QString> SanctionRecord::reason() const
{
    return optionalText(json_, "reason");
}

QString TrustedDeviceRecord::label() const
{
    return optionalText(json_, "label").value_or(QStringLiteral("جهاز"));
}

QString AuditEntry::action() const
{
    return textOf(json_, "action");
}
QString AuditEntry::target() const
{
    return textOf(json_, "target");
}

QString VipAccountRecord::idText() const
{
    return jsonText(id());
}
QString VipAccountRecord::nickname() const
{
    return textOf(json_, "nickname");
}
QString VipAccountRecord::vipTier() const
{
    return optionalText(json_, "vipTier").value_or(QStringLiteral("none"));
}
bool VipAccountRecord::isExpired() const
{
    return flag(json_, "isExpired");
}
int VipAccountRecord::daysRemaining() const
{
    return wholeNumber(json_, "daysRemaining");
}
QString VipAccountRecord::vipExpiresAt() const
{
    return textOf(json_, "vipExpiresAt");
}
QString VipAccountRecord::expiryDate() const
{
    // A plain text cut with no time zone conversion. A value without "T" comes back whole, and an
    // empty one stays empty.
    return vipExpiresAt().section(QLatin1Char('T'), 0, 0);
}
QString VipAccountRecord::customAvatarUrl() const
{
    return textOf(json_, "customAvatarUrl");
}
QString VipAccountRecord::roomName() const
{
    return textOf(json_, "roomName");
}
QString VipAccountRecord::roleCode() const
{
    return textOf(json_, "roleCode");
}
int VipAccountRecord::profileViews() const
{
    return wholeNumber(json_, "profileViews");
}
int VipAccountRecord::likesCount() const
{
    return wholeNumber(json_, "likesCount");
}
QString VipAccountRecord::vipNotes() const
{
    return textOf(json_, "vipNotes");
}

QString AdminStateReply::role() const
{
    return roleOf(json_);
}
QStringList AdminStateReply::permissions() const
{
    return permissionCodes(json_, false);
}
QJsonArray AdminStateReply::roomEntries() const
{
    // toArray() gives an empty array for a missing key or a value that is not a list. Unlike
    // rooms(), nothing is filtered here.
    return json_.value(QStringLiteral("rooms")).toArray();
}
QList<AdminRoomRecord> AdminStateReply::rooms() const
{
    return recordsOf<AdminRoomRecord>(json_.value(QStringLiteral("rooms")));
}
QList<AdminSessionRecord> AdminStateReply::sessions() const
{
    return recordsOf<AdminSessionRecord>(json_.value(QStringLiteral("sessions")));
}
QList<AdminAccountRecord> AdminStateReply::accounts() const
{
    return recordsOf<AdminAccountRecord>(json_.value(QStringLiteral("accounts")));
}
QJsonObject AdminStateReply::grants() const
{
    return json_.value(QStringLiteral("grants")).toObject();
}
QStringList AdminStateReply::grantsOf(const QString &roleCode) const
{
    QStringList out;
    // An unknown role code needs no check: the lookup gives an undefined value, which reads as an
    // empty array.
    for (const QJsonValue &code : grants().value(roleCode).toArray())
        out.append(jsonText(code));
    return out;
}
QList<AccountPermissionRecord> AdminStateReply::accountPermissions() const
{
    return recordsOf<AccountPermissionRecord>(json_.value(QStringLiteral("accountPermissions")));
}
QJsonObject AdminStateReply::settings() const
{
    return json_.value(QStringLiteral("settings")).toObject();
}
bool AdminStateReply::maintenance() const
{
    return flag(settings(), "maintenance");
}
bool AdminStateReply::visitorPrivateChat() const
{
    return flag(settings(), "visitor_private_chat");
}

// ---- the state --------------------------------------------------------------------------

AdminPanelState::AdminPanelState(AdminPanelConfig config, QObject *parent)
    : QObject(parent)
    , config_(std::move(config))
{
}

AdminPanelState::~AdminPanelState() = default;

void AdminPanelState::notifyThemeChanged(const QString &themeKey) const
{
    // The callback is optional, and calling an empty std::function would throw.
    if (config_.onThemeChanged)
        config_.onThemeChanged(themeKey);
}

void AdminPanelState::previewEntrance(const QString &tier, const QString &nickname) const
{
    if (config_.onPreviewEntrance)
        config_.onPreviewEntrance(tier, nickname);
}

QList<SanctionRecord> AdminPanelState::sanctionRecords() const
{
    // The records are built anew on each call, so a view that reads them repeatedly should keep
    // the list in a local.
    return recordsOf<SanctionRecord>(sanctions_);
}
QList<TrustedDeviceRecord> AdminPanelState::deviceRecords() const
{
    return recordsOf<TrustedDeviceRecord>(devices_);
}
QList<AuditEntry> AdminPanelState::auditEntries() const
{
    return recordsOf<AuditEntry>(audit_);
}
QList<VipAccountRecord> AdminPanelState::vipAccountRecords() const
{
    return recordsOf<VipAccountRecord>(vipAccounts_);
}

// Choosing the tab already shown emits nothing. The key is not checked against availableTabs()
// here; the next load that stores data moves away from a tab the role does not have.
void AdminPanelState::setTab(const QString &key)
{
    if (tab_ == key)
        return;
    tab_ = key;
    Q_EMIT changed();
}

// Emits even when the text is the same, so a directly connected changed() handler must not set the
// query back unconditionally, or it would call itself without end.
void AdminPanelState::setAccountQuery(const QString &text)
{
    accountQuery_ = text;
    Q_EMIT changed();
}

void AdminPanelState::setSessionQuery(const QString &text)
{
    sessionQuery_ = text;
    Q_EMIT changed();
}

void AdminPanelState::setVipQuery(const QString &text)
{
    vipQuery_ = text;
    Q_EMIT changed();
}

void AdminPanelState::setVipFilter(const QString &key)
{
    vipFilter_ = key;
    Q_EMIT changed();
}

QString AdminPanelState::myRole() const
{
    return roleOf(adminState_);
}
QStringList AdminPanelState::perms() const
{
    // The lenient reading is enough here, because load() has read the same reply strictly before
    // storing it.
    return permissionCodes(adminState_, false);
}
bool AdminPanelState::isOwner() const
{
    return myRole() == QLatin1String("owner");
}
bool AdminPanelState::isMasterTier() const
{
    return isMasterRole(myRole());
}
bool AdminPanelState::canManageAccounts() const
{
    return managesAccounts(myRole(), perms());
}
bool AdminPanelState::allows(const QString &code) const
{
    // The owner passes before the list is read, so a code missing from the owner's permissions
    // does not lock the owner out.
    return isOwner() || perms().contains(code);
}

// Ids are compared in their text form, since roomId is a QString while the reply's id is a JSON
// value. If two entries carried the same id, the first would win.
std::optional<AdminRoomRecord> AdminPanelState::currentRoom() const
{
    const QJsonArray rooms = adminState_.value(QStringLiteral("rooms")).toArray();
    for (const QJsonValue &entry : rooms)
        if (entry.isObject() &&
            jsonText(entry.toObject().value(QStringLiteral("id"))) == config_.roomId)
            return AdminRoomRecord(entry.toObject());
    // No stand-in: another room's values shown here would be saved into this room.
    return std::nullopt;
}

QList<AdminTab> AdminPanelState::availableTabs() const
{
    return tabsFor(myRole(), perms());
}

// Nothing fetched is written to the members until the last wait is over, so a view that reads the
// state in between sees the previous load complete, not a mix of two.
QCoro::Task<> AdminPanelState::load()
{
    // The frame outlives the panel: after each wait only `self` may be trusted.
    QPointer<AdminPanelState> self(this);
    // A copy in the coroutine's frame: config_ goes away with this object, but the callable must
    // outlive the task it returned.
    const AdminCall call = config_.call;
    // Loads overlap (a refresh, the reload after an action); the one started last holds the
    // newest data, whichever answers last.
    const quint64 generation = ++loadsStarted_;
    // Only a load with nothing stored yet counts as loading; a later reload leaves the old data on
    // view while it runs.
    loading_ = adminState_.isEmpty();
    Q_EMIT changed();

    auto stateReply = co_await attempt(call(QStringLiteral("/admin/state"), std::nullopt));
    if (!self)
        co_return;
    QJsonObject next;
    QString role;
    QStringList codes;
    std::optional<Failure> failure;
    if (stateReply.failed()) {
        failure = stateReply.failure();
    } else {
        // A reply that is not a map becomes an empty object. That passes the strict reading below
        // as "no permissions", so it is stored and raises no error.
        next = stateReply.value().isObject() ? stateReply.value().toObject() : QJsonObject();
        role = roleOf(next);
        try {
            // The throw is turned into the same `failure` a failed request gives, so unreadable
            // permissions also leave the stored data untouched.
            codes = permissionCodes(next, true);
        } catch (const Failure &unreadable) {
            failure = unreadable;
        }
    }
    if (failure) {
        // Example: loads 1 and 2 overlap, 2 stores and sets loadStored_ to 2, then 1 fails; 1 < 2,
        // so no error is shown over good data. A failing load does not move loadStored_, so an
        // older load still under way may store its reply.
        if (generation < loadStored_)
            co_return; // a newer load already stored what the server has now
        loading_ = false;
        setError(*failure);
        Q_EMIT changed();
        co_return;
    }

    // The secondary lists fail quietly into empty ones.
    QJsonArray sanctions;
    // Uses the role and codes just received. allows() and isOwner() would still answer from the
    // previous reply, since adminState_ is not replaced until the end.
    if (codes.contains(QLatin1String("unban")) || role == QLatin1String("owner")) {
        auto got = co_await attempt(call(QStringLiteral("/admin/sanctions"), std::nullopt));
        if (!self)
            co_return;
        // A failed request and a reply of the wrong type end the same way, with the list left
        // empty.
        if (got && got.value().isArray())
            sanctions = got.value().toArray();
    }
    QJsonArray devices;
    QJsonArray audit;
    QJsonObject vipSummary;
    QJsonArray vipAccounts;
    // For other roles these locals stay empty and still overwrite the members below, so a user who
    // has lost the owner role does not keep the owner's lists.
    if (role == QLatin1String("owner")) {
        auto gotDevices = co_await attempt(call(QStringLiteral("/owner/devices"), std::nullopt));
        if (!self)
            co_return;
        if (gotDevices && gotDevices.value().isArray())
            devices = gotDevices.value().toArray();
        auto gotAudit = co_await attempt(call(QStringLiteral("/audit"), std::nullopt));
        if (!self)
            co_return;
        if (gotAudit && gotAudit.value().isArray())
            audit = gotAudit.value().toArray();
        auto gotVip = co_await attempt(call(QStringLiteral("/admin/vip/overview"), std::nullopt));
        if (!self)
            co_return;
        if (gotVip && gotVip.value().isObject()) {
            const QJsonObject overview = gotVip.value().toObject();
            const QJsonValue summary = overview.value(QStringLiteral("summary"));
            // A summary of the wrong type, such as a number, discards the whole overview, accounts
            // included. A missing or null one gives an empty summary and the accounts are still
            // read.
            if (summary.isObject() || summary.isUndefined() || summary.isNull()) {
                vipSummary = summary.toObject();
                const QJsonValue accounts = overview.value(QStringLiteral("accounts"));
                if (accounts.isArray())
                    vipAccounts = accounts.toArray();
            }
        }
    }

    // Checked again because a newer load may have stored during the waits for the secondary lists.
    // From here to the first changed() there is no wait, so the stored fields belong together.
    if (generation < loadStored_)
        co_return;
    loadStored_ = generation;
    // Must move before changed() is emitted: views compare it in their handlers to decide whether
    // to rebuild rows.
    ++dataGeneration_;
    adminState_ = next;
    sanctions_ = sanctions;
    devices_ = devices;
    audit_ = audit;
    vipSummary_ = vipSummary;
    vipAccounts_ = vipAccounts;
    loading_ = false;
    // Must follow the assignment of adminState_, from which the tabs are computed. Example: a user
    // on "vip" whose new role is not owner is moved to the first tab left.
    const QList<AdminTab> available = availableTabs();
    bool kept = false;
    for (const AdminTab &t : available)
        kept = kept || t.key == tab_;
    if (!kept && !available.isEmpty())
        tab_ = available.first().key;
    // canManageAccounts() already reads the new reply. If it says no, the action is not marked
    // done, so a later load with more rights can still trigger it.
    const bool initialDue = !initialActionDone_ &&
                            config_.initialAction == QString::fromUtf8(kCreateAccountAction) &&
                            canManageAccounts();
    if (initialDue) {
        // Set before any signal goes out, so a load started from a handler does not find the
        // action due a second time.
        initialActionDone_ = true;
        tab_ = QString::fromLatin1(tabs::kAccounts);
    }
    Q_EMIT changed();
    // A changed() handler may delete this object, hence the check before touching it again. This
    // signal comes second so that the views have already been told of the accounts tab.
    if (initialDue && self)
        Q_EMIT initialCreateAccountDue(config_.initialNickname.value_or(QString()));
}

QCoro::Task<> AdminPanelState::runAction(AdminAction action, QString successText)
{
    // A second change is dropped, not queued, and sets no banner. No wait lies between this test
    // and setting busy_, so two actions cannot both pass it.
    if (busy_)
        co_return;
    QPointer<AdminPanelState> self(this);
    busy_ = true;
    error_.clear();
    notice_.clear();
    Q_EMIT changed();

    // `action` lives in this frame for as long as its task runs.
    auto done = co_await attempt(action());
    if (!self)
        co_return;
    if (done.failed()) {
        // Nothing is emitted here because the changed() at the end covers it. A failed action is
        // not followed by a reload.
        setError(done.failure());
    } else {
        // The success notice is shown before the reload, and a reload that then fails adds an
        // error without removing it: the change itself did succeed.
        notice_ = boundedBannerText(successText);
        Q_EMIT changed();
        co_await load(); // reports its own failure in `error`
        if (!self)
            co_return;
    }
    // Cleared only after the reload, so the next change cannot start while that reload is still
    // running.
    busy_ = false;
    Q_EMIT changed();
}

void AdminPanelState::reportError(const Failure &failure)
{
    // setError() only sets the text and emits nothing, so its callers must emit changed()
    // themselves.
    setError(failure);
    Q_EMIT changed();
}

namespace {
// The start of a text the banner shows, cut between characters (never inside a surrogate
// pair), with the words that say it was cut.
QString cutBannerText(const QString &text)
{
    // Lengths are UTF-16 units. With 301 units and a high surrogate at index 299, cut goes from
    // 300 to 299 and the pair is dropped whole. The closing words come on top of the limit. The
    // min is needed because setError() may pass a text shorter than the limit.
    qsizetype cut = std::min(text.size(), kBannerTextLimit);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QString::fromUtf8(kBannerCut);
}

// How much of a failure's text is read at most: twice what the banner shows, enough for its
// "Exception: " and for the words the app knows.
constexpr qsizetype kFailureReadLimit = 2 * kBannerTextLimit;
} // namespace

void AdminPanelState::setError(const Failure &failure)
{
    const QString &text = failure.text();
    // Up to 600 units the whole text is translated first and bounded afterwards, so the limit
    // applies to what the user sees, not to the raw text.
    if (text.size() <= kFailureReadLimit) {
        error_ = boundedBannerText(failureTextForUser(failure));
        return;
    }
    // A huge text (a page, a dump): only its start is read and copied.
    const Failure start(text.left(kFailureReadLimit), failure.kind());
    const QString shown = failureTextForUser(start);
    // Tells whether the banner would show the failure's own text or the app's wording. The own
    // text is only the start of a longer one and must say it was cut, even if it fits the limit;
    // the app's wording is complete and is cut only when too long.
    const bool ownText = shown == shownFailureText(start.text());
    error_ = ownText ? cutBannerText(shown) : boundedBannerText(shown);
}

QString boundedBannerText(const QString &text)
{
    // Exactly 300 units pass unchanged; from 301 on the text is cut.
    return text.size() <= kBannerTextLimit ? text : cutBannerText(text);
}

namespace {
// The parameters are taken by value so that the coroutine's frame owns them, the callable
// included, until the request ends. The reply is dropped; a failure is thrown on to the attempt()
// in runAction().
QCoro::Task<> postThrough(AdminCall call, QString path, QJsonObject body)
{
    co_await call(std::move(path), std::move(body));
}

// Only a thrown failure counts as one: the content of the acknowledgement is not looked at.
QCoro::Task<> emitThrough(AdminEvent event, QString name, QJsonObject payload)
{
    co_await event(std::move(name), std::move(payload));
}
} // namespace

// Also completes when runAction() turned the change away as busy, so completion alone does not
// tell the caller that anything was sent. The outcome is in the banners.
QCoro::Task<> AdminPanelState::post(QString path, QJsonObject body, QString successText)
{
    // A plain lambda: it hands its copies on to a coroutine that keeps them in its frame.
    // Named values only around the wait (GCC 12 destroys co_await temporaries twice).
    AdminCall call = config_.call;
    AdminAction action = [call, path, body] {
        return postThrough(call, path, body);
    };
    auto run = runAction(std::move(action), std::move(successText));
    co_await std::move(run);
}

// The same path as post() with the room's connection as the carrier, including the reload of all
// data after success.
QCoro::Task<> AdminPanelState::emitEvent(QString name, QJsonObject payload, QString successText)
{
    AdminEvent event = config_.event;
    AdminAction action = [event, name, payload] {
        return emitThrough(event, name, payload);
    };
    auto run = runAction(std::move(action), std::move(successText));
    co_await std::move(run);
}

} // namespace tilmo::admin
