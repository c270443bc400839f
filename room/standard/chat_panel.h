#pragma once

#include "room/state/room_event_records.h"

#include <QList>
#include <QRectF>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tilmo {

class PeopleCard;
class PrivateBubbles;
class RoomChatArea;
class RoomLineList;
class RoomViewState;
class VoiceRoomState;

// The people offered as private chips, in their order: partners of the private messages
// first, then the present users I may write to.
QList<PresenceUser> privatePartners(const VoiceRoomState &state);

// The sideways-scrolling strip of private chips at the top of the chat in private mode.
class PrivateTargetStrip : public QWidget
{
    Q_OBJECT
public:
    explicit PrivateTargetStrip(VoiceRoomState *state, QWidget *parent = nullptr);
    void setPartners(const QList<PresenceUser> &partners);
    const QList<PresenceUser> &partners() const { return partners_; }
    QRectF chipRect(int index) const;
    bool selected(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QList<QRectF> logicalChips() const;
    qreal contentWidth() const;

    VoiceRoomState *state_;
    QList<PresenceUser> partners_;
    qreal offset_ = 0;
};

// The chat panel: the chat column (private chips, then the tab body: the chat area, the
// announcements or the room log) and, outside the compact layout, the people card at its
// end.
class ChatPanel : public QWidget
{
    Q_OBJECT
public:
    ChatPanel(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void setCompact(bool compact);
    void refresh();

    PrivateTargetStrip *chips() const { return chips_; }
    RoomChatArea *chatArea() const { return chatArea_; }
    QStackedWidget *tabBody() const { return body_; }
    // Where the entrance of an arrival plays, between the private chips and the tab body.
    QWidget *entranceSlot() const { return entranceSlot_; }
    // The announcements' and the log's pages, made when first asked for or shown.
    RoomLineList *announcementList();
    RoomLineList *logList();
    QLabel *announcementsEmpty();
    QLabel *logEmpty();
    PeopleCard *peopleCard() const { return people_; }
    PrivateBubbles *privateBubbles() const { return bubbles_; }

private:
    void makeLinePage(RoomLineList *&list, QLabel *&empty, QStackedWidget *&page,
                      const QString &name, const char *emptyText);
    QWidget *column_;
    VoiceRoomState *state_;
    RoomViewState *view_;
    PrivateTargetStrip *chips_;
    QWidget *entranceSlot_;
    QStackedWidget *body_;
    RoomChatArea *chatArea_;
    QStackedWidget *announcementsPage_ = nullptr;
    QStackedWidget *logPage_ = nullptr;
    QPushButton *backToChat_;
    RoomLineList *announcements_ = nullptr;
    RoomLineList *log_ = nullptr;
    QLabel *announcementsEmpty_ = nullptr;
    QLabel *logEmpty_ = nullptr;
    PeopleCard *people_;
    PrivateBubbles *bubbles_;
    bool compact_ = false;
    // The people card draws presence, seats and the room, never the chat: a new message
    // leaves it as it is.
    bool peopleStale_ = true;
};

} // namespace tilmo
