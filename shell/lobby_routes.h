#pragma once

#include "shell/login_request.h"
#include "shell/session_records.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

// The two screens a room visit passes through, as the lobby builds them.
namespace tilmo {

// Posts a sign-in request body (sent with its keys in their fixed order) and returns the
// session record; fails with the REST client's failure, or when the reply is not a JSON
// object.
using SignInCallback = std::function<QCoro::Task<SessionInfo>(LoginRequest body)>;

struct LobbyRoutes
{
    // The sign-in screen of one room. It pops with the session (a SessionInfo or the
    // reply's QJsonObject) after signing in, with nothing when the user goes back.
    std::function<QWidget *(RoomInfo room, QString server, SignInCallback login)> signIn;
    // The voice room. It pops with the reason text of a forced exit, or with nothing.
    std::function<QWidget *(SessionInfo session, RoomInfo room)> room;
};

// The routes the lobby pushes; tests put their own in place.
LobbyRoutes &lobbyRoutes();
LobbyRoutes defaultLobbyRoutes();

} // namespace tilmo
