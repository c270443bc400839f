#pragma once

#include "shell/room_records.h"

#include <QWidget>

#include <optional>

namespace tilmo {

// Stands where the voice room goes until the room exists: it shows the room and the
// signed-in nickname and leaves when asked, popping with the reason of a forced exit
// or with nothing.
class VoiceRoomPlaceholder : public QWidget
{
    Q_OBJECT
public:
    VoiceRoomPlaceholder(SessionInfo session, RoomInfo room, QWidget *parent = nullptr);
    const SessionInfo &session() const { return session_; }
    const RoomInfo &room() const { return room_; }
    RoomInfo &room() { return room_; }

    void leave(std::optional<QString> reason = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SessionInfo session_;
    RoomInfo room_;
};

} // namespace tilmo
