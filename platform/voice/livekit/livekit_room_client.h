#pragma once

#include "platform/voice/voice_room_client.h"

#include <QString>

#include <memory>

namespace tilmo::voice {

// Where a client's audio comes from and goes to; empty names are the system's defaults.
struct AudioDevices
{
    QString capture;
    QString playback;
};

// Our LiveKit client: signalling over WebSocket, audio through GStreamer's WebRTC.
std::unique_ptr<VoiceRoomClient> createLiveKitRoomClient(QObject *parent = nullptr,
                                                         AudioDevices devices = {});
// Whether this build and machine can run it (GStreamer and its WebRTC elements present).
bool liveKitAvailable(QString *why = nullptr);

} // namespace tilmo::voice
