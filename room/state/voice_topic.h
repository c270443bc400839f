#pragma once

#include "room/state/room_topic.h"

#include <QSet>
#include <QString>

namespace tilmo {

struct VoiceData
{
    bool connected = false; // the voice connection is up and announced
    bool micOn = false;     // my microphone is published
    bool soundOn = true;    // remote audio is subscribed
    bool stereoMusicMode = false;
    QSet<QString> activeSpeakers; // voice identities, which are session ids
    bool localSpeaking = false;   // my microphone carries speech, as the voice client hears it
};

// The voice connection, my microphone and speaker, the capture mode and who speaks.
class VoiceTopic : public RoomTopicOf<VoiceData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    bool connected() const { return d().connected; }
    bool micOn() const { return d().micOn; }
    bool soundOn() const { return d().soundOn; }
    bool stereoMusicMode() const { return d().stereoMusicMode; }
    const QSet<QString> &activeSpeakers() const { return d().activeSpeakers; }
    bool localSpeaking() const { return d().localSpeaking; }
};

} // namespace tilmo
