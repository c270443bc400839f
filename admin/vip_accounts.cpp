/*
 * Turns raw subscription records into the values the VIP tab shows, and holds its search, day and
 * date rules. The tier decides most of it: "king" or "queen" makes an account active, and the
 * chips, the expiry warning and the extension of a grant build on that. The list filter fills only
 * part of a view for each record, so passesVipFilter may read no field that the filter does not
 * set.
 */
#include "admin/vip_accounts.h"

#include "admin/admin_panel_state.h"
#include "platform/base/json_text.h"

#include <QJsonValue>

namespace tilmo::admin {

using namespace vipaccounts;

namespace {
constexpr std::array<VipFilterChip, 6> kFilters{{
    {"all", "الكل"},
    {"active", "النشطين فقط"},
    {"king", "KING VIP"},
    {"queen", "QUEEN VIP"},
    {"expiring", "قريب الانتهاء"},
    {"none", "غير مشترك"},
}};

QString text(const QJsonObject &o, const char *key)
{
    return jsonText(o.value(QLatin1String(key)));
}
} // namespace

VipAccountView vipAccountView(const QJsonObject &json)
{
    const VipAccountRecord r(json);
    VipAccountView v;
    v.tier = r.vipTier();
    // Compared exactly, so "King" with a capital does not count as active.
    v.active = v.tier == u"king" || v.tier == u"queen";
    v.expired = r.isExpired();
    v.daysLeft = r.daysRemaining();
    v.expiryDate = r.expiryDate();
    v.name = r.nickname();
    v.photo = r.customAvatarUrl();
    v.note = r.vipNotes();
    v.roomName = r.roomName();
    v.roleCode = r.roleCode();
    // Counts are shown as the server wrote them.
    v.profileViews = text(json, "profileViews");
    v.likesCount = text(json, "likesCount");
    return v;
}

const std::array<VipFilterChip, 6> &vipFilters()
{
    return kFilters;
}

bool passesVipFilter(const VipAccountView &v, const QString &key)
{
    if (key == u"active")
        return v.active;
    if (key == u"king" || key == u"queen")
        return v.tier == key;
    if (key == u"expiring")
        return v.expiringSoon();
    if (key == u"none")
        return v.tier == u"none";
    return true;
}

QList<QJsonObject> filterVipAccounts(const QJsonArray &accounts, const QString &query,
                                     const QString &filterKey, qsizetype limit, qsizetype *matched)
{
    // Prepared once here; each record's texts are lowercased as they are compared.
    const QString q = trimUnicode(query).toLower();
    const auto contains = [&q](const QJsonObject &o, const char *key) {
        return text(o, key).toLower().contains(q);
    };
    QList<QJsonObject> out;
    qsizetype count = 0;
    // Only what the search and the chip read: the whole view of every record costs too much
    // for a long list.
    VipAccountView v;
    const bool everyone = q.isEmpty() && (filterKey.isEmpty() || filterKey == u"all");
    for (const QJsonValue &entry : accounts) {
        // Entries that are not objects are neither returned nor counted.
        if (!entry.isObject())
            continue;
        if (everyone) {
            // Nothing to read: past the bound the records are only counted.
            ++count;
            if (limit < 0 || out.size() < limit)
                out.append(entry.toObject());
            continue;
        }
        const QJsonObject record = entry.toObject();
        // One hit in any of the three fields is enough.
        if (!q.isEmpty() && !contains(record, "nickname") && !contains(record, "roomName") &&
            !contains(record, "vipNotes"))
            continue;
        const VipAccountRecord r(record);
        v.tier = r.vipTier();
        v.active = v.tier == u"king" || v.tier == u"queen";
        // Worked out only for the chip that reads it. The 0 would make an active account look
        // close to its end, so a new chip that uses daysLeft must be added to this test.
        v.daysLeft = filterKey == u"expiring" ? r.daysRemaining() : 0;
        if (!passesVipFilter(v, filterKey))
            continue;
        // Counted beyond the bound too: with a limit of 50 and 120 matches, 50 records come back
        // and the count is 120.
        ++count;
        if (limit < 0 || out.size() < limit)
            out.append(record);
    }
    if (matched)
        *matched = count;
    return out;
}

int effectiveVipDays(const QString &text, int fallback)
{
    const std::optional<qint64> typed = parseIntegerText(trimUnicode(text));
    const qint64 days = typed.value_or(fallback);
    // Clamped before narrowing to int: "5000" gives 3650, "0" gives 1, and unreadable text gives
    // the fallback, clamped as well.
    return int(std::clamp<qint64>(days, kMinDays, kMaxDays));
}

QString vipEndDate(const VipAccountView &account, const QString &vipExpiresAt, bool extend,
                   int days, const QDateTime &now)
{
    QDateTime base = now;
    // With an end ten days ahead, extending by 30 days lands 40 days from now. A missing,
    // unreadable or past end leaves the base at now.
    if (extend && account.active) {
        const QDateTime end = QDateTime::fromString(vipExpiresAt, Qt::ISODateWithMs);
        if (end.isValid() && end > now)
            base = end;
    }
    // Days are counted as 24 hours each, so 30 days are 2,592,000 seconds.
    return base.addSecs(qint64(days) * 24 * 3600).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace tilmo::admin
