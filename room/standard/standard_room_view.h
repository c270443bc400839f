#pragma once

#include <QJsonValue>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace tilmo {

class ChatPanel;
class ContestBanner;
class RoomMoments;
class MusicStrip;
class ReplyComposerBar;
class RequestPanel;
class RoomHeader;
class RoomUnderlay;
class SeatGrid;
class RoomViewState;
class StandardDock;
class VoiceRoomState;

// The room's background under the standard layout: the room picture (or the built-in
// lounge) with the theme's gradient over it, kept as one picture per size and look.
class RoomBody : public QWidget
{
    Q_OBJECT
public:
    explicit RoomBody(QWidget *parent = nullptr);
    void setLook(const QJsonValue &backgroundUrl, const QJsonValue &theme);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QJsonValue backgroundUrl_;
    QJsonValue theme_;
    QImage cache_;
    QString cacheKey_;
};

// The standard room layout, compact below 650: the header, the seat stage, the music strip,
// the chat panel and the dock, drawn from the room state. Built once; each part refreshes
// itself from the topics it draws (this view the stage and the music strip), and only a
// change of size or of what is shown lays them out again.
class StandardRoomView : public QWidget
{
    Q_OBJECT
public:
    StandardRoomView(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);

    void refresh();
    // The bottom inset of the view (the on-screen keyboard).
    void setBottomInset(int inset);
    bool compact() const { return compact_; }
    bool keyboardUp() const;

    // The room tools sheet (the compact header's grid button).
    void openMoreTools();

    RoomHeader *header() const { return header_; }
    QScrollArea *stage() const { return stage_; }
    QLabel *errorLine() const { return error_; }
    QLabel *noticeLine() const { return notice_; }
    // Made when first asked for or shown.
    RequestPanel *requestPanel();
    SeatGrid *seatGrid() const { return grid_; }
    MusicStrip *musicStrip();
    ChatPanel *chatPanel() const { return chat_; }
    StandardDock *dock() const { return dock_; }
    ReplyComposerBar *replyBar() const { return reply_; }
    RoomUnderlay *underlay() const { return underlay_; }
    RoomBody *body() const { return body_; }
    ContestBanner *contestBanner() const { return contest_; }
    RoomMoments *moments() const { return moments_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyWidth();
    void updateStageHeight();
    void placeLines();

    VoiceRoomState *state_;
    RoomViewState *view_;
    RoomHeader *header_;
    RoomBody *body_;
    RoomUnderlay *underlay_;
    QWidget *column_;
    QScrollArea *stage_;
    QWidget *stageContent_;
    QLabel *error_;
    QLabel *notice_;
    RequestPanel *requestPanel_ = nullptr;
    SeatGrid *grid_;
    ContestBanner *contest_;
    MusicStrip *music_ = nullptr;
    ChatPanel *chat_;
    ReplyComposerBar *reply_;
    StandardDock *dock_;
    RoomMoments *moments_;
    bool compact_ = false;
    bool widthApplied_ = false;
    int bottomInset_ = 0;
};

} // namespace tilmo
