/*
 * Reads a loosely typed profile object into values with defaults, and packs uploads, posts and
 * edits into request bodies. Numbers go through profileInt and texts through profileText, so a
 * missing key ends in a fallback rather than an error. No result is kept: each getter reads the
 * held object again, so what applyLike writes shows at the next read. An edit goes round: editsFor
 * fills the editor from a record, and profileUpdateRequest trims those values into the body to
 * send.
 */
#include "vip/vip_profile_record.h"

#include "platform/base/json_text.h"

namespace tilmo {

int profileInt(const QJsonValue &value, int fallback)
{
    return jsonInt(value).value_or(fallback);
}

QString profileText(const QJsonValue &value)
{
    return jsonText(value);
}

bool profileBlank(const QJsonValue &value)
{
    return profileText(value).trimmed().isEmpty();
}

QJsonValue VipProfileRecord::accountId() const
{
    const QJsonValue v = value(QStringLiteral("accountId"));
    // Qt drops a key whose inserted value is undefined; null instead keeps the key in a body built
    // from this id.
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

QString VipProfileRecord::nickname() const
{
    return profileText(value(QStringLiteral("nickname")));
}

QString VipProfileRecord::tier() const
{
    return parseTilmoVipTier(value(QStringLiteral("vipTier")), value(QStringLiteral("role")));
}

QString VipProfileRecord::effect() const
{
    // The effect is parsed against the tier, so a change of vipTier or role may change it even
    // while profileEffect stays the same.
    return parseTilmoVipEffect(value(QStringLiteral("profileEffect")), tierValue());
}

QString VipProfileRecord::theme() const
{
    return parseTilmoVipTheme(value(QStringLiteral("profileTheme")));
}

QString VipProfileRecord::coverUrl(const QString &baseUrl) const
{
    return resolveTilmoMediaUrl(baseUrl, profileText(value(QStringLiteral("coverUrl"))));
}

QString VipProfileRecord::customAvatarUrl() const
{
    return profileText(value(QStringLiteral("customAvatarUrl")));
}

int VipProfileRecord::avatar() const
{
    return profileInt(value(QStringLiteral("avatar")), 1);
}

int VipProfileRecord::stat(const char *key) const
{
    return profileInt(value(QStringLiteral("stats")).toObject().value(QLatin1String(key)), 0);
}

QJsonArray VipProfileRecord::array(const char *key) const
{
    return value(QLatin1String(key)).toArray();
}

bool VipProfileRecord::hasLiked() const
{
    return jsonIsTrue(value(QStringLiteral("hasLiked")));
}

bool VipProfileRecord::isOwnProfile() const
{
    return jsonIsTrue(value(QStringLiteral("isOwnProfile")));
}

bool VipProfileRecord::canEdit() const
{
    return jsonIsTrue(value(QStringLiteral("canEdit")));
}

int VipProfileRecord::daysRemaining() const
{
    return profileInt(value(QStringLiteral("daysRemaining")), 0);
}

QString VipProfileRecord::songUrl(const QString &baseUrl) const
{
    return resolveTilmoMediaUrl(baseUrl, profileText(value(QStringLiteral("profileSongUrl"))));
}

QString VipProfileRecord::songTitle() const
{
    return profileText(value(QStringLiteral("profileSongTitle"))).trimmed();
}

std::optional<QString> VipProfileRecord::age() const
{
    const QJsonValue v = value(QStringLiteral("age"));
    // Tested first because profileText turns null and missing into an empty text, which would look
    // like an age that was given.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return profileText(v);
}

bool VipProfileRecord::vipOnlyPrivate() const
{
    return jsonIsTrue(value(QStringLiteral("vipOnlyPrivate")));
}

bool VipProfileRecord::stealthVisit() const
{
    return jsonIsTrue(value(QStringLiteral("stealthVisit")));
}

void VipProfileRecord::applyLike(const QJsonObject &reply)
{
    o_.insert(QStringLiteral("hasLiked"), jsonIsTrue(reply.value(QStringLiteral("liked"))));
    // toObject gives a copy: the count is changed there and the whole object put back below.
    // Without that last insert the new count would be lost; views and the other counts go back as
    // they were.
    QJsonObject stats = value(QStringLiteral("stats")).toObject();
    const QJsonValue count = reply.value(QStringLiteral("likesCount"));
    if (!count.isUndefined() && !count.isNull())
        stats.insert(QStringLiteral("likes"), count);
    o_.insert(QStringLiteral("stats"), stats);
}

QString uploadExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "Photo.JPG" gives "jpg", "a.tar.gz" gives "gz", and a name ending in a dot gives an empty
    // text.
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

QString visitTimeText(const QString &visitedAt)
{
    QString text = visitedAt;
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t >= 0)
        text[t] = QLatin1Char(' ');
    // Cutting at the dot takes the zone letter away with the fraction. The hour itself is not
    // converted to local time.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.left(dot);
}

QString postDateText(const QString &createdAt)
{
    const qsizetype t = createdAt.indexOf(QLatin1Char('T'));
    return t < 0 ? createdAt : createdAt.left(t);
}

QJsonObject mediaUploadRequest(const QString &kind, const QString &ext, const QByteArray &bytes,
                               const std::optional<QString> &title)
{
    // Base64 turns 3 bytes into 4 characters, so a full 5 MB file (5242880 bytes) makes a text of
    // 6990508. It is pure ASCII, which fromLatin1 carries over unchanged.
    QJsonObject body{{QStringLiteral("kind"), kind},
                     {QStringLiteral("ext"), ext},
                     {QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64())}};
    if (title)
        body.insert(QStringLiteral("title"), *title);
    return body;
}

QJsonObject profilePostRequest(const QString &text, const std::optional<QString> &imageUrl)
{
    QJsonObject body{{QStringLiteral("content"), text.trimmed()}};
    if (imageUrl)
        body.insert(QStringLiteral("imageUrl"), *imageUrl);
    return body;
}

QJsonObject profileUpdateRequest(const VipProfileEdits &e)
{
    // Trimmed before parsing, so " 25 " is sent as 25, while an emptied field is sent as null.
    const std::optional<qint64> age = parseIntegerText(e.age.trimmed());
    return QJsonObject{
        {QStringLiteral("bio"), e.bio.trimmed()},
        {QStringLiteral("country"), e.country.trimmed()},
        {QStringLiteral("age"), age ? QJsonValue(double(*age)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("job"), e.job.trimmed()},
        {QStringLiteral("quote"), e.quote.trimmed()},
        {QStringLiteral("profileSongTitle"), e.songTitle.trimmed()},
        {QStringLiteral("profileEffect"), e.effect},
        {QStringLiteral("profileTheme"), e.theme},
        {QStringLiteral("vipOnlyPrivate"), e.vipOnlyPrivate},
        {QStringLiteral("stealthVisit"), e.stealthVisit},
    };
}

// These names must match the ones profileUpdateRequest writes; a key added to one has to be added
// to both.
QStringList profileUpdateKeys()
{
    return {QStringLiteral("bio"),
            QStringLiteral("country"),
            QStringLiteral("age"),
            QStringLiteral("job"),
            QStringLiteral("quote"),
            QStringLiteral("profileSongTitle"),
            QStringLiteral("profileEffect"),
            QStringLiteral("profileTheme"),
            QStringLiteral("vipOnlyPrivate"),
            QStringLiteral("stealthVisit")};
}

VipProfileEdits editsFor(const VipProfileRecord &r)
{
    VipProfileEdits e;
    e.bio = r.bio();
    e.country = r.country();
    // No age opens as an empty field, which goes out as null again on a save that leaves it alone.
    e.age = r.age().value_or(QString());
    e.job = r.job();
    e.quote = r.quote();
    e.songTitle = profileText(r.value(QStringLiteral("profileSongTitle")));
    e.effect = r.effect();
    e.theme = r.theme();
    e.vipOnlyPrivate = r.vipOnlyPrivate();
    e.stealthVisit = r.stealthVisit();
    return e;
}

} // namespace tilmo
