/*
 * Keeps three passing displays in step with the room state: the flying reactions, the reaction
 * tray and the entrance card. A change in the state, its effects or the view runs refresh(), which
 * feeds the reactions layer, builds the tray on first use, then calls place() and
 * refreshEntrance(). Geometry changes come in through the event filter and run place() alone. The
 * overlay has to exist before either path runs, since both use it.
 */
#include "room/standard/room_moments.h"

#include "platform/base/async.h"
#include "platform/base/json_text.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/standard/reaction_tray.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "vip/floating_reactions.h"
#include "vip/owner_entrance.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo {

namespace moments {
constexpr int kTrayAboveBottom = 6;
} // namespace moments

RoomMoments::RoomMoments(VoiceRoomState *state, RoomViewState *view, QWidget *area,
                         QWidget *entranceSlot, bool profileTaps, QWidget *layerHost)
    : QObject(area)
    , state_(state)
    , view_(view)
    , area_(area)
    , slot_(entranceSlot)
    , host_(layerHost ? layerHost : area)
    , profileTaps_(profileTaps)
{
    overlay_ = new TilmoFloatingReactionsOverlay(host_);
    auto *slotLayout = new QVBoxLayout(slot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slot_->hide();
    // place() uses overlay_, so the filters go on after it is built; when the host is the area
    // itself, one filter does for both.
    area_->installEventFilter(this);
    if (host_ != area_)
        host_->installEventFilter(this);
    (new ViewRefresh(area_, [this] { refresh(); }))->on(*state_).on(state_->effects()).on(*view_);
    refresh();
}

bool RoomMoments::eventFilter(QObject *watched, QEvent *event)
{
    // A new child lands on top of its siblings, so ChildAdded runs place() too, which raises the
    // layer again.
    const QEvent::Type t = event->type();
    if ((watched == area_ || watched == host_) &&
        (t == QEvent::Resize || t == QEvent::Move || t == QEvent::Show || t == QEvent::ChildAdded))
        place();
    return QObject::eventFilter(watched, event);
}

void RoomMoments::place()
{
    // The reactions rise from the area's bottom-right corner and may pass its top: the layer
    // reaches up from the area's bottom as far as a flight goes, inside its host. How far that
    // is comes from a colour emoji's measure, which loads the emoji font: not measured before
    // a reaction flies (the layer shows nothing until then).
    QRect layer(area_->mapTo(host_, QPoint(0, 0)), area_->size());
    reaching_ = reaching_ || !overlay_->isHidden();
    // With the area's top at 100 and its bottom at 399, a reach of 350 puts the layer's top at 49;
    // a reach of 450 would give -51 and is held at 0, the host's top edge.
    if (reaching_)
        layer.setTop(std::max(
            0, std::min(layer.top(), layer.bottom() - TilmoFloatingReactionsOverlay::reach())));
    overlay_->setGeometry(layer);
    placeTray();
    overlay_->raise();
}

void RoomMoments::placeTray()
{
    const bool shown = tray_ && view_->showReactionTray();
    if (traySlot_) {
        traySlot_->setVisible(shown);
        return;
    }
    if (tray_ && shown) {
        tray_->adjustSize();
        tray_->move((area_->width() - tray_->width()) / 2,
                    area_->height() - tray_->height() - moments::kTrayAboveBottom);
        tray_->raise();
    }
    const int reserve = shown ? tray_->height() + moments::kTrayAboveBottom : 0;
    // Told on a change alone: a 48 px tray reserves 54, and a resize that follows finds 54 already
    // recorded and stops there.
    if (trayReserve_ && reserve != reserved_) {
        reserved_ = reserve;
        trayReserve_(reserve);
    }
}

void RoomMoments::setTraySlot(QWidget *slot)
{
    traySlot_ = slot;
    auto *row = new QHBoxLayout(slot);
    row->setContentsMargins(0, 0, 0, 0);
    // Index 1, between two equal stretches, is the tray's place; refresh() inserts it there as
    // well.
    row->addStretch(1);
    row->addStretch(1);
    if (tray_) {
        tray_->setParent(slot);
        row->insertWidget(1, tray_);
        // Reparenting hides a widget in Qt, so the visibility is set again.
        tray_->setVisible(view_->showReactionTray());
    }
    placeTray();
}

void RoomMoments::setTrayReserve(std::function<void(int)> reserve)
{
    trayReserve_ = std::move(reserve);
    // A new callback starts from nothing reserved, so an open tray reports its height at once and
    // a closed one stays silent.
    reserved_ = 0;
    placeTray();
}

void RoomMoments::refresh()
{
    QList<QJsonObject> records;
    for (const FloatingReactionRecord &r : state_->effects().floatingReactions())
        records << r.json();
    // Comes before place(), which reads from the overlay's visibility whether a reaction has
    // flown.
    overlay_->setReactions(records);
    if (view_->showReactionTray() && !tray_) {
        tray_ = new ReactionTray(state_, traySlot_ ? traySlot_ : area_);
        if (traySlot_)
            static_cast<QHBoxLayout *>(traySlot_->layout())->insertWidget(1, tray_);
    }
    if (tray_)
        tray_->setVisible(view_->showReactionTray());
    place();
    refreshEntrance();
}

OwnerEntrance *RoomMoments::entrance() const
{
    return entrance_.data();
}

void RoomMoments::refreshEntrance()
{
    const QList<EntryAnnouncement> &queue = state_->effects().entryQueue();
    const bool show = !queue.isEmpty() && !state_->leaving();
    if (!show) {
        delete entrance_;
        slot_->hide();
        return;
    }
    const EntryAnnouncement &head = queue.first();
    // The same head still playing is left alone, so a refresh does not restart it.
    if (entrance_ && !entranceDone_ && entrance_->id() == head.id())
        return;
    delete entrance_;
    entranceDone_ = false;
    QPointer<VoiceRoomState> state = state_;
    QPointer<RoomMoments> self = this;
    std::function<void(const QJsonValue &)> profile;
    if (profileTaps_)
        profile = [state](const QJsonValue &accountId) {
            if (state)
                detach(roomentry::openVipProfile(*state, jsonText(accountId)));
        };
    entrance_ = new OwnerEntrance(
        head.json(),
        [state, self] {
            // Set before finishEntrance(), so a refresh that follows replaces this card even when
            // the next head has the same id.
            if (self)
                self->entranceDone_ = true;
            if (state)
                state->finishEntrance();
        },
        state_->entrancePlayer(), std::move(profile), slot_);
    slot_->layout()->addWidget(entrance_);
    slot_->show();
}

} // namespace tilmo
