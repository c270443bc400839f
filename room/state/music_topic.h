#pragma once

#include "room/state/room_event_records.h"
#include "room/state/room_topic.h"

#include <QList>
#include <QString>

#include <optional>

namespace tilmo {

// The fixed head of every playlist: built-in sounds of the app.
struct BuiltInMusicTrack
{
    const char *title;
    const char *src;
};
inline constexpr BuiltInMusicTrack builtInMusicTracks[] = {
    {"TILMO Velora Theme", "velora_owner.wav"},
    {"Master Lounge Beat", "velora_master.wav"},
};

// The largest local file that is shared with the room (10 MiB; exactly that is still sent).
inline constexpr qint64 kMaxBroadcastMusicBytes = 10'485'760;
// The Base64 text of such a file: a received one that is longer is refused unread.
inline constexpr qsizetype kMaxSyncedMusicBase64 = 4 * ((kMaxBroadcastMusicBytes + 2) / 3);

// Where the track on the player came from. Only a track this client started has a follow-up
// at its end.
enum class MusicOrigin {
    Nothing,
    PlayedHere, // started here for this user alone
    SharedByMe, // started here (or resolved for me by the server) and shared with the room
    FromRoom,   // applied from the room's music state of another DJ
};

// Who hears of a pause besides this player: the strip's pause goes to the room whatever the
// broadcast switch says; the card's and the sheet's only while it is on.
enum class MusicPauseReach { Room, BroadcastSwitch };

struct MusicData
{
    bool playing = false;
    double volume = 0.7;  // as the user chose it
    bool autoDuck = true; // lower the music while someone speaks
    int trackIndex = 0;
    bool shuffle = false;
    bool repeat = false;
    QList<MusicTrack> addedTracks; // this session only
    bool broadcast = true;         // staff playback is shared with the room
    bool mutedForMe = false;
    std::optional<QString> djNickname;
    std::optional<QString> title;
    std::optional<qint64> lastSyncedId;
    MusicOrigin origin = MusicOrigin::Nothing;
};

// The room music player and the shared music it follows.
class MusicTopic : public RoomTopicOf<MusicData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    bool playing() const { return d().playing; }
    double volume() const { return d().volume; }
    bool autoDuck() const { return d().autoDuck; }
    int trackIndex() const { return d().trackIndex; }
    bool shuffle() const { return d().shuffle; }
    bool repeat() const { return d().repeat; }
    const QList<MusicTrack> &addedTracks() const { return d().addedTracks; }
    bool broadcast() const { return d().broadcast; }
    bool mutedForMe() const { return d().mutedForMe; }
    const std::optional<QString> &djNickname() const { return d().djNickname; }
    const std::optional<QString> &title() const { return d().title; }
    const std::optional<qint64> &lastSyncedId() const { return d().lastSyncedId; }
    MusicOrigin origin() const { return d().origin; }

    // The playlist, built anew on each call: the built-in tracks, then the added ones.
    QList<MusicTrack> allTracks() const;
    // What the players show as the title: the shared or playing title, else the current
    // playlist entry's.
    QString shownTitle() const;
};

// A local file as a playlist entry; its title is the path's last part after "/" or "\".
MusicTrack musicTrackForFile(const QString &path);
// A typed link as a playlist entry (trimmed; a blank name gives the default title); nothing
// for a blank link.
std::optional<MusicTrack> musicTrackForLink(const QString &link, const QString &name);
// A link of a streaming site the client never plays itself: the server resolves it.
bool isStreamingSiteLink(const QString &src);
// A received asset name the player may take: one of the built-in tracks' names.
bool isBuiltInMusicAsset(const QString &name);

} // namespace tilmo
