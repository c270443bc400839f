#pragma once

#include "room/standard/people_list.h"
#include "room/state/room_event_records.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tilmo {

class MusicPill;
class RaisedHandsBanner;
class RoomViewState;
class TilmoVipCardSet;
class VoiceRoomState;

namespace ui {
class AnimationController;
class LongPress;
} // namespace ui

namespace usersidebar {
inline constexpr int kPlainHeight = 56;
inline constexpr PeopleRowStyle kRowStyle{14, 11, 10, 800};
inline constexpr int kRowGap = 5;
inline constexpr qreal kRowRadius = 14;
inline constexpr qreal kRowPad = 10;
inline constexpr qreal kAvatarRadius = 18;
inline constexpr qreal kAvatarRing = 1.5;
inline constexpr qreal kStatusDot = 10;
inline constexpr qreal kMicCircle = 28;
inline constexpr qreal kMicIcon = 16;
inline constexpr qreal kInlineIcon = 14;
inline constexpr qreal kInlineGap = 4;
inline constexpr qreal kHandPad = 6;
inline constexpr qreal kHandHeight = 16;
inline constexpr quint32 kMineFill = 0x557B2CBF;
inline constexpr quint32 kRowFill = 0x331D1042;
inline constexpr quint32 kOwnerEdge = 0x99FFD700;
inline constexpr quint32 kRowEdge = 0x44B84DFF;
inline constexpr quint32 kMicLive = 0xFFFFD700;
inline constexpr const char *kHeadsetTip = "السماعات مكتومة";
inline constexpr const char *kListenerTip = "مستمع";
inline constexpr const char *kMicTip = "على المايك";
inline constexpr const char *kMicMutedTip = "المايك مكتوم";
inline constexpr const char *kTitle = "المتواجدون (%1)";
inline constexpr const char *kLoading = "جارٍ التحديث...";
inline constexpr const char *kSearchHint = "ابحث عن متواجد...";
inline constexpr const char *kInvite = "دعوة";
inline constexpr const char *kRefresh = "تحديث";
inline constexpr const char *kInviteCopied = "تم نسخ رسالة الدعوة للغرفة";
inline constexpr std::chrono::milliseconds kInviteSnack{2000};
inline constexpr const char *kCrownAsset = "assets/identity/v3_crown.png";
inline constexpr QSize kCrownSize{44, 30};
} // namespace usersidebar

// What a tap, a right click or a long press on a user does. The room's entry points by
// default.
struct UserListActions
{
    std::function<void(const QString &sessionId, const QString &nickname)> menu;
    std::function<void(QPoint globalPos, const PresenceUser &user)> contextMenu;
    std::function<void(std::optional<QString> accountId)> openProfile;
};
UserListActions roomUserListActions(VoiceRoomState &state);

// The users that match a search query (trimmed, lower case), in the server's order.
QList<PeopleRow> filterPeopleRows(const QList<PeopleRow> &rows, const QString &query);

// The sidebar's list: plain rows and VIP cards painted by one widget, with hit testing, so a
// room of hundreds costs one widget. Only the cards in view animate.
class DesktopUsersList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit DesktopUsersList(QWidget *parent = nullptr);
    ~DesktopUsersList() override;

    void setActions(UserListActions actions) { actions_ = std::move(actions); }
    // My own session id, which makes my row look and act as mine.
    void setRows(const QList<PeopleRow> &rows);
    const QList<PeopleRow> &rows() const { return rows_; }
    TilmoVipCardSet &cards() const { return *cards_; }
    int contentHeight() const { return contentHeight_; }

    // A row's box in the viewport's coordinates, and the row under a viewport point (-1: none).
    QRect rowRect(int row) const;
    int rowAt(QPoint pos) const;
    void scrollToRow(int row);

    // What a tap, right click or long press at a viewport point does.
    void tapAt(QPoint pos);
    void contextAt(QPoint pos, QPoint globalPos);
    QString toolTipAt(QPoint pos) const;

    // The microphone circle at a plain row's end.
    struct MicLook
    {
        QString icon;
        QColor color;
        QColor ring;
        QString tip;
    };
    static MicLook micLook(const PeopleRow &row);
    // The role title of the second line: the role's title, else the role code itself.
    static QString roleTitle(const PeopleRow &row);
    static QColor roleColor(const PeopleRow &row);
    static bool hasPremiumBadge(const PeopleRow &row);

    struct PlainParts
    {
        QRectF body;
        QRectF avatar;
        QRectF dot;
        QRectF name;
        QRectF premium; // empty unless owner or master
        QRectF status;  // empty while online
        QRectF hand;    // empty without a raised hand
        QRectF title;
        QRectF mic;
    };
    static PlainParts plainParts(const PeopleRow &row, const QRectF &rect, bool rtl);
    // A name wider than its box glides back and forth in it, as the desktop's marquee does.
    static bool nameGlides(const PeopleRow &row, const PlainParts &parts);
    // How far the name of a row has glided (0: its start shows).
    qreal glideOffset(const QString &id) const { return glide_.value(id).offset; }
    bool gliding() const;
    // One step of every glide in view (the list's clock runs this).
    void glideStep();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void relayout();
    void updateShownCards();
    void paintPlain(QPainter &p, int row, const QRect &rect) const;
    void paintName(QPainter &p, const PeopleRow &row, const PlainParts &parts) const;
    QPixmap plainPicture(int row, const QRect &rect, qreal dpr) const;
    QRectF outerRect(int row) const;

    QList<PeopleRow> rows_;
    QList<int> tops_; // each row's top in the content
    int contentHeight_ = 0;
    TilmoVipCardSet *cards_;
    ui::LongPress *longPress_;
    UserListActions actions_;
    int pressedRow_ = -1;
    QPoint pressPos_;
    mutable QHash<int, QPixmap> pictures_;
    struct Glide
    {
        qreal offset = 0;
        qreal direction = 1;
    };
    QHash<QString, Glide> glide_;
    ui::AnimationController *glideClock_;
};

// The desktop layout's list of present users, 262 wide at the screen's left edge: title with
// the count, search, raised hands, a plain row or a VIP online card per user, invite and
// refresh. Its filter lives in the view state.
class DesktopUsersSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 262;

    DesktopUsersSidebar(VoiceRoomState &state, RoomViewState &view, QWidget *parent = nullptr);
    ~DesktopUsersSidebar() override;

    void refresh();
    void setActions(UserListActions actions);

    QString titleText() const;
    QString inviteText() const;
    QLineEdit *searchField() const { return search_; }
    DesktopUsersList *list() const { return list_; }
    RaisedHandsBanner *banner() const { return banner_; }
    MusicPill *inviteButton() const { return invite_; }
    MusicPill *refreshButton() const { return refresh_; }
    // The crown over the top edge; empty when its picture is missing.
    QRect crownRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void invite();

    VoiceRoomState &state_;
    RoomViewState &view_;
    QLabel *title_;
    QLineEdit *search_;
    RaisedHandsBanner *banner_;
    DesktopUsersList *list_;
    MusicPill *invite_;
    MusicPill *refresh_;
    QPixmap frame_;
    QString frameKey_;
};

} // namespace tilmo
