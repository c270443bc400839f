#include "vip/floating_reactions.h"

#include "platform/base/json_text.h"
#include "platform/ui/paint.h"
#include "shell/theme.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tilmo {

using namespace floating;

// ---- the look ------------------------------------------------------------------------------

namespace {

QFont emojiFont(bool vip)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Cairo")});
    theme::setPixelSizeF(f, vip ? kVipEmojiSize : kEmojiSize);
    return f;
}

QFont tagFont()
{
    return theme::cairo(kTagTextSize, kTagTextWeight);
}

struct ContentLayout
{
    QSizeF size;
    QRectF bubble;
    QRectF tag;
    QString tagText;
};

ContentLayout layoutOf(const FloatingReactionLook &look)
{
    ContentLayout l;
    const QFontMetricsF fm(emojiFont(look.vip()));
    const qreal pad = look.vip() ? kVipPad : kPad;
    const qreal side = std::max(fm.horizontalAdvance(look.emoji), fm.height()) + 2 * pad;
    qreal width = side;
    qreal height = side;
    if (look.hasTag()) {
        const QFontMetricsF tm(tagFont());
        l.tagText = tm.elidedText(look.nickname, Qt::ElideRight, kTagMaxText);
        const QSizeF tag(tm.horizontalAdvance(l.tagText) + 2 * kTagPadX,
                         tm.height() + 2 * kTagPadY);
        width = std::max(width, tag.width());
        l.tag = QRectF(QPointF((width - tag.width()) / 2, side + kTagGap), tag);
        height = l.tag.bottom();
    }
    l.bubble = QRectF((width - side) / 2, 0, side, side);
    if (look.hasTag())
        l.tag.moveLeft((width - l.tag.width()) / 2);
    l.size = QSizeF(width, height);
    return l;
}

qreal glowRoom(bool vip)
{
    return vip ? std::ceil(ui::blurSigma(kBubbleGlowBlur) * 3 + 1) : 1;
}

void paintContent(QPainter &p, const FloatingReactionLook &look, const ContentLayout &l)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (look.vip()) {
        const TilmoVipPalette &palette = vipPaletteFor(look.vipTier);
        QPainterPath circle;
        circle.addEllipse(l.bubble);
        ui::drawShadow(p, circle, ui::withAlpha(palette.glow, kBubbleGlowAlpha), kBubbleGlowBlur);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(palette.cardBg(), kBubbleFillAlpha));
        p.drawEllipse(l.bubble);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ui::withAlpha(palette.accent, kBubbleBorderAlpha), kBubbleBorder));
        p.drawEllipse(l.bubble.adjusted(kBubbleBorder / 2, kBubbleBorder / 2, -kBubbleBorder / 2,
                                        -kBubbleBorder / 2));
        if (look.hasTag()) {
            const qreal inset = kTagBorder / 2;
            p.setPen(QPen(ui::withAlpha(palette.accent, kTagBorderAlpha), kTagBorder));
            p.setBrush(ui::argb(kTagFill));
            p.drawRoundedRect(l.tag.adjusted(inset, inset, -inset, -inset), kTagRadius, kTagRadius);
            p.setFont(tagFont());
            p.setPen(palette.lightText);
            // Outside text, always as plain text.
            p.drawText(l.tag, Qt::AlignCenter | Qt::TextSingleLine, l.tagText);
        }
    }
    p.setFont(emojiFont(look.vip()));
    p.setPen(Qt::white);
    p.drawText(l.bubble, Qt::AlignCenter | Qt::TextSingleLine, look.emoji);
}

} // namespace

QSizeF floatingReactionContentSize(const FloatingReactionLook &look)
{
    return layoutOf(look).size;
}

QPixmap floatingReactionSprite(const FloatingReactionLook &look, qreal scale, qreal dpr)
{
    const int step = std::max(1, int(std::lround(scale / kScaleStep)));
    const QString key = QStringLiteral("floatingReaction|%1|%2|%3|%4|%5")
                            .arg(look.emoji, look.vipTier, look.nickname)
                            .arg(step)
                            .arg(dpr);
    return vipsprites::cached(key, [&] {
        const qreal s = step * kScaleStep;
        const ContentLayout l = layoutOf(look);
        const qreal room = glowRoom(look.vip());
        const QSizeF logical = (l.size + QSizeF(2 * room, 2 * room)) * s;
        QImage img((logical * dpr).toSize().expandedTo(QSize(1, 1)),
                   QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            // The content's centre on the picture's centre, whatever the rounding.
            p.translate(img.width() / 2.0, img.height() / 2.0);
            p.scale(dpr * s, dpr * s);
            p.translate(-l.size.width() / 2, -l.size.height() / 2);
            paintContent(p, look, l);
        }
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(dpr);
        return pm;
    });
}

// ---- the layer -----------------------------------------------------------------------------

TilmoFloatingReactionsOverlay::TilmoFloatingReactionsOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("floatingReactions"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

TilmoFloatingReactionsOverlay::~TilmoFloatingReactionsOverlay() = default;

int TilmoFloatingReactionsOverlay::reach()
{
    FloatingReactionLook tallest{QString::fromUtf8(kDefaultEmoji), QStringLiteral("W"),
                                 QStringLiteral("owner")};
    const QSizeF content = floatingReactionContentSize(tallest);
    const qreal half = content.height() / 2 + glowRoom(true);
    return int(std::ceil(content.height() / 2 + kRiseStart + kRiseDistance + half * kScaleMax));
}

void TilmoFloatingReactionsOverlay::setReactions(const QList<QJsonObject> &reactions)
{
    std::vector<std::unique_ptr<Flight>> next;
    next.reserve(std::size_t(reactions.size()));
    for (const QJsonObject &record : reactions) {
        const QJsonValue id = record.value(QStringLiteral("id"));
        auto same =
            std::find_if(flights_.begin(), flights_.end(),
                         [&](const std::unique_ptr<Flight> &f) { return f && f->id == id; });
        if (same != flights_.end()) {
            // Keeps its flight; what it shows is read again.
            (*same)->look = floatingReactionLook(record);
            (*same)->content = floatingReactionContentSize((*same)->look);
            next.push_back(std::move(*same));
            continue;
        }
        auto flight = std::make_unique<Flight>();
        flight->id = id;
        flight->look = floatingReactionLook(record);
        flight->seed = floatingReactionSeed(jsonText(id));
        flight->content = floatingReactionContentSize(flight->look);
        flight->clock = std::make_unique<ui::AnimationController>(kFlight);
        Flight *raw = flight.get();
        connect(flight->clock.get(), &ui::AnimationController::ticked, this,
                [this, raw] { onTick(raw); });
        next.push_back(std::move(flight));
        raw->clock->forward();
    }
    for (const std::unique_ptr<Flight> &gone : flights_)
        if (gone)
            update(gone->painted);
    flights_ = std::move(next);
    setVisible(!flights_.empty());
}

std::optional<double> TilmoFloatingReactionsOverlay::progressOf(const QJsonValue &id) const
{
    for (const auto &f : flights_)
        if (f->id == id)
            return f->clock->value();
    return std::nullopt;
}

std::optional<QPointF> TilmoFloatingReactionsOverlay::centreOf(const QJsonValue &id) const
{
    for (const auto &f : flights_)
        if (f->id == id)
            return restingCentre(*f) + floatingReactionFrame(f->clock->value(), f->seed).offset;
    return std::nullopt;
}

QPointF TilmoFloatingReactionsOverlay::restingCentre(const Flight &f) const
{
    // The content rests with its bottom-right corner on the layer's.
    return QPointF(width() - f.content.width() / 2, height() - f.content.height() / 2);
}

QRect TilmoFloatingReactionsOverlay::frameRect(const Flight &f) const
{
    const FloatingReactionFrame frame = floatingReactionFrame(f.clock->value(), f.seed);
    if (frame.opacity <= 0)
        return {};
    const qreal room = glowRoom(f.look.vip());
    const QSizeF size = (f.content + QSizeF(2 * room, 2 * room)) * frame.scale;
    const QPointF centre = restingCentre(f) + frame.offset;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

void TilmoFloatingReactionsOverlay::onTick(Flight *flight)
{
    const QRect now = frameRect(*flight);
    update(flight->painted.united(now));
    flight->painted = now;
}

void TilmoFloatingReactionsOverlay::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const QRect dirty = event->rect();
    // A later record above an earlier one.
    for (const auto &f : flights_) {
        const FloatingReactionFrame frame = floatingReactionFrame(f->clock->value(), f->seed);
        if (frame.opacity <= 0)
            continue;
        const QPixmap sprite = floatingReactionSprite(f->look, frame.scale, dpr);
        const QSizeF size = sprite.deviceIndependentSize();
        const QPointF centre = restingCentre(*f) + frame.offset;
        const QPointF topLeft = centre - QPointF(size.width() / 2, size.height() / 2);
        // Whole device pixels: a plain copy, no resampling.
        const QPointF snapped(std::round(topLeft.x() * dpr) / dpr,
                              std::round(topLeft.y() * dpr) / dpr);
        if (!dirty.intersects(QRectF(snapped, size).toAlignedRect()))
            continue;
        p.setOpacity(frame.opacity);
        p.drawPixmap(snapped, sprite);
    }
}

} // namespace tilmo
