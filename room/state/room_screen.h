#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

namespace tilmo {

class ChatComposer;
class IncomingWarning;

// What the room's logic needs of the screen that draws it. VoiceRoom implements it; tests of
// the logic put a plain object in its place. Views follow the state's topics by themselves;
// this is only what the logic must ask of a screen.
class RoomScreen
{
public:
    virtual ~RoomScreen() = default;

    // Still in the screen tree. Every continuation asks before it touches the room.
    virtual bool mounted() const = 0;

    virtual void showSnackBar(const QString &text, std::chrono::milliseconds duration) = 0;
    // The staff warning dialog; not awaited by the room. `acknowledged` runs when the user
    // confirms having read it (not when the dialog goes with a forced exit).
    virtual void showIncomingWarning(const IncomingWarning &warning,
                                     std::function<void()> acknowledged) = 0;
    // The one-time what's-new dialog; not awaited by the room.
    virtual void showWhatsNew() = 0;

    // How far the chat list stands from its newest row, in pixels; nothing while no list is
    // drawn.
    virtual std::optional<double> chatDistanceFromEnd() const = 0;
    // The chat list jumps to its newest row.
    virtual void scrollChatToEnd() = 0;
    // The chat shows its private tab.
    virtual void showPrivateTab() = 0;
    // The composer takes the keyboard focus.
    virtual void focusComposer() = 0;
    // The composer the chat's logic writes into (mentions from the people menus); nothing on
    // a screen that shows none.
    virtual ChatComposer *composer() { return nullptr; }

    // The room's own route in its navigator.
    virtual bool routeKnown() const = 0;
    virtual bool isCurrentRoute() const = 0;
    // Closes every dialog, sheet, menu and route above the room's route.
    virtual void closeAbove() = 0;
    // Closes the room's own route with `result` (a reason text, or nothing).
    virtual void closeRoute(const QVariant &result) = 0;
};

} // namespace tilmo
