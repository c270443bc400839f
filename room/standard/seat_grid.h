#pragma once

#include "room/standard/standard_layout_rules.h"
#include "room/state/room_event_records.h"
#include "room/state/room_roles.h"

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace tilmo {

class RoomUnderlay;
class TilmoVipMicAuraState;
class VeloraSpeakingAuraState;
class VoiceRoomState;

// What one seat cell shows, worked out from the seat, its occupant's presence entry, my
// session and the room's speakers.
struct SeatTileLook
{
    bool occupied = false;
    bool locked = false;
    bool shownMuted = false;
    bool mine = false;
    QString sessionId;
    QJsonValue seatNo;
    RoomRole role = RoomRole::Visitor; // one with a colour of its own
    QColor roleColor;
    int avatar = 1;
    QString tier = QStringLiteral("none");
    QString customAvatarUrl;
    bool crown = false;
    QString name;
    QColor auraColor;         // the ripple behind an occupied seat
    bool speaking = false;    // the ripple: among the active speakers
    bool vipSpeaking = false; // the tier rings: speaking and not shown muted
    std::optional<PresenceUser> occupant;

    bool vipForm() const { return occupied && tier != QLatin1String("none"); }
};

SeatTileLook seatTileLook(const VoiceRoomState &state, const SeatEntry &seat);
// The contrast of two opaque colours, 1 to 21.
double contrastRatio(const QColor &text, const QColor &surface);
// `text`, darkened as little as needed to reach `ratio` on `surface`.
QColor readableOn(const QColor &text, const QColor &surface, double ratio);
// The number under a free seat.
QColor freeSeatLabelColor(bool light);
// The name's colour on an occupied seat's plate.
QColor plateTextColor(const SeatTileLook &look, bool light);

// What a tap on a seat cell does.
struct SeatTap
{
    enum class Kind { None, MemberMenu, SeatRequest };
    Kind kind = Kind::None;
    QString sessionId;
    QString nickname;
    QJsonValue seatNo;
};
SeatTap seatTapAction(const VoiceRoomState &state, const SeatEntry &seat);
// The body of a request for one seat: the seat number as the server sent it, under both keys.
QJsonObject seatRequestBody(const QJsonValue &seatNo);
// Carries out a tap on `seat` in either layout: its occupant's menu, or a request for it.
void runSeatTap(VoiceRoomState &state, const SeatEntry &seat);

// The seats as one painted grid: a cell per seat, centred lines that wrap, right to left.
// The cells' speaking ripples, the tier rings and the glows that reach past a cell are
// painted on the room's underlay, under the tiles; the grid paints the tiles. Each occupied
// seat keeps its two speaking clocks, keyed by the occupant's session, across redraws; the
// effects move in phase steps, so a clock repaints its seat only when the step changes, and
// the ripple comes from the pictures every stage shares.
class SeatGrid : public QWidget
{
    Q_OBJECT
public:
    // Room above the first line for the crown, which stands 5 above the picture square.
    static constexpr int kTopReserve = 5;

    SeatGrid(VoiceRoomState *state, QWidget *parent = nullptr);
    ~SeatGrid() override;

    void setUnderlay(RoomUnderlay *underlay);
    // A layer over what stands above the grid (the header), where the first line's speaking
    // effects reach past the grid's top.
    void setOverhangLayer(RoomUnderlay *layer);
    // The window width W of the cell rule.
    void setWindowWidth(qreal width);
    // Reads the seats, speakers and microphone again; relayouts only when the grid's size
    // changes.
    void refresh();

    const standardroom::SeatGridMetrics &metrics() const { return metrics_; }
    int seatCount() const { return int(looks_.size()); }
    const SeatTileLook &look(int index) const { return looks_[std::size_t(index)]; }
    // A cell in widget coordinates (the first seat at the start side).
    QRectF cellRect(int index) const;
    int cellAt(QPointF pos) const;
    int lines() const;

    // The speaking clocks of an occupied seat (null for a free one).
    VeloraSpeakingAuraState *rippleOf(const QString &sessionId) const;
    TilmoVipMicAuraState *ringsOf(const QString &sessionId) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The tile of one seat, `cell` wide, with the top of its picture square at `cell.top()`.
    static void paintMobileVeloraMicSeat(QPainter &p, const SeatTileLook &look,
                                         const standardroom::SeatGridMetrics &m, const QRectF &cell,
                                         bool lightTheme, qreal dpr);

Q_SIGNALS:
    void seatTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Auras
    {
        std::unique_ptr<VeloraSpeakingAuraState> ripple;
        std::unique_ptr<TilmoVipMicAuraState> rings;
        // What the last repaint asked for: a clock tick within the same step repaints nothing.
        int askedRipple = -1;
        double askedOpacity = -1;
        int askedRings = -1;
    };
    // What a tile and its glows blit, made once per look and pixel ratio.
    struct TilePictures
    {
        qreal dpr = 0; // none made yet
        bool light = false;
        QPixmap picture;
        QPixmap glow; // under the picture; none for a VIP
        QPixmap crown;
        QPixmap badge;
        QPixmap plate;
        QPixmap plateGlow;
    };
    static TilePictures tilePictures(const SeatTileLook &look,
                                     const standardroom::SeatGridMetrics &m, bool light, qreal dpr);
    const TilePictures &tilePicturesOf(int index, bool light, qreal dpr) const;
    static void paintTile(QPainter &p, const SeatTileLook &look,
                          const standardroom::SeatGridMetrics &m, const QRectF &cell, bool light,
                          const TilePictures &pictures);
    void dropTilePictures() { tiles_.clear(); }
    QRegion dirtyIn(const RoomUnderlay *layer, const QRect &bounds) const;
    void paintUnderlay(QPainter &p, const QRegion &dirty);
    void paintEffects(QPainter &p, const QRegion &dirty, const std::vector<int> &cells, bool rings);
    void updateLayers(const QRect &rectInGrid);
    void syncAuras();
    Auras &aurasFor(const QString &sessionId, const SeatTileLook &look);
    int indexOfSession(const QString &sessionId) const;
    QRect rippleRect(int index) const;
    QRect ringsRect(int index) const;
    void tap(int index);
    void longPress();
    bool lightTheme() const;

    VoiceRoomState *state_;
    QPointer<RoomUnderlay> underlay_;
    QPointer<RoomUnderlay> overhang_;
    qreal windowWidth_ = 0;
    standardroom::SeatGridMetrics metrics_;
    std::vector<SeatTileLook> looks_;
    QHash<QString, int> indexBySession_;
    QHash<QString, std::shared_ptr<Auras>> auras_;
    mutable std::vector<TilePictures> tiles_; // by seat
    QTimer longPressTimer_;
    int pressedCell_ = -1;
    QPoint pressPos_;
    QPoint pressGlobal_;
    bool pressConsumed_ = false;
};

} // namespace tilmo
