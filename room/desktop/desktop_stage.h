#pragma once

#include "room/desktop/desktop_room_rules.h"
#include "room/standard/seat_grid.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <memory>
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

// The desktop layout's row of seats under the top bar, painted as one widget. Each occupied
// seat keeps its speaking clocks across redraws; a clock's tick repaints only that seat's
// effect, and the ripple comes from the pictures every stage shares, one per phase step and
// colour.
class DesktopSeatStage : public QWidget
{
    Q_OBJECT
public:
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

Q_SIGNALS:
    void seatTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Clocks
    {
        std::unique_ptr<VeloraSpeakingAuraState> ripple;
        std::unique_ptr<TilmoVipMicAuraState> rings;
        int shownFrame = -1;
        double shownOpacity = -1;
    };
    void syncClocks();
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
};

} // namespace tilmo
