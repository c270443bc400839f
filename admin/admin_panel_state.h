#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tilmo {
class Failure;
}

// The administration panel's data: what the backend returned last, the banners, the busy
// guard and the selected tab. The panel and its tabs read it and refresh on `changed`; every
// change they make goes through `runAction`.
namespace tilmo::admin {

// GET without data, POST with it; the room's token goes along and the panel never sees it.
using AdminCall =
    std::function<QCoro::Task<QJsonValue>(QString path, std::optional<QJsonObject> data)>;
// An emit over the room's connection; completes with the acknowledgement.
using AdminEvent = std::function<QCoro::Task<QJsonValue>(QString name, QJsonObject payload)>;
// One change of `runAction`; it fails by throwing.
using AdminAction = std::function<QCoro::Task<>()>;

// The eight values the panel is built with, in their order.
struct AdminPanelConfig
{
    AdminCall call;
    AdminEvent event;
    QString roomId;
    std::function<void(const QString &themeKey)> onThemeChanged;
    std::optional<QString> initialAction;
    std::optional<QString> initialNickname;
    QString baseUrl;
    std::function<void(const QString &tier, const QString &nickname)> onPreviewEntrance;
};

// The one initial action the panel acts on.
inline constexpr const char *kCreateAccountAction = "إنشاء حساب";

// A banner shows at most this many characters of a text; a longer one is cut and says so.
inline constexpr qsizetype kBannerTextLimit = 300;
inline constexpr const char *kBannerCut = "… (النص أطول من ذلك واختُصر)";
QString boundedBannerText(const QString &text);

// ---- records: thin readers over the decoded maps, never failing on a missing key ----------

// The maps of a list value, in order; anything that is not a map is skipped, a value that is
// not a list gives none.
QList<QJsonObject> mapsOf(const QJsonValue &list);

class AdminRoomRecord
{
public:
    explicit AdminRoomRecord(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QJsonValue id() const { return json_.value(QStringLiteral("id")); }
    QString idText() const;
    QString name() const;
    QString description() const;
    bool closed() const;
    // "velora_purple" when missing.
    QString theme() const;
    QString backgroundUrl() const;
    bool welcomeEnabled() const;
    // None when the key is missing (an empty text is a value).
    std::optional<QString> welcomeMessage() const;
    // "request" when missing.
    QString micMode() const;
    bool allowText() const;
    bool privateChat() const;
    bool allowLinks() const;

private:
    QJsonObject json_;
};

class AdminSessionRecord
{
public:
    explicit AdminSessionRecord(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QJsonValue id() const { return json_.value(QStringLiteral("id")); }
    QString nickname() const;
    QString roleCode() const;
    std::optional<QString> ip() const;
    std::optional<QString> countryCode() const;

private:
    QJsonObject json_;
};

class AdminAccountRecord
{
public:
    explicit AdminAccountRecord(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QJsonValue id() const { return json_.value(QStringLiteral("id")); }
    QString idText() const;
    QString nickname() const;
    // "admin" when missing.
    QString roleCode() const;
    bool enabled() const;
    bool ipLockEnabled() const;
    // None until the first sign-in after locking.
    std::optional<QString> lockedIp() const;

private:
    QJsonObject json_;
};

class AccountPermissionRecord
{
public:
    explicit AccountPermissionRecord(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QString accountIdText() const;
    QString permissionCode() const;
    bool allowed() const;

private:
    QJsonObject json_;
};

class SanctionRecord
{
public:
    explicit SanctionRecord(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QJsonValue id() const { return json_.value(QStringLiteral("id")); }
    std::optional<QString> targetNickname() const;
    QString kind() const;
    std::optional<QString> reason() const;

private:
    QJsonObject json_;
};

class TrustedDeviceRecord
{
public:
    explicit TrustedDeviceRecord(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QJsonValue id() const { return json_.value(QStringLiteral("id")); }
    // "جهاز" when missing.
    QString label() const;

private:
    QJsonObject json_;
};

class AuditEntry
{
public:
    explicit AuditEntry(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QString action() const;
    QString target() const;

private:
    QJsonObject json_;
};

class VipAccountRecord
{
public:
    explicit VipAccountRecord(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QJsonValue id() const { return json_.value(QStringLiteral("id")); }
    QString idText() const;
    QString nickname() const;
    // "none" when missing.
    QString vipTier() const;
    bool isExpired() const;
    // 0 when missing or not a whole number.
    int daysRemaining() const;
    QString vipExpiresAt() const;
    // The part of vipExpiresAt before "T".
    QString expiryDate() const;
    QString customAvatarUrl() const;
    QString roomName() const;
    QString roleCode() const;
    int profileViews() const;
    int likesCount() const;
    QString vipNotes() const;

private:
    QJsonObject json_;
};

// The reply of GET "/admin/state"; a reply that is not a map reads as an empty one.
class AdminStateReply
{
public:
    explicit AdminStateReply(QJsonObject json = {})
        : json_(std::move(json))
    {
    }
    const QJsonObject &json() const { return json_; }
    QString role() const;
    QStringList permissions() const;
    // Every entry as received (counts include entries that are not maps).
    QJsonArray roomEntries() const;
    QList<AdminRoomRecord> rooms() const;
    QList<AdminSessionRecord> sessions() const;
    QList<AdminAccountRecord> accounts() const;
    // Role code to its permission codes.
    QJsonObject grants() const;
    QStringList grantsOf(const QString &roleCode) const;
    QList<AccountPermissionRecord> accountPermissions() const;
    QJsonObject settings() const;
    bool maintenance() const;
    bool visitorPrivateChat() const;

private:
    QJsonObject json_;
};

// ---- the state --------------------------------------------------------------------------

struct AdminTab
{
    QString key;
    QString label;
    QString icon; // a rounded icon name
};

// Tab keys.
namespace tabs {
inline constexpr const char *kRoom = "room";
inline constexpr const char *kAccounts = "accounts";
inline constexpr const char *kModeration = "moderation";
inline constexpr const char *kVip = "vip";
inline constexpr const char *kOwner = "owner";
} // namespace tabs

class AdminPanelState : public QObject
{
    Q_OBJECT
public:
    explicit AdminPanelState(AdminPanelConfig config, QObject *parent = nullptr);
    ~AdminPanelState() override;

    // The constructor values.
    const AdminCall &call() const { return config_.call; }
    const AdminEvent &event() const { return config_.event; }
    const QString &roomId() const { return config_.roomId; }
    const QString &baseUrl() const { return config_.baseUrl; }
    const std::optional<QString> &initialAction() const { return config_.initialAction; }
    const std::optional<QString> &initialNickname() const { return config_.initialNickname; }
    void notifyThemeChanged(const QString &themeKey) const;
    void previewEntrance(const QString &tier, const QString &nickname) const;

    // The fields.
    const QJsonObject &adminState() const { return adminState_; }
    AdminStateReply reply() const { return AdminStateReply(adminState_); }
    const QJsonArray &sanctions() const { return sanctions_; }
    const QJsonArray &devices() const { return devices_; }
    const QJsonArray &audit() const { return audit_; }
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    const QString &notice() const { return notice_; }
    const QString &error() const { return error_; }
    const QString &tab() const { return tab_; }
    const QString &accountQuery() const { return accountQuery_; }
    const QString &sessionQuery() const { return sessionQuery_; }
    const QString &vipQuery() const { return vipQuery_; }
    const QString &vipFilter() const { return vipFilter_; }
    const QJsonObject &vipSummary() const { return vipSummary_; }
    const QJsonArray &vipAccounts() const { return vipAccounts_; }
    bool initialActionDone() const { return initialActionDone_; }

    QList<SanctionRecord> sanctionRecords() const;
    QList<TrustedDeviceRecord> deviceRecords() const;
    QList<AuditEntry> auditEntries() const;
    QList<VipAccountRecord> vipAccountRecords() const;

    // State changes of the views (each emits `changed`).
    void setTab(const QString &key);
    void setAccountQuery(const QString &text);
    void setSessionQuery(const QString &text);
    void setVipQuery(const QString &text);
    void setVipFilter(const QString &key);

    // Getters computed from adminState on every read.
    QString myRole() const;
    QStringList perms() const;
    bool isOwner() const;
    bool isMasterTier() const;
    bool canManageAccounts() const;
    // The owner, or a holder of `code`.
    bool allows(const QString &code) const;
    std::optional<AdminRoomRecord> currentRoom() const;
    QList<AdminTab> availableTabs() const;

    // Loads everything afresh; never fails (a failure goes to `error`).
    QCoro::Task<> load();
    // Busy guard, banners and reload around one change; returns at once while busy.
    QCoro::Task<> runAction(AdminAction action, QString successText);
    // runAction around one POST through `call`, and around one emit through `event`.
    QCoro::Task<> post(QString path, QJsonObject body, QString successText);
    QCoro::Task<> emitEvent(QString name, QJsonObject payload, QString successText);
    // A failure of a change made outside runAction (the permission switch): the error banner,
    // in the app's words for its kind; nothing else changes.
    void reportError(const Failure &failure);
    // Counts the loads that stored new data: views rebuild their rows only when it moves.
    quint64 dataGeneration() const { return dataGeneration_; }

Q_SIGNALS:
    void changed();
    // A load found the initial create-account action due; the panel opens the dialog after
    // the next frame.
    void initialCreateAccountDue(const QString &nickname);

private:
    AdminPanelConfig config_;
    QJsonObject adminState_;
    QJsonArray sanctions_;
    QJsonArray devices_;
    QJsonArray audit_;
    bool loading_ = true;
    bool busy_ = false;
    QString notice_;
    QString error_;
    QString tab_ = QString::fromLatin1(tabs::kModeration);
    QString accountQuery_;
    QString sessionQuery_;
    QString vipQuery_;
    QString vipFilter_ = QStringLiteral("all");
    QJsonObject vipSummary_;
    QJsonArray vipAccounts_;
    bool initialActionDone_ = false;
    quint64 loadsStarted_ = 0;
    quint64 loadStored_ = 0;
    quint64 dataGeneration_ = 0;

    void setError(const Failure &failure);
};

} // namespace tilmo::admin
