#pragma once

#include "shell/session_records.h"

#include <QPointF>
#include <QWidget>

namespace tilmo {

namespace ui {
class AnimationController;
}

namespace lobby {
inline constexpr int kCardHeight = 122;
inline constexpr const char *kCafePicture = "assets/identity/lobby_cafe.jpg";
inline constexpr const char *kPublicPicture = "assets/identity/lobby_public.png";
inline constexpr const char *kDefaultDescription = "غرفة دردشة صوتية وكتابية فورية";
inline constexpr const char *kClosed = "مغلقة";
inline constexpr const char *kEnter = "دخول";
inline constexpr const char *kVipBadge = "VIP ROOM";
} // namespace lobby

// One room of the lobby, painted as a single tap target. It holds its own copy of the
// room record, the one a visit hands on.
class LobbyCard : public QWidget
{
    Q_OBJECT
public:
    LobbyCard(RoomInfo room, int index, QWidget *parent = nullptr);

    const RoomInfo &room() const { return room_; }
    int index() const { return index_; }

    bool isVip() const;
    // The picture shown: the room's https picture once it has arrived, else the built-in one.
    QString pictureKey() const;
    bool showsRoomPicture() const;
    QString descriptionText() const;
    QString actionText() const;
    bool showsLock() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(const tilmo::RoomInfo &room);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString remotePicture() const;

    RoomInfo room_;
    int index_;
    bool hovered_ = false;
    bool pressed_ = false;
    QPointF pressAt_;
    ui::AnimationController *ripple_;
};

} // namespace tilmo
