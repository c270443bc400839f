#pragma once

#include <QString>
#include <QVariant>

#include <chrono>

namespace tilmo {

class IncomingWarning;

// What the room's logic needs of the screen that draws it. VoiceRoom implements it; tests of
// the logic put a plain object in its place.
class RoomScreen
{
public:
    virtual ~RoomScreen() = default;

    // Still in the screen tree. Every continuation asks before it touches the room.
    virtual bool mounted() const = 0;
    // Fields changed: draw again (the screen may fold several requests into one pass).
    virtual void redraw() = 0;

    virtual void showSnackBar(const QString &text, std::chrono::milliseconds duration) = 0;
    // The staff warning dialog; not awaited by the room.
    virtual void showIncomingWarning(const IncomingWarning &warning) = 0;

    // The room's own route in its navigator.
    virtual bool routeKnown() const = 0;
    virtual bool isCurrentRoute() const = 0;
    // Closes every dialog, sheet, menu and route above the room's route.
    virtual void closeAbove() = 0;
    // Closes the room's own route with `result` (a reason text, or nothing).
    virtual void closeRoute(const QVariant &result) = 0;
};

} // namespace tilmo
