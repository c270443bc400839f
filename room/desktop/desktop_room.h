#pragma once

#include <QJsonValue>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollBar;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tilmo {

class ContestBanner;
class DesktopDock;
class DesktopMessageList;
class DesktopPrivatePanel;
class DesktopSeatStage;
class DesktopTabBar;
class DesktopTopBar;
class DesktopUsersSidebar;
class MusicCard;
class ReplyComposerBar;
class RequestPanel;
class RoomMoments;
class RoomViewState;
class VoiceRoomState;

// The desktop's chat panel: the room theme's background in a rounded purple frame, the
// banners, the request panel, the entrance, the contest, the pause strip and the tab body.
class DesktopChatPanel : public QWidget
{
    Q_OBJECT
public:
    DesktopChatPanel(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void refresh();

    QLabel *errorBanner() const { return error_; }
    QLabel *noticeBanner() const { return notice_; }
    RequestPanel *requestPanel() const { return requests_; }
    QWidget *entranceSlot() const { return entranceSlot_; }
    ContestBanner *contestBanner() const { return contest_; }
    QWidget *pauseBanner() const { return pause_; }
    QStackedWidget *tabBody() const { return body_; }
    DesktopMessageList *messages() const { return messages_; }
    DesktopPrivatePanel *privatePanel() const { return private_; }
    // The cards of the announcements or the log tab; their empty texts.
    QWidget *announcementCards() const { return announcements_; }
    QWidget *logCards() const { return log_; }
    // Which chat background the room record gives: "image", a theme key, or "lounge".
    QString backgroundKind() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillCards(QWidget *host, const QStringList &bodies, bool announcements);
    void showCards(QScrollArea *page, QWidget *host, QStringList &shown, const QStringList &bodies,
                   bool announcements);

    VoiceRoomState *state_;
    RoomViewState *view_;
    QLabel *error_;
    QLabel *notice_;
    RequestPanel *requests_;
    QWidget *entranceSlot_;
    ContestBanner *contest_;
    QWidget *pause_;
    QStackedWidget *body_;
    DesktopMessageList *messages_;
    DesktopPrivatePanel *private_;
    QScrollArea *announcementsScroll_;
    QScrollArea *logScroll_;
    QWidget *announcements_;
    QWidget *log_;
    QStringList shownAnnouncements_;
    QStringList shownLog_;
    QWidget *rim_ = nullptr;
    QPixmap cache_;
    QString cacheKey_;
};

// The desktop layout of the room, for windows 900 wide and more: the users sidebar at the
// left, then the main column of the top bar, the seat stage, the tab bar, the chat area (the
// music card and the chat panel), the reaction tray and the dock, over the room theme's glow
// and the background picture, with the floating reactions over everything. It draws the same
// room state and view state as the standard layout.
class TilmoVeloraDesktopRoom : public QWidget
{
    Q_OBJECT
public:
    TilmoVeloraDesktopRoom(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    ~TilmoVeloraDesktopRoom() override;

    void refresh();

    DesktopUsersSidebar *sidebar() const { return sidebar_; }
    QWidget *mainColumn() const { return main_; }
    DesktopTopBar *topBar() const { return top_; }
    DesktopSeatStage *stage() const { return stage_; }
    DesktopTabBar *tabBar() const { return tabs_; }
    QWidget *chatArea() const { return chatArea_; }
    MusicCard *musicCard() const { return music_; }
    DesktopChatPanel *chatPanel() const { return chat_; }
    DesktopDock *dock() const { return dock_; }
    ReplyComposerBar *replyBar() const { return reply_; }
    // The reaction tray's row above the dock.
    QWidget *trayRow() const { return traySlot_; }
    RoomMoments *moments() const { return moments_; }
    // The background picture in use: the room's own (https) or the built-in starry one.
    bool usesRoomPicture() const;

    // The message list on screen: the public chat's, or the private tab's conversation.
    DesktopMessageList *shownMessageList() const;
    std::optional<double> chatDistanceFromEnd() const;
    void scrollChatToEnd();
    QScrollBar *chatScrollBar() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    DesktopUsersSidebar *sidebar_;
    QWidget *main_;
    DesktopTopBar *top_;
    DesktopSeatStage *stage_;
    DesktopTabBar *tabs_;
    QWidget *chatArea_;
    MusicCard *music_;
    DesktopChatPanel *chat_;
    QWidget *traySlot_;
    ReplyComposerBar *reply_;
    DesktopDock *dock_;
    RoomMoments *moments_;
    QPixmap cache_;
    QString cacheKey_;
};

} // namespace tilmo
