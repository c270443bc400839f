#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

namespace tilmo {

class VoiceRoomState;

// The seven emojis of the tray, in their order.
const QStringList &reactionTrayEmojis();

// The rounded bar of reaction emojis above the dock; a tap sends one and the tray stays open
// for the next.
class ReactionTray : public QWidget
{
    Q_OBJECT
public:
    explicit ReactionTray(VoiceRoomState *state, QWidget *parent = nullptr);
    QList<QPushButton *> buttons() const { return buttons_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VoiceRoomState *state_;
    QList<QPushButton *> buttons_;
};

} // namespace tilmo
