#pragma once

#include "platform/base/bidi_text.h"
#include "shell/session_records.h"

#include <QString>
#include <QWidget>

namespace tilmo {

namespace preview {
inline constexpr const char *kLive = "LIVE";
inline constexpr const char *kProtectedBadge = "محمية بكلمة مرور";
inline constexpr const char *kOpenBadge = "غرفة مفتوحة";
inline constexpr const char *kClosedBadge = "الغرفة مغلقة";
inline constexpr const char *kWelcome =
    "أهلاً بك في غرفة الدردشة الصوتية المباشرة — عيش أجواء الصوت النقي مع أصحابك ✨";
inline constexpr const char *kMicsText = "%1 مايك متاح";
inline constexpr const char *kOnlineText = "%1 متواجد الآن";
inline constexpr const char *kSound = "صوت نقي HD";
} // namespace preview

// What the room preview card shows of a room.
struct RoomPreview
{
    QString name;
    int online = 0;      // "online_count" as an integer; 0 when missing or not one
    QString microphones; // "mic_count" as text; "4" when missing
    QString description; // trimmed; the welcome text when empty
    bool isProtected = false;
    bool closed = false;

    static RoomPreview of(const RoomInfo &room);

    bool live() const { return online >= 1; }
    // "LIVE", else the closed, protected or open badge.
    QString badge() const;
    QString microphonesText() const;
    QString onlineText() const;
};

// The summary of the chosen room beside the wide sign-in form.
class RoomPreviewCard : public QWidget
{
    Q_OBJECT
public:
    explicit RoomPreviewCard(RoomInfo room, QWidget *parent = nullptr);

    const RoomPreview &preview() const { return preview_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal descriptionHeight() const;

    RoomPreview preview_;
};

} // namespace tilmo
