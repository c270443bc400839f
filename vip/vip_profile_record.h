#pragma once

#include "vip/vip_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The VIP profile as the backend returns it, and the bodies the profile sends back. Every key
// may be missing or of another type: readers fall back to their defaults and never throw.
namespace tilmo {

namespace vipprofile {
inline constexpr qint64 kMaxUploadBytes = 5 * 1024 * 1024;
inline constexpr const char *kProfilePath = "/profile/";
inline constexpr const char *kLikePath = "/profile/like";
inline constexpr const char *kUploadPath = "/profile/upload";
inline constexpr const char *kPostPath = "/profile/post";
inline constexpr const char *kPostDeletePath = "/profile/post/delete";
inline constexpr const char *kPhotoDeletePath = "/profile/photo/delete";
inline constexpr const char *kUpdatePath = "/profile/update";
// An upload's limit: a picture of 5 MB needs 4.7 Mbit/s up to go in the per-request 12 s.
inline constexpr std::chrono::milliseconds kUploadLimit{90000};
} // namespace vipprofile

// A number sent as a number or as its decimal text; anything else (12.5, "x", "") is `fallback`.
int profileInt(const QJsonValue &value, int fallback);
// Empty after trimming; null and non-texts count as empty.
bool profileBlank(const QJsonValue &value);
// The value as text; null or missing: "".
QString profileText(const QJsonValue &value);

class VipProfileRecord
{
public:
    VipProfileRecord() = default;
    explicit VipProfileRecord(QJsonObject object)
        : o_(std::move(object))
    {
    }

    const QJsonObject &object() const { return o_; }
    QJsonValue value(const QString &key) const { return o_.value(key); }

    QJsonValue accountId() const;
    QString nickname() const;
    QString tier() const;
    VipTier tierValue() const { return vipTierFromCode(tier()); }
    const TilmoVipPalette &palette() const { return vipPaletteFor(tierValue()); }
    QString effect() const;
    QString theme() const;
    QString coverUrl(const QString &baseUrl) const;
    QString customAvatarUrl() const;
    int avatar() const;
    int views() const { return stat("views"); }
    int micTalks() const { return stat("micTalks"); }
    int likes() const { return stat("likes"); }
    int bans() const { return stat("bans"); }
    bool hasLiked() const;
    bool isOwnProfile() const;
    bool canEdit() const;
    int daysRemaining() const;
    QJsonArray photos() const { return array("photos"); }
    QJsonArray posts() const { return array("posts"); }
    QJsonArray visitors() const { return array("visitors"); }
    QString songUrl(const QString &baseUrl) const;
    QString songTitle() const;
    // Shown as stored (untrimmed) when not blank.
    QString bio() const { return profileText(value(QStringLiteral("bio"))); }
    QString country() const { return profileText(value(QStringLiteral("country"))); }
    QString job() const { return profileText(value(QStringLiteral("job"))); }
    QString quote() const { return profileText(value(QStringLiteral("quote"))); }
    // The age as shown: the stored value's text when the key is there and not null.
    std::optional<QString> age() const;
    bool vipOnlyPrivate() const;
    bool stealthVisit() const;

    // The like reply, in place: the heart follows "liked", the count "likesCount" when given.
    void applyLike(const QJsonObject &reply);

private:
    int stat(const char *key) const;
    QJsonArray array(const char *key) const;

    QJsonObject o_;
};

// The file's extension as sent: after the name's last ".", lower-cased; a name without a dot
// is its own extension.
QString uploadExtension(const QString &fileName);
// "2025-03-01T18:04:09.120Z" → "2025-03-01 18:04:09".
QString visitTimeText(const QString &visitedAt);
// The date part of a post's time: what comes before the first "T".
QString postDateText(const QString &createdAt);

// {"kind", "ext", "base64"[, "title"]}.
QJsonObject mediaUploadRequest(const QString &kind, const QString &ext, const QByteArray &bytes,
                               const std::optional<QString> &title);
// {"content" trimmed[, "imageUrl"]}.
QJsonObject profilePostRequest(const QString &text, const std::optional<QString> &imageUrl);

// The editor's values at the moment of a save.
struct VipProfileEdits
{
    QString bio;
    QString country;
    QString age;
    QString job;
    QString quote;
    QString songTitle;
    QString effect;
    QString theme;
    bool vipOnlyPrivate = false;
    bool stealthVisit = false;
};
// All ten keys, texts trimmed; an age that is not a whole number is null.
QJsonObject profileUpdateRequest(const VipProfileEdits &edits);
// The update's keys in the order they go out.
QStringList profileUpdateKeys();
// The editor's starting values for a record.
VipProfileEdits editsFor(const VipProfileRecord &record);

} // namespace tilmo
