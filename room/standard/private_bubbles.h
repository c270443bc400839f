#pragma once

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace tilmo {

class VoiceRoomState;

// One floating bubble: a partner of my private conversations.
struct PrivateBubble
{
    QString peerId;
    QString name;
    int avatar = 1; // 1 … 34
    QString tier;
    QString customAvatarUrl;
    int unread = 0;

    bool operator==(const PrivateBubble &) const = default;
};

// The bubbles to show, at most four: partners with unread counts first (in the order their
// counts began), then the partners of the private messages, each once, without my own id
// and without hidden ones.
QList<PrivateBubble> privateBubbles(const VoiceRoomState &state);

// The compact layout's floating bubbles over the top left corner of the chat. A tap opens
// the partner's floating sheet; a long press hides the bubble.
class PrivateBubbles : public QWidget
{
    Q_OBJECT
public:
    // Sits on `host` (the chat column) and follows its size.
    PrivateBubbles(VoiceRoomState *state, QWidget *host);
    void setCompact(bool compact);
    void refresh();

    const QList<PrivateBubble> &bubbles() const { return bubbles_; }
    QRectF bubbleRect(int index) const;
    // What a tap and a long press on a bubble do (tests drive them directly too).
    void tapBubble(int index);
    void longPressBubble(int index);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int bubbleAt(QPointF pos) const;
    void place();

    VoiceRoomState *state_;
    QWidget *host_;
    QList<PrivateBubble> bubbles_;
    bool compact_ = false;
    QTimer longPress_;
    int pressed_ = -1;
    bool longPressed_ = false;
};

} // namespace tilmo
