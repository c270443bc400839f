#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>

// What the VIP tab and its dialogs read from one subscription record, and the rules they
// share: the filter chips, the search, the days typed into a dialog and the end date.
namespace tilmo::admin {

namespace vipaccounts {
inline constexpr int kExpiringDays = 7;
inline constexpr int kMinDays = 1;
inline constexpr int kMaxDays = 3650;
inline constexpr int kDefaultDays = 30;
} // namespace vipaccounts

struct VipAccountView
{
    QString tier;        // as received, "none" when missing; never trimmed or folded
    bool active = false; // tier is exactly "king" or "queen"
    bool expired = false;
    int daysLeft = 0;
    QString expiryDate; // the part of vipExpiresAt before its first "T"
    QString name;
    QString photo;
    QString note; // as received; shown only when not blank
    QString roomName;
    QString roleCode;
    QString profileViews;
    QString likesCount;

    bool expiringSoon() const { return active && daysLeft <= vipaccounts::kExpiringDays; }
};
VipAccountView vipAccountView(const QJsonObject &record);

struct VipFilterChip
{
    const char *key;
    const char *label;
};
const std::array<VipFilterChip, 6> &vipFilters();
// An unknown key lets every account pass.
bool passesVipFilter(const VipAccountView &view, const QString &filterKey);

// The records of `accounts` (maps only, in the server's order) that match the search text
// (trimmed, case-folded, in the name, the room or the note) and the filter chip.
// At most `limit` are kept (all when negative); `matched` counts every match.
QList<QJsonObject> filterVipAccounts(const QJsonArray &accounts, const QString &query,
                                     const QString &filterKey, qsizetype limit = -1,
                                     qsizetype *matched = nullptr);

// The days a dialog sends: the trimmed text as a whole number, else `fallback`, clamped to
// 1 … 3650.
int effectiveVipDays(const QString &text, int fallback);

// The end of a grant: from the current end when extending an active account whose end lies
// after `now`, else from `now`; written YYYY-MM-DD in the base's own time zone.
QString vipEndDate(const VipAccountView &account, const QString &vipExpiresAt, bool extend,
                   int days, const QDateTime &now);

} // namespace tilmo::admin
