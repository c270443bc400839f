#include "vip/floating_reactions.h"

#include "platform/base/json_text.h"
#include "platform/ui/paint.h"
#include "shell/theme.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tilmo {

using namespace floating;

// ---- the look ------------------------------------------------------------------------------

namespace {

QFont emojiFont(bool vip, qreal scale = 1)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Cairo")});
    theme::setPixelSizeF(f, (vip ? kVipEmojiSize : kEmojiSize) * scale);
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
    // The emoji's text box (advance by line height), centred in the bubble.
    QRectF emojiBox;
    // The tag's text, shaped once: where its line starts, and its runs.
    QPointF tagOrigin;
    QList<QGlyphRun> tagRuns;
};

ContentLayout measure(const FloatingReactionLook &look)
{
    ContentLayout l;
    const QFontMetricsF fm(emojiFont(look.vip()));
    const qreal pad = look.vip() ? kVipPad : kPad;
    const QSizeF emoji(fm.horizontalAdvance(look.emoji), fm.height());
    const qreal side = std::max(emoji.width(), emoji.height()) + 2 * pad;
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
    l.emojiBox = QRectF(l.bubble.center() - QPointF(emoji.width() / 2, emoji.height() / 2), emoji);
    if (look.hasTag()) {
        l.tag.moveLeft((width - l.tag.width()) / 2);
        // One centred line in the app's direction, as a text drawn in the tag would be.
        QTextLayout text(l.tagText, tagFont());
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(QGuiApplication::layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        text.setTextOption(option);
        text.beginLayout();
        QTextLine line = text.createLine();
        line.setLineWidth(kTagMaxText * 4);
        text.endLayout();
        l.tagOrigin = QPointF(l.tag.x() + (l.tag.width() - line.naturalTextWidth()) / 2,
                              l.tag.y() + (l.tag.height() - line.height()) / 2);
        l.tagRuns = text.glyphRuns();
    }
    l.size = QSizeF(width, height);
    return l;
}

QString lookKey(const FloatingReactionLook &look)
{
    return look.emoji + QChar(0x1F) + look.vipTier + QChar(0x1F) + look.nickname;
}

// Measuring a colour emoji loads its bitmap, and shaping the tag is not cheap either: each
// look is laid out once. Looks are few (a room's senders and the tray's emojis); the memo
// starts over past a bound.
const ContentLayout &layoutOf(const FloatingReactionLook &look)
{
    constexpr qsizetype kKeptLooks = 512;
    static QHash<QString, ContentLayout> memo;
    const QString key = lookKey(look);
    if (auto it = memo.constFind(key); it != memo.constEnd())
        return *it;
    if (memo.size() >= kKeptLooks)
        memo.clear();
    return *memo.insert(key, measure(look));
}

qreal glowRoom(bool vip)
{
    return vip ? std::ceil(ui::blurSigma(kBubbleGlowBlur) * 3 + 1) : 1;
}

// The bubble's glow as the shadow routine blurs it on a 1:1 picture, with its room around the
// circle; a sprite draws it under its own scale, as that routine would. One per colour and
// bubble size, whatever the scale step: the blur is the dearest part of a sprite.
QImage bubbleGlow(const QColor &color, qreal side)
{
    const QString key = QStringLiteral("floatingGlow|%1|%2").arg(color.rgba(), 0, 16).arg(side);
    const QPixmap pm = vipsprites::cached(key, [&] {
        const qreal room = glowRoom(true);
        QImage img(QSizeF(side + 2 * room, side + 2 * room).toSize().expandedTo(QSize(1, 1)),
                   QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            QPainterPath circle;
            circle.addEllipse(QRectF(room, room, side, side));
            ui::drawShadow(p, circle, color, kBubbleGlowBlur);
        }
        return QPixmap::fromImage(img);
    });
    return pm.toImage();
}

// A colour emoji is a bitmap that the font engine scales to the size asked for, and it keeps
// only a few scaled copies: a flight's many steps would load and scale it again and again.
// It is drawn large once, and each step takes a smooth reduction of that picture.
constexpr qreal kEmojiMaster = 4;        // times the emoji's size, at least
constexpr qreal kEmojiMasterPad = 0.125; // of the line height, around the text box

struct EmojiPicture
{
    QImage image;
    QPointF boxAt;   // where the text box starts in it
    qreal scale = 1; // of the logical text box
};

EmojiPicture drawEmoji(const QString &emoji, bool vip, qreal scale)
{
    const QFont font = emojiFont(vip, scale);
    const QFontMetricsF fm(font);
    const qreal pad = std::ceil(kEmojiMasterPad * fm.height());
    EmojiPicture m;
    m.scale = scale;
    m.boxAt = QPointF(pad, pad);
    m.image = QImage(QSizeF(fm.horizontalAdvance(emoji) + 2 * pad, fm.height() + 2 * pad)
                         .toSize()
                         .expandedTo(QSize(1, 1)),
                     QImage::Format_ARGB32_Premultiplied);
    m.image.fill(Qt::transparent);
    QPainter p(&m.image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(pad, pad + fm.ascent()), emoji);
    return m;
}

// The emoji for `deviceScale` device pixels per logical one.
EmojiPicture emojiPicture(const QString &emoji, bool vip, qreal deviceScale)
{
    constexpr qsizetype kKeptMasters = 64;
    constexpr qsizetype kBudgetKiB = 4 * 1024;
    static QHash<QString, EmojiPicture> masters;
    static QCache<QString, EmojiPicture> pictures(kBudgetKiB);
    const QString key = emoji + QStringLiteral("|%1|%2").arg(vip).arg(deviceScale);
    if (const EmojiPicture *hit = pictures.object(key))
        return *hit;
    const qreal k = std::max(kEmojiMaster, std::ceil(deviceScale) + 1);
    const QString masterKey = emoji + QStringLiteral("|%1|%2").arg(vip).arg(k);
    auto master = masters.constFind(masterKey);
    if (master == masters.constEnd()) {
        if (masters.size() >= kKeptMasters)
            masters.clear();
        master = masters.insert(masterKey, drawEmoji(emoji, vip, k));
    }
    const qreal f = deviceScale / master->scale;
    auto *picture = new EmojiPicture;
    picture->image =
        master->image.scaled((QSizeF(master->image.size()) * f).toSize().expandedTo(QSize(1, 1)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture->boxAt = master->boxAt * f;
    picture->scale = deviceScale;
    const EmojiPicture result = *picture;
    pictures.insert(key, picture,
                    std::max<qsizetype>(1, qsizetype(picture->image.sizeInBytes() / 1024)));
    return result;
}

// One painter over the whole picture: its fills stay on this thread (the app runs the raster
// engine's helpers there), so the picture needs no slicing into bands.
template<typename Paint> void paintOn(QImage &img, Paint &&paint)
{
    QPainter p(&img);
    paint(p);
}

// A VIP bubble (glow, fill and border) at `deviceScale` device pixels per logical one, its
// glow's corner on the picture's: the same for every look of a tier and bubble size, so the
// stroked and filled circles are drawn once per step, not once per sender.
QImage bubblePicture(const QString &tier, qreal side, qreal deviceScale)
{
    constexpr qsizetype kBudgetKiB = 4 * 1024;
    static QCache<QString, QImage> pictures(kBudgetKiB);
    const QString key = tier + QStringLiteral("|%1|%2").arg(side).arg(deviceScale);
    if (const QImage *hit = pictures.object(key))
        return *hit;
    const TilmoVipPalette &palette = vipPaletteFor(tier);
    const qreal room = glowRoom(true);
    auto *img = new QImage(QSizeF((side + 2 * room) * deviceScale, (side + 2 * room) * deviceScale)
                               .toSize()
                               .expandedTo(QSize(1, 1)),
                           QImage::Format_ARGB32_Premultiplied);
    img->fill(Qt::transparent);
    const QRectF bubble(room, room, side, side);
    paintOn(*img, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(deviceScale, deviceScale);
        p.drawImage(QPointF(0, 0), bubbleGlow(ui::withAlpha(palette.glow, kBubbleGlowAlpha), side));
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(palette.cardBg(), kBubbleFillAlpha));
        p.drawEllipse(bubble);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ui::withAlpha(palette.accent, kBubbleBorderAlpha), kBubbleBorder));
        p.drawEllipse(bubble.adjusted(kBubbleBorder / 2, kBubbleBorder / 2, -kBubbleBorder / 2,
                                      -kBubbleBorder / 2));
    });
    const QImage result = *img;
    pictures.insert(key, img, std::max<qsizetype>(1, qsizetype(img->sizeInBytes() / 1024)));
    return result;
}

// Draws `picture` with its corner at the device point nearest to `at` (logical, under `p`'s
// transform).
void blitOnDevice(QPainter &p, QPointF at, const QImage &picture)
{
    const QPointF device = p.transform().map(at);
    p.save();
    p.resetTransform();
    p.drawImage(QPoint(int(std::lround(device.x())), int(std::lround(device.y()))), picture);
    p.restore();
}

// The content under `p`'s scale, in its three layers: the round parts come from their pictures
// on whole device pixels; the tag is drawn at the scale (or taken from its picture, below).
void paintBubble(QPainter &p, const FloatingReactionLook &look, const ContentLayout &l)
{
    if (!look.vip())
        return;
    const qreal room = glowRoom(true);
    blitOnDevice(p, l.bubble.topLeft() - QPointF(room, room),
                 bubblePicture(look.vipTier, l.bubble.width(), p.transform().m11()));
}

void paintTag(QPainter &p, const FloatingReactionLook &look, const ContentLayout &l)
{
    if (!look.vip() || !look.hasTag())
        return;
    const TilmoVipPalette &palette = vipPaletteFor(look.vipTier);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal inset = kTagBorder / 2;
    p.setPen(QPen(ui::withAlpha(palette.accent, kTagBorderAlpha), kTagBorder));
    p.setBrush(ui::argb(kTagFill));
    p.drawRoundedRect(l.tag.adjusted(inset, inset, -inset, -inset), kTagRadius, kTagRadius);
    // Outside text, always as plain text: glyphs shaped once.
    p.setPen(palette.lightText);
    for (const QGlyphRun &run : l.tagRuns)
        p.drawGlyphRun(l.tagOrigin, run);
}

// The tag as paintTag draws it under `p`'s scale, from a picture: a sender's tag looks the
// same under every emoji, while the flight's steps make a new sprite every few frames. The
// picture keeps the tag's position within a device pixel, so the sprite gets the same pixels.
void blitTag(QPainter &p, const FloatingReactionLook &look, const ContentLayout &l)
{
    if (!look.vip() || !look.hasTag())
        return;
    constexpr qsizetype kBudgetKiB = 1024;
    static QCache<QString, QImage> pictures(kBudgetKiB);
    const QTransform t = p.transform();
    const QPointF device = t.map(l.tag.topLeft());
    const QPoint corner(int(std::floor(device.x())) - 1, int(std::floor(device.y())) - 1);
    const QPointF within = device - QPointF(corner);
    const QString key = look.vipTier + QChar(0x1F) + l.tagText + QChar(0x1F) +
                        QString::number(t.m11(), 'g', 17) + QChar(0x1F) +
                        QString::number(within.x(), 'g', 17) + QChar(0x1F) +
                        QString::number(within.y(), 'g', 17);
    QImage picture;
    if (const QImage *hit = pictures.object(key)) {
        picture = *hit;
    } else {
        const QSizeF size = l.tag.size() * t.m11() + QSizeF(within.x(), within.y());
        auto *img =
            new QImage(QSize(int(std::ceil(size.width())) + 2, int(std::ceil(size.height())) + 2),
                       QImage::Format_ARGB32_Premultiplied);
        img->fill(Qt::transparent);
        {
            QPainter tp(img);
            tp.translate(within);
            tp.scale(t.m11(), t.m11());
            tp.translate(-l.tag.topLeft());
            paintTag(tp, look, l);
        }
        picture = *img;
        pictures.insert(key, img, std::max<qsizetype>(1, qsizetype(img->sizeInBytes() / 1024)));
    }
    p.save();
    p.resetTransform();
    p.drawImage(corner, picture);
    p.restore();
}

void paintEmoji(QPainter &p, const FloatingReactionLook &look, const ContentLayout &l)
{
    const qreal deviceScale = p.transform().m11();
    const EmojiPicture emoji = emojiPicture(look.emoji, look.vip(), deviceScale);
    blitOnDevice(p, l.emojiBox.topLeft() - emoji.boxAt / deviceScale, emoji.image);
}

} // namespace

QSizeF floatingReactionContentSize(const FloatingReactionLook &look)
{
    return layoutOf(look).size;
}

int floatingReactionStep(qreal scale)
{
    return std::max(1, int(std::lround(scale / kScaleStep)));
}

namespace {

// The reactions' pictures in a budget of their own: a busy room makes a few new ones every
// frame, and those would push the seats' and cards' pictures out of a shared one.
constexpr qsizetype kSpriteBudgetKiB = 6 * 1024;

struct Sprite
{
    QPixmap picture;
    QRect inked; // device pixels, the bounds of what is not transparent
};

QCache<QString, Sprite> &spriteStore()
{
    static QCache<QString, Sprite> cache(kSpriteBudgetKiB);
    return cache;
}

Sprite makeSprite(const FloatingReactionLook &look, int step, qreal dpr)
{
    const qreal s = step * kScaleStep;
    const ContentLayout &l = layoutOf(look);
    const qreal room = glowRoom(look.vip());
    const QSizeF logical = (l.size + QSizeF(2 * room, 2 * room)) * s;
    QImage img((logical * dpr).toSize().expandedTo(QSize(1, 1)),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // The content's centre on the picture's centre, whatever the rounding.
    auto place = [&](QPainter &p) {
        p.translate(img.width() / 2.0, img.height() / 2.0);
        p.scale(dpr * s, dpr * s);
        p.translate(-l.size.width() / 2, -l.size.height() / 2);
    };
    // The three layers, each from its picture: bubble, tag, emoji.
    paintOn(img, [&](QPainter &p) {
        place(p);
        paintBubble(p, look, l);
        blitTag(p, look, l);
        paintEmoji(p, look, l);
    });
    Sprite sprite;
    sprite.inked = ui::inkedBounds(img);
    sprite.picture = QPixmap::fromImage(img);
    sprite.picture.setDevicePixelRatio(dpr);
    return sprite;
}

Sprite spriteAt(const FloatingReactionLook &look, int step, qreal dpr)
{
    const QString key = lookKey(look) + QStringLiteral("|%1|%2").arg(step).arg(dpr);
    if (const Sprite *hit = spriteStore().object(key))
        return *hit;
    auto *sprite = new Sprite(makeSprite(look, step, dpr));
    const Sprite result = *sprite;
    const QPixmap &pm = sprite->picture;
    spriteStore().insert(key, sprite,
                         std::max<qsizetype>(1, qsizetype(pm.width()) * pm.height() * 4 / 1024));
    return result;
}

} // namespace

QPixmap floatingReactionSprite(const FloatingReactionLook &look, int step, qreal dpr)
{
    return spriteAt(look, step, dpr).picture;
}

QPixmap floatingReactionSprite(const FloatingReactionLook &look, qreal scale, qreal dpr)
{
    return floatingReactionSprite(look, floatingReactionStep(scale), dpr);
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
            const FloatingReactionLook look = floatingReactionLook(record);
            if (look != (*same)->look) {
                (*same)->look = look;
                (*same)->content = floatingReactionContentSize(look);
                (*same)->sprite = QPixmap();
                // Drawn again on its next frame, even where it stands still.
                (*same)->shown = Shown();
            }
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

const QPixmap &TilmoFloatingReactionsOverlay::spriteOf(Flight &f,
                                                       const FloatingReactionFrame &frame) const
{
    // A flight keeps the picture of its step: most frames only move it.
    const qreal dpr = devicePixelRatioF();
    const int step = floatingReactionStep(frame.scale);
    if (step != f.spriteStep || dpr != f.spriteDpr || f.sprite.isNull()) {
        const Sprite sprite = spriteAt(f.look, step, dpr);
        f.sprite = sprite.picture;
        f.inked = sprite.inked;
        f.spriteStep = step;
        f.spriteDpr = dpr;
    }
    return f.sprite;
}

QPointF TilmoFloatingReactionsOverlay::placeOf(const Flight &f,
                                               const FloatingReactionFrame &frame) const
{
    const qreal dpr = f.spriteDpr;
    const QSizeF size = f.sprite.deviceIndependentSize();
    const QPointF topLeft =
        restingCentre(f) + frame.offset - QPointF(size.width() / 2, size.height() / 2);
    return QPointF(std::round(topLeft.x() * dpr) / dpr, std::round(topLeft.y() * dpr) / dpr);
}

QRect TilmoFloatingReactionsOverlay::frameRect(Flight &f, Shown *shown) const
{
    const FloatingReactionFrame frame = floatingReactionFrame(f.clock->value(), f.seed);
    if (frame.opacity <= 0)
        return {};
    spriteOf(f, frame);
    if (f.inked.isEmpty())
        return {};
    // Only what the picture inks: its transparent rim changes nothing on screen.
    const qreal dpr = f.spriteDpr;
    const QPointF at = placeOf(f, frame);
    if (shown) {
        shown->at = (at * dpr).toPoint();
        shown->step = f.spriteStep;
        shown->dpr = dpr;
        // The raster engine blends at this many steps of opacity.
        shown->alpha = int(std::min<qreal>(1, frame.opacity) * 256);
    }
    return QRectF(at + QPointF(f.inked.topLeft()) / dpr, QSizeF(f.inked.size()) / dpr)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

void TilmoFloatingReactionsOverlay::onTick(Flight *flight)
{
    Shown shown;
    const QRect now = frameRect(*flight, &shown);
    // Late in a flight a frame often moves it less than a pixel: then the screen already
    // shows it.
    if (now == flight->painted && shown == flight->shown)
        return;
    update(flight->painted.united(now));
    flight->painted = now;
    flight->shown = shown;
}

void TilmoFloatingReactionsOverlay::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect dirty = event->rect();
    // A later record above an earlier one.
    for (const auto &f : flights_) {
        const FloatingReactionFrame frame = floatingReactionFrame(f->clock->value(), f->seed);
        if (frame.opacity <= 0)
            continue;
        const QPixmap &sprite = spriteOf(*f, frame);
        const QPointF at = placeOf(*f, frame);
        if (!dirty.intersects(QRectF(at, sprite.deviceIndependentSize()).toAlignedRect()))
            continue;
        // A plain copy at the nearest device pixel, of what the sprite inks: its transparent
        // rim would change nothing.
        if (!f->inked.isEmpty())
            vipsprites::blitWhole(p, at, sprite, frame.opacity, f->inked);
    }
}

} // namespace tilmo
