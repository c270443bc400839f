// The one symbol app.so exports: the engine calls it to build the app into its view. It is
// also where the app's routes are wired: the lobby opens the room through the route given here.

#include "platform/base/assets.h"
#include "platform/engine/app_host.h"
#include "room/voice_room.h"
#include "shell/lobby_routes.h"
#include "shell/tilmo.h"

extern "C" __attribute__((visibility("default"))) void tilmo_app_entry(tilmo::engine::AppHost *host)
{
    tilmo::setAssetRoot(host->assetDirectory());
    tilmo::lobbyRoutes().room = [](tilmo::SessionInfo session, tilmo::RoomInfo room) -> QWidget * {
        return new tilmo::VoiceRoom(std::move(session), std::move(room));
    };
    tilmo::main(host->view());
}
