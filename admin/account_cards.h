#pragma once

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
QList<QJsonObject> filterAccounts(const QJsonArray &accounts, const QString &query);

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
inline constexpr quint32 kRankGold = 0xFFFFD56B;
inline constexpr quint32 kKeyCyan = 0xFF35D9FF;
inline constexpr quint32 kNameViolet = 0xFFB38AFF;
inline constexpr quint32 kPermsGreen = 0xFF34D399;
inline constexpr quint32 kEnableGreen = 0xFF32FF7E;
inline constexpr quint32 kDisableOrange = 0xFFFF9800;
inline constexpr quint32 kDeleteRed = 0xFFFF5252;
inline constexpr quint32 kLockPill = 0xFFFF5252;
inline constexpr quint32 kCardFill = 0xCC160B30;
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

    void setCards(QList<AccountCard> cards, ChipRights rights);
    void setBusy(bool busy);
    const QList<AccountCard> &cards() const { return cards_; }
    QList<ChipLook> chipsOf(int row) const;

Q_SIGNALS:
    void chipTapped(const QJsonObject &account, tilmo::admin::AccountChip chip);

protected:
    int count() const override { return int(cards_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter &p, int row, const QRect &box, int hovered) const override;
    QList<Target> targets(int row, const QRect &box) const override;
    void activate(int row, int id) override;

private:
    QList<QRect> chipRects(int row, int width) const;

    QList<AccountCard> cards_;
    ChipRights rights_;
    bool busy_ = false;
};

} // namespace tilmo::admin
