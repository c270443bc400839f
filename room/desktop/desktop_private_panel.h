#pragma once

#include "room/state/room_event_records.h"

#include <QList>
#include <QRectF>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tilmo {

class DesktopMessageList;
class ElidedLabel;
class RoomViewState;
class VoiceRoomState;

// The private panel's list of people: one painted row per person, the chosen partner lit, an
// unread count on the others; a click opens the conversation with that person.
class PrivatePeopleList : public QWidget
{
    Q_OBJECT
public:
    explicit PrivatePeopleList(VoiceRoomState *state, QWidget *parent = nullptr);
    void setPeople(const QList<PresenceUser> &people);
    const QList<PresenceUser> &people() const { return people_; }
    QRectF rowRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    VoiceRoomState *state_;
    QList<PresenceUser> people_;
};

// The body of the private tab: the header with the conversation's title and the way back to
// the public chat, the people at the right and the conversation beside them.
class DesktopPrivatePanel : public QWidget
{
    Q_OBJECT
public:
    DesktopPrivatePanel(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void refresh();

    QString titleText() const;
    bool visitorPillShown() const;
    QPushButton *backButton() const { return back_; }
    PrivatePeopleList *people() const { return people_; }
    QLabel *emptyPeople() const { return emptyPeople_; }
    // The conversation's centred text; empty while the messages show.
    QString conversationText() const;
    DesktopMessageList *messages() const { return messages_; }
    // Where the header's lock is drawn, at its start (right) end.
    static QRectF lockRect(int headerWidth, int headerHeight);
    QWidget *header() const { return header_; }

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    QWidget *header_;
    ElidedLabel *title_;
    QLabel *visitorPill_;
    QPushButton *back_;
    QStackedWidget *peopleStack_;
    PrivatePeopleList *people_;
    QLabel *emptyPeople_;
    QStackedWidget *conversation_;
    QLabel *conversationText_;
    DesktopMessageList *messages_;
};

} // namespace tilmo
