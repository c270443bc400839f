/*
 * Maps a tier code to its colours and title, and draws the king and queen cards the VIP dialogs
 * choose from. The picker owns both cards and keeps the chosen code; a tap goes through choose(),
 * which sets the check marks, and then to the callback. Each card paints itself from its tier's
 * palette and its checked state.
 */
#include "admin/vip_tier_card.h"

#include "admin/dialog_shell.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "shell/theme.h"
#include "vip/vip_model.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

namespace tilmo::admin {

using namespace viptiercard;

// Any code other than "queen", an empty one included, takes the king's colour.
QColor vipTierColor(const QString &tier)
{
    return ui::argb(tier == u"queen" ? kQueenColor : kKingColor);
}

QColor vipTierButtonColor(const QString &tier)
{
    return ui::argb(tier == u"queen" ? kQueenButton : kKingButton);
}

// The test is on "king" here, so any other code gets the queen's title.
QString vipTierTitle(const QString &tier)
{
    return tier == u"king" ? QStringLiteral("KING VIP") : QStringLiteral("QUEEN VIP");
}

VipTierPicker::VipTierPicker(const QString &chosen, const QString &kingLine,
                             const QString &queenLine,
                             std::function<void(const QString &)> onChosen, QWidget *parent)
    : QWidget(parent)
    , onChosen_(std::move(onChosen))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(dialogshell::kGap);
    for (const auto &[code, line] : {std::pair{"king", kingLine}, std::pair{"queen", queenLine}}) {
        auto *card = new VipTierCard(QString::fromLatin1(code), line, this);
        row->addWidget(card, 1);
        cards_.append(card);
        // The picker is updated before the callback runs, so chosen() already gives the new tier
        // there. choose() also checks a card again when a second tap has just toggled it off.
        connect(card, &QAbstractButton::clicked, this, [this, tier = card->tier()] {
            choose(tier);
            if (onChosen_)
                onChosen_(tier);
        });
    }
    // The first choice goes through choose() directly, so the callback is not called for it.
    choose(chosen);
}

VipTierCard *VipTierPicker::card(const QString &tier) const
{
    for (VipTierCard *c : cards_)
        if (c->tier() == tier)
            return c;
    return nullptr;
}

// Checks the matching card and unchecks the other. A code that matches neither leaves both
// unchecked but is still returned by chosen().
void VipTierPicker::choose(const QString &tier)
{
    chosen_ = tier;
    for (VipTierCard *c : cards_)
        c->setChecked(c->tier() == tier);
}

VipTierCard::VipTierCard(QString tier, QString subtitle, QWidget *parent)
    : QAbstractButton(parent)
    , tier_(std::move(tier))
    , subtitle_(std::move(subtitle))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("tierCard_") + tier_);
    // The label serves as both the painted text and the accessible name.
    setText(vipPaletteFor(tier_).label);
    setAccessibleName(text());
}

QSize VipTierCard::sizeHint() const
{
    return {kWidthHint, kHeight};
}

QSize VipTierCard::minimumSizeHint() const
{
    return {kMinWidth, kHeight};
}

void VipTierCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilmoVipPalette &look = vipPaletteFor(tier_);
    const qreal edge = isChecked() ? kChosenEdge : kOtherEdge;
    // The pen is centred on the path, so half its width is taken off each side: 1 for the chosen
    // card, 0.5 for the other.
    const QRectF box = QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    const QList<QColor> &stops = look.cardGradient;
    // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour goes to 0, which
    // avoids dividing by zero.
    for (int i = 0; i < stops.size(); ++i)
        fill.setColorAt(stops.size() == 1 ? 0 : qreal(i) / (stops.size() - 1), stops[i]);
    p.setPen(QPen(isChecked() ? vipTierColor(tier_) : ui::argb(kFaintEdge), edge));
    p.setBrush(fill);
    p.drawRoundedRect(box, kRadius, kRadius);

    const QColor color = vipTierColor(tier_);
    // Without a subtitle the block is 24 + 2 + 20 = 46 high and is centred: in an unchosen card 84
    // high the middle is 42, so the icon starts at 19. With one, the top padding sets the start
    // instead.
    const qreal block = kIconSize + kLabelGap + kLineHeight * (subtitle_.isEmpty() ? 1 : 2);
    const qreal top = subtitle_.isEmpty() ? box.center().y() - block / 2 : box.top() + kTopPad;
    ui::drawIcon(p, QRectF(box.center().x() - kIconSize / 2.0, top, kIconSize, kIconSize),
                 look.icon, color);
    p.setPen(color);
    p.setFont(theme::orbitron(kLabelSize, 800));
    const qreal labelTop = top + kIconSize + kLabelGap;
    p.drawText(QRectF(box.left(), labelTop, box.width(), kLineHeight), Qt::AlignCenter, text());
    if (!subtitle_.isEmpty()) {
        p.setPen(ui::argb(palette::kTextSecondary));
        p.setFont(theme::cairo(kSubtitleSize, 600));
        p.drawText(QRectF(box.left(), labelTop + kLineHeight, box.width(), kLineHeight),
                   Qt::AlignCenter, subtitle_);
    }
}

} // namespace tilmo::admin
