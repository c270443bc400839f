#pragma once

#include "platform/ui/animation_controller.h"
#include "room/desktop/desktop_room_rules.h"
#include "room/standard/seat_grid.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace tilmo {

class TilmoVipMicAuraState;
class VeloraSpeakingAuraState;
class VoiceRoomState;

// What a desktop stage seat shows: the seat tile's look with the desktop's speaking rule (an
// occupant shown muted never rings) and the seat size.
struct StageSeatLook
{
    SeatTileLook tile;
    bool speaking = false;
    int size = 74;
};
StageSeatLook stageSeatLook(const VoiceRoomState &state, const SeatEntry &seat, int size);

// The plain seat circle (an empty seat, or an occupant without a VIP tier): its fill, its
// border and its glow (alpha 0: none). A change of it fades over 200 ms.
struct StageCircleLook
{
    QColor fill;
    QColor ring;
    qreal ringWidth = 0;
    QColor glow;
    qreal glowBlur = 0;
    qreal glowSpread = 0;
    bool operator==(const StageCircleLook &) const = default;
};
StageCircleLook stageCircleLook(const StageSeatLook &look, bool lightTheme);

// The desktop layout's row of seats under the top bar, painted as one widget. Each occupied
// seat keeps its speaking clocks across redraws; a clock's tick repaints only that seat's
// effect, and the ripple comes from the pictures every stage shares, one per phase step and
// colour.
class DesktopSeatStage : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCircleFade{200};

    explicit DesktopSeatStage(VoiceRoomState *state, QWidget *parent = nullptr);
    ~DesktopSeatStage() override;

    void refresh();
    const desktoproom::StageMetrics &metrics() const { return metrics_; }
    int seatCount() const { return int(looks_.size()); }
    const StageSeatLook &look(int index) const { return looks_[std::size_t(index)]; }
    // The seat's box (the picture square), in widget coordinates.
    QRectF boxRect(int index) const;
    // The whole seat: box, gap and label.
    QRectF seatRect(int index) const;
    int seatAt(QPointF pos) const;
    QString loadingText() const;
    VeloraSpeakingAuraState *rippleOf(const QString &sessionId) const;
    TilmoVipMicAuraState *ringsOf(const QString &sessionId) const;
    // The plain circle of a seat as painted now (part way while it fades); none for a VIP seat.
    std::optional<StageCircleLook> shownCircle(int index) const;

Q_SIGNALS:
    void seatTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The fade of one seat's plain circle from the look it showed to its new one.
    struct CircleFade
    {
        StageCircleLook from;
        StageCircleLook to;
        bool shown = false;
        std::unique_ptr<ui::AnimationController> clock;
    };
    struct Clocks
    {
        std::unique_ptr<VeloraSpeakingAuraState> ripple;
        std::unique_ptr<TilmoVipMicAuraState> rings;
        int shownFrame = -1;
        double shownOpacity = -1;
        int askedRings = -1; // the ring step last asked to repaint
    };
    void syncClocks();
    void syncFades();
    StageCircleLook fadingCircle(const CircleFade &fade) const;
    QRect circleRect(int index) const;
    Clocks &clocksFor(const QString &sessionId, const StageSeatLook &look);
    QRect rippleRect(int index) const;
    QRect ringsRect(int index) const;
    void paintSeat(QPainter &p, int index, qreal dpr);
    bool lightTheme() const;

    VoiceRoomState *state_;
    desktoproom::StageMetrics metrics_;
    std::vector<StageSeatLook> looks_;
    QHash<QString, int> indexBySession_;
    QHash<QString, std::shared_ptr<Clocks>> clocks_;
    std::vector<std::unique_ptr<CircleFade>> fades_; // by seat index
};

} // namespace tilmo
