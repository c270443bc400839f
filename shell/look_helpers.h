#pragma once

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

struct UserStatusSpec
{
    QString label;
    QString icon; // icon ligature
    QColor color;
};
// Any key outside the five statuses is "online".
UserStatusSpec userStatusSpec(const QJsonValue &status);

} // namespace tilmo
