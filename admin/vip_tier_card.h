#pragma once

#include "platform/ui/palette.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// The tappable tier cards of the VIP dialogs: the tier palette's card gradient with its icon,
// its label and an optional line under it; the chosen card is edged in the tier's colour.
namespace tilmo::admin {

namespace viptiercard {
inline constexpr quint32 kKingColor = 0xFF7BE8FF;
inline constexpr quint32 kQueenColor = 0xFFFFB2C8;
inline constexpr quint32 kKingButton = 0xFF0284C7;
inline constexpr quint32 kQueenButton = 0xFFDB2777;
inline constexpr quint32 kFaintEdge = palette::kLine;
inline constexpr qreal kChosenEdge = 2;
inline constexpr qreal kOtherEdge = 1;
inline constexpr qreal kRadius = 14;
inline constexpr int kHeight = 84;
inline constexpr int kIconSize = 24;
inline constexpr int kWidthHint = 160;
inline constexpr int kMinWidth = 120;
inline constexpr qreal kTopPad = 8;      // above the icon, with a subtitle
inline constexpr qreal kLineHeight = 20; // label and subtitle lines
inline constexpr qreal kLabelGap = 2;    // icon to label
inline constexpr qreal kLabelSize = 12;
inline constexpr qreal kSubtitleSize = 10.5;
} // namespace viptiercard

// "king" or "queen": the colour the dialog is outlined in and its confirm button's fill.
QColor vipTierColor(const QString &tier);
QColor vipTierButtonColor(const QString &tier);
// "KING VIP" or "QUEEN VIP", as the success messages name the tier.
QString vipTierTitle(const QString &tier);

class VipTierCard : public QAbstractButton
{
    Q_OBJECT
public:
    VipTierCard(QString tier, QString subtitle, QWidget *parent = nullptr);
    QString tier() const { return tier_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString tier_;
    QString subtitle_;
};

// The king and queen cards side by side, one of them chosen; a tap chooses it and tells.
class VipTierPicker : public QWidget
{
    Q_OBJECT
public:
    // `kingLine`, `queenLine`: the line under each label (empty: none).
    VipTierPicker(const QString &chosen, const QString &kingLine, const QString &queenLine,
                  std::function<void(const QString &)> onChosen, QWidget *parent = nullptr);
    QString chosen() const { return chosen_; }
    VipTierCard *card(const QString &tier) const;

private:
    void choose(const QString &tier);

    QString chosen_;
    QList<VipTierCard *> cards_;
    std::function<void(const QString &)> onChosen_;
};

} // namespace tilmo::admin
