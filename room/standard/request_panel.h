#pragma once

#include "room/state/room_event_records.h"

#include <QList>
#include <QRectF>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace tilmo {

class RoomIconButton;
class RoomViewState;
class VoiceRoomState;

// The pending seat requests as painted rows, each with accept and reject.
class RequestList : public QWidget
{
    Q_OBJECT
public:
    explicit RequestList(VoiceRoomState *state, QWidget *parent = nullptr);
    void setRequests(const QList<MicRequest> &requests, bool deciding);
    int rowCount() const { return int(requests_.size()); }
    const MicRequest &request(int row) const { return requests_[row]; }
    bool buttonsEnabled() const { return !deciding_; }
    QRectF acceptRect(int row) const;
    QRectF rejectRect(int row) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF rowRect(int row) const;
    QRectF place(const QRectF &logical) const;
    // -1: none; row * 2 + (0 accept, 1 reject)
    int buttonAt(QPointF pos) const;

    VoiceRoomState *state_;
    QList<MicRequest> requests_;
    bool deciding_ = false;
    int pressed_ = -1;
};

// The card of pending seat requests: its title with the count, a close button, and the rows
// (at most 160 high, scrolling beyond).
class RequestPanel : public QWidget
{
    Q_OBJECT
public:
    RequestPanel(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    // Reads the requests and the decision flag again.
    void refresh();
    QString titleText() const;
    bool emptyLineShown() const;
    RequestList *list() const { return list_; }
    RoomIconButton *closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onClose();

    VoiceRoomState *state_;
    RoomViewState *view_;
    QLabel *title_;
    RoomIconButton *close_;
    QLabel *empty_;
    QScrollArea *scroll_;
    RequestList *list_;
    bool wasEmpty_ = true;
};

// The raised hands in their queue order, as chips that open the member sheet, with the link
// that lowers them all for non-visitors. Takes no space while no hand is raised.
class RaisedHandsBanner : public QWidget
{
    Q_OBJECT
public:
    explicit RaisedHandsBanner(VoiceRoomState *state, QWidget *parent = nullptr);
    void refresh();

    QString titleText() const;
    bool clearLinkShown() const;
    QStringList chipTexts() const;
    QRectF chipRect(int index) const;
    QRectF clearLinkRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Chip
    {
        QString text;
        QColor color;
        QString id;
        QString nickname;
    };
    // Logical (left-to-right) chip boxes for a width; the mirror comes when painting.
    QList<QRectF> layoutChips(int width) const;
    QRectF place(const QRectF &logical) const;

    VoiceRoomState *state_;
    QList<Chip> chips_;
    bool showClear_ = false;
};

} // namespace tilmo
