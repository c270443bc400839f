#pragma once

#include "platform/ui/palette.h"

#include "platform/ui/palette.h"

#include <QColor>
#include <QJsonValue>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;

// Stored values turned into looks: built-in avatars, the room background, room theme
// colours and user statuses. Every input, missing or malformed, gives a valid result.
namespace tilmo {

namespace look {
inline constexpr int kAvatarCount = 34;
inline constexpr qreal kAvatarRadius = 24;
inline constexpr quint32 kAvatarBackdrop = palette::kAvatarBackdrop;
inline constexpr const char *kLoungeAsset = "assets/lounge.jpg";
inline constexpr quint32 kBackgroundTint = 0x00080B20; // RGB (8, 11, 32)
inline constexpr int kTintOverImage = 34;
inline constexpr int kTintOverBuiltIn = 153;
} // namespace look

// The default chat text colour.
inline constexpr quint32 kTilmoDefaultChatColor = palette::kChatText;

// The built-in avatar of a stored value: its text form as an integer, 1 when it does
// not parse, clamped to 1 … 34.
int tilmoAvatarNumber(const QJsonValue &avatar);
QString tilmoAvatarAsset(const QJsonValue &avatar);
// A round avatar of `radius` centred on `centre`, on the dark backdrop.
void paintTilmoAvatar(QPainter &p, QPointF centre, const QJsonValue &avatar,
                      qreal radius = look::kAvatarRadius);
// The same as a cached pixmap (2 × radius square).
QPixmap tilmoAvatar(const QJsonValue &avatar, qreal radius = look::kAvatarRadius,
                    qreal devicePixelRatio = 1.0);

// The room's own background counts only as an https address.
bool usesRoomBackgroundImage(const QJsonValue &imageUrl);
int backgroundTintAlpha(const QJsonValue &imageUrl);
// The layers under a room: built-in lounge (cover, left centre), the room's own picture
// (cover) when given and loaded, then the tint.
void paintTilmoBackground(QPainter &p, const QRectF &box, const QJsonValue &imageUrl,
                          const QPixmap &roomImage);

// The background layers with `content` filling them.
class TilmoBackground : public QWidget
{
    Q_OBJECT
public:
    explicit TilmoBackground(QWidget *content, QJsonValue imageUrl = {}, QWidget *parent = nullptr);
    void setImageUrl(const QJsonValue &imageUrl);
    QJsonValue imageUrl() const { return imageUrl_; }
    QWidget *content() const { return content_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QJsonValue imageUrl_;
    QPointer<QWidget> content_;
};

// Accent, mid tone and deep tone of a room theme.
struct RoomThemeSpec
{
    QColor accent;
    QColor mid;
    QColor deep;
};
// Exact keys; a missing or unknown theme gives "velora_purple".
RoomThemeSpec roomThemeSpec(const QJsonValue &theme);
bool isLightRoomTheme(const QJsonValue &theme);

// What a room theme's brightness decides: the colours of the room's own seats, dock and
// composer over a light or a dark background. Exactly two instances exist.
struct RoomLookStyle
{
    bool light;
    quint32 seatFreeRing;
    quint32 seatFreeFill;
    quint32 seatFreeIcon;
    quint32 seatFreeLabel;
    quint32 seatPlateFill;
    quint32 seatVisitorText; // a visitor's name on the plate
    quint32 orbIdleFill;
    quint32 orbIdleRing;
    quint32 orbIcon;
    quint32 composerBox;
    quint32 composerRing;
    quint32 composerEmoji;
    quint32 composerReaction;
    quint32 composerHint;
};

inline constexpr RoomLookStyle kDarkRoomLook{
    false,      0x38FFFFFF, palette::kHover, palette::kTextPrimary, palette::kTextSecondary,
    0xAA160C30, palette::kTextPrimary, 0x992A1A4F, 0x2EFFFFFF, palette::kTextSecondary,
    0x77140B29, palette::kLine, palette::kTextMuted, palette::kRoseText, 0x8AFFFFFF};
inline constexpr RoomLookStyle kLightRoomLook{
    true,       palette::kShade, 0x12000000, 0xFF1E293B, palette::kSlateDeep,
    0xF0FFFFFF, 0xFF0F172A, 0x2464748B, 0x4464748B, palette::kSlateDeep,
    0xF2F8FAFC, 0x3364748B, palette::kSlate, 0xFFEF4444, 0xFF64748B};

// The instance of a theme's brightness.
const RoomLookStyle &roomLookStyle(const QJsonValue &theme);

struct UserStatusSpec
{
    QString label;
    QString icon; // icon ligature
    QColor color;
};
// Any key outside the five statuses is "online".
UserStatusSpec userStatusSpec(const QJsonValue &status);

} // namespace tilmo
