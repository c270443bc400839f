#pragma once

#include "room/state/mic_policy.h"
#include "room/state/room_event_records.h"
#include "room/state/room_topic.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace tilmo {

struct SeatsData
{
    QList<SeatEntry> seats;
    QList<MicRequest> micRequests;
    MicMode micMode = MicMode::Request;
    QString micModeCode = QStringLiteral("request"); // as the server wrote it, for its label
    MicAccess micAccess = MicAccess::Request;
    bool canChangeMode = false;
    bool canManageRequests = false;
    bool ownPending = false;
    bool requestsLoadedOnce = false;
    bool actionBusy = false; // a seat request is in flight
    bool deciding = false;   // a seat-request decision is in flight
    bool myHandRaised = false;
    std::optional<QString> lastOwnRequestId;
};

// The seats, the pending seat requests, the room's seat policy and my own hand.
class SeatsTopic : public RoomTopicOf<SeatsData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    const QList<SeatEntry> &seats() const { return d().seats; }
    const QList<MicRequest> &micRequests() const { return d().micRequests; }
    MicMode micMode() const { return d().micMode; }
    QString micModeCode() const { return d().micModeCode; }
    MicAccess micAccess() const { return d().micAccess; }
    bool canChangeMode() const { return d().canChangeMode; }
    bool canManageRequests() const { return d().canManageRequests; }
    bool ownPending() const { return d().ownPending; }
    bool requestsLoadedOnce() const { return d().requestsLoadedOnce; }
    bool actionBusy() const { return d().actionBusy; }
    bool deciding() const { return d().deciding; }
    bool myHandRaised() const { return d().myHandRaised; }

    // The user holds a seat, muted by staff or not.
    bool seated(const QString &sessionId) const
    {
        return std::any_of(seats().begin(), seats().end(), [&](const SeatEntry &seat) {
            return seat.occupied() && seat.sessionId() == sessionId;
        });
    }
    // The user holds a seat that staff have not muted: the microphone may be on.
    bool allowed(const QString &sessionId) const
    {
        return std::any_of(seats().begin(), seats().end(), [&](const SeatEntry &seat) {
            return seat.occupied() && seat.sessionId() == sessionId && !seat.muted();
        });
    }
};

} // namespace tilmo
