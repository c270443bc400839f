/*
 * Turns loosely typed JSON values from the backend into what the screens draw: avatars, room
 * backgrounds, theme colours and user statuses. Unknown or malformed values fall back to a
 * default, such as avatar 1, the last theme row or the online status, so callers need not check
 * them first. Themes and statuses come from fixed tables. TilmoBackground is the widget around
 * paintTilmoBackground and repaints when its room picture arrives.
 */
#include "shell/look_helpers.h"

#include "platform/ui/paint.h"

#include "platform/base/assets.h"
#include "platform/base/json_text.h"
#include "platform/io/network_image.h"
#include "platform/ui/palette.h"
#include "platform/ui/pixmap_cache.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tilmo {

using namespace look;

namespace {

struct ThemeRow
{
    const char *key;
    quint32 accent;
    quint32 mid;
    quint32 deep;
    bool light;
};

constexpr ThemeRow kThemes[] = {
    {"emerald_gold", 0xFF10B981, 0xFF072B22, 0xFF041410, false},
    {"crimson_velora", palette::kCrimson, 0xFF360817, 0xFF14040A, false},
    {"ocean_cyan", 0xFF00B4D8, 0xFF072438, 0xFF04111C, false},
    {"sunset_amber", palette::kAmberSun, 0xFF331E06, 0xFF140C03, false},
    {"rose_velvet", 0xFFEC4899, 0xFF330A26, 0xFF140410, false},
    {"velora_white", palette::kSlate, 0xFFE2E8F0, 0xFFF8FAFC, true},
    {"soft_cream", 0xFFB45309, 0xFFFEF3C7, 0xFFFEF9EF, true},
    {"soft_gray", 0xFF4B5563, 0xFFD1D5DB, 0xFFE5E7EB, true},
    {"midnight_black", palette::kGold, 0xFF111114, 0xFF050507, false},
    {"velora_purple", 0xFF9D4EDD, 0xFF170B33, 0xFF0B041C, false},
};
// The default is whichever row stands last, here velora_purple. Add new themes above it, or the
// fallback changes.
constexpr const ThemeRow &kDefaultTheme = kThemes[std::size(kThemes) - 1];

// The comparison is exact, so "Ocean_Cyan" does not match and gets the default theme.
const ThemeRow &themeRow(const QJsonValue &theme)
{
    const QString key = jsonText(theme);
    for (const ThemeRow &row : kThemes)
        if (key == QLatin1String(row.key))
            return row;
    return kDefaultTheme;
}

struct StatusRow
{
    const char *key;
    const char *label;
    const char *icon;
    quint32 color;
};

constexpr StatusRow kStatuses[] = {
    {"busy", "مشغول", "do_not_disturb_on", palette::kRose},
    {"away", "في الخارج", "directions_walk", palette::kAmberSun},
    {"eating", "بياكل", "restaurant", 0xFFFF9F43},
    {"driving", "سايق العربية", "directions_car", palette::kAccent},
    {"sleeping", "نايم", "bedtime", 0xFFA78BFA},
    {"online", "متاح", "circle", 0xFF2ECC71},
};
// As with the themes, the last row is the fallback and must stay last.
constexpr const StatusRow &kOnline = kStatuses[std::size(kStatuses) - 1];

} // namespace

// The limit counts UTF-16 units, and a character stored as two units is not split. For "ab😀c" with
// limit 3 the cut would fall inside the emoji, so it moves back to 2 and gives "ab". A negative
// limit gives an empty text.
QString drawnText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = std::max<qsizetype>(0, limit);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

// A value that does not read as a whole number gives 1, as do zero and negative numbers.
int tilmoAvatarNumber(const QJsonValue &avatar)
{
    // Clamped in 64 bits: a number past the int range is still "large", so the last image.
    const qint64 n = parseIntegerText(jsonText(avatar)).value_or(1);
    return int(std::clamp<qint64>(n, 1, kAvatarCount));
}

QString tilmoAvatarAsset(const QJsonValue &avatar)
{
    return QStringLiteral("assets/avatar_%1.png").arg(tilmoAvatarNumber(avatar));
}

void paintTilmoAvatar(QPainter &p, QPointF centre, const QJsonValue &avatar, qreal radius)
{
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::argb(kAvatarBackdrop));
    // The disc goes down before the picture, so an avatar that fails to load still leaves a filled
    // circle.
    p.drawEllipse(circle);
    // Its callers keep what they paint, at the size drawn: the full face is not cached.
    const QPixmap image = QPixmap::fromImage(decodeAsset(tilmoAvatarAsset(avatar)));
    if (!image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        // Intersected with the clip already set, so the avatar cannot spill out of an area the
        // caller has limited.
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawPixmap(circle, image, ui::coverSource(image.size(), circle, 0.5));
    }
    p.restore();
}

QPixmap tilmoAvatar(const QJsonValue &avatar, qreal radius, qreal dpr)
{
    // The key uses the resolved number, so the number 7 and the text "7" share one cached picture.
    // The radius belongs to the key as well, since the picture is drawn for that size.
    const int number = tilmoAvatarNumber(avatar);
    return ui::cachedPixmap(QStringLiteral("tilmoAvatar|%1|%2").arg(number).arg(radius),
                            QSizeF(2 * radius, 2 * radius), dpr, [&](QPainter &p) {
                                paintTilmoAvatar(p, QPointF(radius, radius), QJsonValue(number),
                                                 radius);
                            });
}

bool usesRoomBackgroundImage(const QJsonValue &imageUrl)
{
    return imageUrl.isString() && imageUrl.toString().startsWith(QLatin1String("https://"));
}

// Depends on the address, not on whether the picture has arrived, so the tint stays the same when
// the picture replaces the built-in one.
int backgroundTintAlpha(const QJsonValue &imageUrl)
{
    return usesRoomBackgroundImage(imageUrl) ? kTintOverImage : kTintOverBuiltIn;
}

// The built-in lounge is painted even when a room picture is set. It fills the box while roomImage
// is still null and shows through transparent parts afterwards. The tint comes last, over both.
void paintTilmoBackground(QPainter &p, const QRectF &box, const QJsonValue &imageUrl,
                          const QPixmap &roomImage)
{
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(box, Qt::IntersectClip);
    // Decoded at the size it covers: a plain copy on every repaint, no full-size picture kept.
    const QPixmap lounge = assetPixmapCovering(QString::fromLatin1(kLoungeAsset),
                                               (box.size() * ui::devicePixelRatio(p)).toSize());
    if (!lounge.isNull())
        p.drawPixmap(box, lounge, ui::coverSource(lounge.size(), box, 0.0));
    if (usesRoomBackgroundImage(imageUrl) && !roomImage.isNull())
        p.drawPixmap(box, roomImage, ui::coverSource(roomImage.size(), box, 0.5));
    QColor tint = ui::argb(kBackgroundTint);
    tint.setAlpha(backgroundTintAlpha(imageUrl));
    p.fillRect(box, tint);
    p.restore();
}

TilmoBackground::TilmoBackground(QWidget *content, QJsonValue imageUrl, QWidget *parent)
    : QWidget(parent)
    , imageUrl_(std::move(imageUrl))
    , content_(content)
{
    // Reparenting hands the content to this widget, which deletes it along with itself. The
    // content may be null.
    if (content_)
        content_->setParent(this);
    // The address is read when the signal arrives, so after setImageUrl() a late result for the
    // previous address causes no repaint.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this](const QString &url) {
        if (usesRoomBackgroundImage(imageUrl_) && url == imageUrl_.toString())
            update();
    });
}

void TilmoBackground::setImageUrl(const QJsonValue &imageUrl)
{
    imageUrl_ = imageUrl;
    update();
}

void TilmoBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout is involved; the content gets its size here and covers the whole background.
    if (content_)
        content_->setGeometry(rect());
}

void TilmoBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap room = usesRoomBackgroundImage(imageUrl_)
                             ? NetworkImages::instance().image(imageUrl_.toString())
                             : QPixmap();
    paintTilmoBackground(p, rect(), imageUrl_, room);
}

RoomThemeSpec roomThemeSpec(const QJsonValue &theme)
{
    const ThemeRow &row = themeRow(theme);
    return {ui::argb(row.accent), ui::argb(row.mid), ui::argb(row.deep)};
}

bool isLightRoomTheme(const QJsonValue &theme)
{
    return themeRow(theme).light;
}

// Goes through the same table lookup as the colours, so an unknown theme gets the dark look along
// with the dark default colours.
const RoomLookStyle &roomLookStyle(const QJsonValue &theme)
{
    return isLightRoomTheme(theme) ? kLightRoomLook : kDarkRoomLook;
}

UserStatusSpec userStatusSpec(const QJsonValue &status)
{
    const QString key = jsonText(status);
    // Starts at the online row, which stays in place when no key matches.
    const StatusRow *found = &kOnline;
    for (const StatusRow &row : kStatuses)
        if (key == QLatin1String(row.key))
            found = &row;
    // Labels are Arabic and need UTF-8 decoding, while the icon names are plain ASCII.
    return {QString::fromUtf8(found->label), QString::fromLatin1(found->icon),
            ui::argb(found->color)};
}

} // namespace tilmo
