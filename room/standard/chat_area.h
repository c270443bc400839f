#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace tilmo {

class VoiceRoomState;

// The place of the chat list in the standard layout (public and private tabs). A widget of
// its own so the chat rows can take its place; until then it draws an empty frame.
class RoomChatArea : public QWidget
{
    Q_OBJECT
public:
    explicit RoomChatArea(VoiceRoomState *state, QWidget *parent = nullptr);
    void refresh();
    // How far the list stands from its newest row; nothing while no rows are drawn.
    std::optional<double> distanceFromEnd() const { return std::nullopt; }
    void scrollToEnd() {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VoiceRoomState *state_;
    QPixmap frame_;
};

} // namespace tilmo
