#pragma once

#include "room/state/room_event_records.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace tilmo {

class RoomIconButton;
class VoiceRoomState;

// The conversation of the floating sheet, painted: one bubble per message, mine at the start
// side in gold, the partner's at the end side in cyan; pictures as the chat's picture bubble,
// in gold, opening the viewer on a tap. It keeps its scroll position when messages arrive.
class PrivateConversationView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit PrivateConversationView(QWidget *parent = nullptr);
    // Lays the bubbles out again only when the messages or the width changed.
    void setMessages(const QList<RoomChatMessage> &messages, const QString &me,
                     qreal maxBubbleWidth);
    qsizetype bubbleCount() const { return bubbles_.size(); }
    // The bubble of one message, in the viewport's coordinates.
    QRectF bubbleRect(qsizetype index) const;
    bool mine(qsizetype index) const { return bubbles_.at(index).mine; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Bubble
    {
        QString id;
        QString body;
        bool mine = false;
        bool image = false;
        QRectF rect; // logical (start side at x 0), content coordinates
    };
    void relayout();

    QList<RoomChatMessage> messages_;
    QString me_;
    qreal maxBubbleWidth_ = 0;
    QList<Bubble> bubbles_;
    qreal contentHeight_ = 0;
    QElapsedTimer clock_; // turns the ring of a picture that still loads
};

// The floating private sheet of one partner: a header with the partner's avatar, the
// conversation (taken from the room's chat every 900 ms) and a composer of its own. The
// room's own chat, private mode and composer are not touched.
class FloatingPrivateSheet : public QWidget
{
    Q_OBJECT
public:
    FloatingPrivateSheet(VoiceRoomState *state, QString peerId, QString nickname, int windowWidth,
                         int windowHeight, QWidget *parent = nullptr);

    void refresh();
    // Sends the field's text, trimmed; nothing for a blank text or while a send runs.
    QCoro::Task<> sendPm();

    const QString &peerId() const { return peerId_; }
    bool busy() const { return busy_; }
    QLineEdit *field() const { return field_; }
    RoomIconButton *sendButton() const { return send_; }
    RoomIconButton *imageButton() const { return image_; }
    RoomIconButton *closeButton() const { return close_; }
    PrivateConversationView *conversation() const { return conversation_; }
    QLabel *emptyLabel() const { return empty_; }
    QLabel *nameLabel() const { return name_; }
    // The header's avatar is the partner's framed one (a VIP partner) or the built-in picture.
    bool framedAvatar() const { return framed_; }
    int avatarNumber() const { return avatar_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setBusy(bool busy);

    QPointer<VoiceRoomState> state_;
    QString peerId_;
    QString nickname_;
    int height_;
    qreal maxBubbleWidth_;
    QColor edge_;
    bool framed_ = false;
    int avatar_ = 1;
    bool busy_ = false;
    QLabel *name_;
    QLabel *empty_;
    PrivateConversationView *conversation_;
    RoomIconButton *image_ = nullptr;
    QLineEdit *field_;
    RoomIconButton *send_;
    RoomIconButton *close_;
    QTimer tick_;
};

// Opens the floating sheet for a partner and completes when it has closed. Whoever opens it
// has decided the conversation may be read; the server judges each send.
QCoro::Task<> openFloatingPrivateSheet(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                                       QString peerId, QString nickname);

} // namespace tilmo
