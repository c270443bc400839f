#pragma once

#include "room/state/room_event_records.h"
#include "room/state/room_roles.h"
#include "shell/look_helpers.h"
#include "vip/vip_online_card.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;

namespace tilmo {

namespace ui {
class AnimationController;
}

class RaisedHandsBanner;
class VoiceRoomState;

// One present user as the people card shows it.
struct PeopleRow
{
    PresenceUser user;
    QString id;
    QString nickname;
    RoomRole role = RoomRole::Other;
    QString roleCode; // as the server wrote it, "visitor" when missing
    int avatar = 1;
    QString status;
    UserStatusSpec statusSpec;
    std::optional<int> handOrder;
    bool seated = false;
    bool micMuted = false;
    bool soundMuted = false;
    QString tier;
    QColor rankColor;
    QString rankTitle;
    bool divider = false; // a plain row right after a VIP row
    bool mine = false;

    bool vip() const { return tier != QLatin1String("none"); }
    QString subtitle() const;
    bool operator==(const PeopleRow &other) const;
};

QList<PeopleRow> peopleRows(const VoiceRoomState &state);

// The texts of a plain people row in either layout: the layouts differ in sizes only.
struct PeopleRowStyle
{
    qreal nameSize;
    qreal subtitleSize; // the rank and status line under the name
    qreal handSize;
    int handWeight;

    QFont nameFont() const;
    QFont subtitleFont() const;
    QFont handFont() const;
};
inline constexpr PeopleRowStyle kPeopleCardRow{15, 11, 10, 900};
// The raised hand's badge with the user's place in the queue.
QString handBadgeText(int order);
// What a VIP row's card shows; the caller adds the tap and profile actions.
TilmoVipOnlineCardFields vipCardFields(const PeopleRow &row);

class PeopleModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // Resets only when something shown changed.
    void setRows(const QList<PeopleRow> &rows);
    const PeopleRow &row(int index) const { return rows_[index]; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // A row's picture as last painted; dropped when the rows change.
    QPixmap picture(int row) const { return pictures_.value(row); }
    void keepPicture(int row, const QPixmap &picture) const { pictures_.insert(row, picture); }
    void dropPictures() { pictures_.clear(); }

private:
    QList<PeopleRow> rows_;
    mutable QHash<int, QPixmap> pictures_;
};

// Paints plain rows and the VIP rows' cards; answers tooltips for the status and microphone
// icons and the cards' profile buttons.
class PeopleDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    PeopleDelegate(TilmoVipCardSet *cards, QObject *parent = nullptr)
        : QStyledItemDelegate(parent)
        , cards_(cards)
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    struct Parts
    {
        QRectF avatar;
        QRectF name;
        QRectF statusIcon; // empty while online
        QRectF handBadge;  // empty without a raised hand
        QRectF headset;    // empty unless the speaker is muted
        QRectF mic;        // empty off a seat
        QRectF subtitle;
    };
    // Where a plain row's parts go inside `rect` (mirrored for right-to-left).
    static Parts parts(const PeopleRow &row, const QRect &rect, bool rtl);
    // A name wider than its place glides back and forth in it, as the desktop's marquee does.
    static bool nameGlides(const PeopleRow &row, const Parts &parts);
    // How far each gliding name has moved (0: its start shows), by user id.
    struct Glide
    {
        qreal offset = 0;
        qreal direction = 1;
    };
    void setGlides(const QHash<QString, Glide> *glides) { glides_ = glides; }

private:
    // `withName` off: the row without its name, which a glide draws over it on each paint.
    void paintRow(QPainter *p, const PeopleRow &row, const QRect &rect, bool rtl,
                  bool withName) const;
    void paintGlidingName(QPainter *p, const PeopleRow &row, const Parts &parts) const;

    TilmoVipCardSet *cards_;
    const QHash<QString, Glide> *glides_ = nullptr;
};

// The card of present users: the title with the count, the raised-hands banner and the
// rows, a VIP online card for each VIP. A tap opens the member sheet (my own VIP card: my
// profile; a card's profile button and avatar: that user's profile); a long press opens the
// context menu in wide windows and the member sheet below 650. Only cards in view animate.
class PeopleCard : public QWidget
{
    Q_OBJECT
public:
    explicit PeopleCard(VoiceRoomState *state, QWidget *parent = nullptr);
    void refresh();

    QString titleText() const;
    PeopleModel *model() const { return model_; }
    QListView *view() const { return view_; }
    RaisedHandsBanner *banner() const { return banner_; }
    TilmoVipCardSet *cards() const { return cards_; }
    // What a tap and a long press on a row do (tests drive them directly too); a tap on a
    // card's body runs its tap action.
    void tapRow(int row);
    // Whether a long name in view glides now, and how far one has.
    bool gliding() const;
    qreal glideOffset(const QString &id) const { return glides_.value(id).offset; }
    // A tap at a point of the list's viewport.
    void tapAt(QPoint pos);
    void longPressRow(int row, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TilmoVipOnlineCardFields cardFields(const PeopleRow &row) const;
    // The card of a VIP row, made when first needed.
    TilmoVipOnlineCard *cardOf(const PeopleRow &row);
    void syncCards();
    void updateShownCards();
    // One step of every glide in view (the card's clock runs this).
    void glideStep();

    VoiceRoomState *state_;
    QLabel *title_;
    RaisedHandsBanner *banner_;
    QListView *view_;
    PeopleModel *model_;
    TilmoVipCardSet *cards_;
    PeopleDelegate *delegate_;
    QHash<QString, PeopleDelegate::Glide> glides_;
    ui::AnimationController *glideClock_;
    QTimer longPressTimer_;
    int pressedRow_ = -1;
    QPoint pressPos_;
    QPoint pressGlobal_;
    bool longPressed_ = false;
};

// The compact layout's people sheet: the card, redrawn every second while it is open.
void openPeopleSheet(VoiceRoomState *state, QWidget *context);

} // namespace tilmo
