#pragma once

#include "platform/ui/animation_controller.h"
#include "vip/reaction_rules.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The layer that draws the live reactions over the room, from pre-rendered pictures.
namespace tilmo {

// The content (bubble and name tag) at scale 1, in logical pixels.
QSizeF floatingReactionContentSize(const FloatingReactionLook &look);
// The step of scale a reaction is drawn at, and its picture there: the content at that scale,
// its centre in the picture's centre, with the glow's room.
int floatingReactionStep(qreal scale);
QPixmap floatingReactionSprite(const FloatingReactionLook &look, int step, qreal devicePixelRatio);
QPixmap floatingReactionSprite(const FloatingReactionLook &look, qreal scale,
                               qreal devicePixelRatio);

// The layer of rising reactions over the room. It draws one reaction per record, keyed by the
// record's "id": a new id starts its own 2600 ms flight, a known one keeps flying while its
// neighbours come and go, and a record that leaves the list leaves the screen at once. It lets
// every pointer event through and draws nothing while the list is empty. Reactions start at
// the layer's bottom-right corner and rise up to 278 px: a host lays the layer over the area
// they rise from, high enough for the flight.
class TilmoFloatingReactionsOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit TilmoFloatingReactionsOverlay(QWidget *parent = nullptr);
    ~TilmoFloatingReactionsOverlay() override;

    void setReactions(const QList<QJsonObject> &reactions);

    int flightCount() const { return int(flights_.size()); }
    // A reaction's flight value and where its content's centre stands now; nothing when the
    // id is not on screen.
    std::optional<double> progressOf(const QJsonValue &id) const;
    std::optional<QPointF> centreOf(const QJsonValue &id) const;
    // How far above the bottom edge a flight reaches, with its picture.
    static int reach();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What a frame of a flight puts on screen: its picture, at which device pixel and opacity.
    struct Shown
    {
        QPoint at;
        int step = 0;
        qreal dpr = 0;
        int alpha = -1;
        bool operator==(const Shown &) const = default;
    };
    struct Flight
    {
        QJsonValue id;
        FloatingReactionLook look;
        quint32 seed = 0;
        QSizeF content;
        std::unique_ptr<ui::AnimationController> clock;
        QRect painted;  // where its last frame went
        Shown shown;    // and what it showed there
        QPixmap sprite; // its picture at its current step
        QRect inked;    // the device pixels of it that are not transparent
        int spriteStep = 0;
        qreal spriteDpr = 0;
    };
    QPointF restingCentre(const Flight &flight) const;
    // The flight's picture for its frame now, and where it goes (whole device pixels).
    const QPixmap &spriteOf(Flight &flight, const FloatingReactionFrame &frame) const;
    QPointF placeOf(const Flight &flight, const FloatingReactionFrame &frame) const;
    QRect frameRect(Flight &flight, Shown *shown = nullptr) const;
    void onTick(Flight *flight);

    std::vector<std::unique_ptr<Flight>> flights_;
};

} // namespace tilmo
