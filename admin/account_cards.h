#pragma once

#include "admin/admin_kit.h"
#include "admin/lazy_rows.h"
#include "admin/painted_list.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The accounts tab's cards: what one card shows of an account, the search over them, the row
// of action chips, and the painted list that draws the cards as they come into view.
namespace tilmo::admin {

struct AccountCard
{
    QJsonObject record; // as received, handed on to the dialogs and requests
    QString nickname;
    QString roleCode; // "admin" when missing
    QString roleTitle;
    QColor roleColor;
    bool enabled = false;  // only the boolean true
    bool ipLocked = false; // only the boolean true
    std::optional<QString> lockedIp;
};
AccountCard accountCard(const QJsonObject &record);

// The map entries of `accounts`, in order, whose nickname or role text contains the trimmed,
// lower-cased query. The role text is the title of role_code, else role_code, else "".
// At most `limit` entries are kept (all when negative); `matched` counts every match.
QList<QJsonObject> filterAccounts(const QJsonArray &accounts, const QString &query,
                                  qsizetype limit = -1, qsizetype *matched = nullptr);

enum class AccountChip { Lock, Rank, Password, Name, Permissions, Enable, Delete };

struct ChipLook
{
    AccountChip kind;
    QString icon;
    QString label;
    QColor color;
};

// Which of the viewer-dependent chips a card shows.
struct ChipRights
{
    bool rank = false;
    bool permissions = false;
    bool remove = false;
};
QList<ChipLook> accountChips(const AccountCard &card, const ChipRights &rights);

namespace accountcards {
inline constexpr quint32 kLockAmber = 0xFFFBBF24;
inline constexpr quint32 kUnlockGreen = 0xFF34D399;
inline constexpr quint32 kRankGold = kit::kGold;
inline constexpr quint32 kKeyCyan = palette::kAccent;
inline constexpr quint32 kNameViolet = palette::kVioletLight;
inline constexpr quint32 kPermsGreen = kUnlockGreen;
inline constexpr quint32 kEnableGreen = kit::kGreen;
inline constexpr quint32 kDisableOrange = kit::kOrange;
inline constexpr quint32 kDeleteRed = palette::kDanger;
inline constexpr quint32 kLockPill = palette::kDanger;
inline constexpr quint32 kCardFill = palette::kPillFill;
inline constexpr qreal kCardRadius = 16;
inline constexpr qreal kCardBorder = 1.2;
inline constexpr int kPad = 12;
inline constexpr int kLine = 24; // header and lock pill lines
inline constexpr int kLineGap = 8;
inline constexpr int kChipHeight = 28;
inline constexpr int kPillHeight = 22;
inline constexpr int kChipGap = 6;
inline constexpr int kChipPadX = 10;
inline constexpr int kChipIcon = 15;
inline constexpr qreal kChipFillAlpha = 0.12;
inline constexpr qreal kChipEdgeAlpha = 0.6;
inline constexpr qreal kDisabledOpacity = 0.45;
inline constexpr qreal kNameSize = 14;
inline constexpr qreal kPillSize = 11;
inline constexpr qreal kChipTextSize = 11.5;
} // namespace accountcards

class AccountCardList : public PaintedList
{
    Q_OBJECT
public:
    explicit AccountCardList(QWidget *parent = nullptr);

    // The cards of these records, each made when it is first needed.
    void setAccounts(QList<QJsonObject> records, ChipRights rights);
    void setCards(QList<AccountCard> cards, ChipRights rights);
    void setBusy(bool busy);
    int cardCount() const { return cards_.size(); }
    const AccountCard &card(int i) const { return cards_.at(i); }
    int madeCards() const { return cards_.made(); }
    QList<ChipLook> chipsOf(int row) const;

Q_SIGNALS:
    void chipTapped(const QJsonObject &account, tilmo::admin::AccountChip chip);

protected:
    int count() const override { return cards_.size(); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter &p, int row, const QRect &box, int hovered) const override;
    QList<Target> targets(int row, const QRect &box) const override;
    void activate(int row, int id) override;

private:
    QList<QRect> chipRects(int row, int width) const;

    LazyRows<AccountCard> cards_;
    ChipRights rights_;
    bool busy_ = false;
};

} // namespace tilmo::admin
