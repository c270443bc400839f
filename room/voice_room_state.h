#pragma once

#include "platform/audio/audio_player.h"
#include "platform/socketio/socket_channel.h"
#include "platform/socketio/socket_io_client.h"
#include "platform/voice/voice_room_client.h"
#include "room/ordered_map.h"
#include "room/room_controllers.h"
#include "room/room_records.h"
#include "shell/session_records.h"
#include "platform/ui/palette.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tilmo {

class RoomScreen;

// The user's chat text weight: one flag for the whole run, kept between rooms.
extern bool chatBold;

// Timings and seams of one room. The defaults are the product's; tests shorten the waits and
// may put their own channel in place of the Socket.IO client.
struct VoiceRoomConfig
{
    using ms = std::chrono::milliseconds;
    ms pollInterval{4000};
    ms errorBannerTime{6000};
    ms noticeTime{5000};
    ms eventLimit{10000};
    ms musicEventLimit{65000};
    ms leaveMicOffLimit{3000};
    ms voiceDisconnectLimit{5000};
    ms exitReasonLimit{2000};
    ms refreshMicGap{220};
    ms stereoRestartGap{180};
    ms reconnectRepublishGap{250};
    ms reactionLifetime{2700};
    ms newRequestsSnackBar{3000};
    // The channel's reconnection and attempt settings; the state adds the token as auth.
    socketio::SocketIoOptions channel;
    std::function<std::unique_ptr<socketio::SocketChannel>(const QString &baseUrl,
                                                           socketio::SocketIoOptions options)>
        channelFactory;
    // Writes one protected-store value; unset, nothing is stored (a failed write is ignored
    // all the same).
    std::function<QCoro::Task<>(QString key, QString value)> storeWrite;
};

// The configuration a VoiceRoom screen starts with (tests shorten it for the whole run).
VoiceRoomConfig &defaultVoiceRoomConfig();

// The state of one open voice room: every field the room's logic and layouts read and write,
// the start-up, the poll, the room channel, presence, seats, requests and the two ways out.
// It lives exactly as long as its screen; its destructor is the room's release.
class VoiceRoomState : public QObject
{
    Q_OBJECT
public:
    VoiceRoomState(SessionInfo session, RoomInfo room, RoomScreen *screen,
                   VoiceRoomConfig config = defaultVoiceRoomConfig(), QObject *parent = nullptr);
    ~VoiceRoomState() override;

    // Handed in by the lobby; the room writes its re-read fields into `room` only.
    const SessionInfo session;
    RoomInfo room;
    const VoiceRoomConfig config;

    // ---- fields, in their declared order ----
    std::unique_ptr<socketio::SocketChannel> socket;
    std::unique_ptr<voice::VoiceRoomClient> liveRoom;
    bool stereoMusicMode = false;
    QString myStatus = QStringLiteral("online");
    bool myHandRaised = false;
    QString userSearchQuery;
    std::unique_ptr<TextEditController> chatInput;
    std::unique_ptr<ScrollController> chatScroll;
    std::unique_ptr<FocusNode> chatInputFocus;
    std::optional<QString> exitReason;
    bool sending = false;
    bool presenceLoading = false;
    bool presenceReloadWanted = false;
    bool privateEnabled = false;
    bool presenceReady = false;
    QList<PresenceUser> presenceUsers;
    QStringList myPermissions;
    QString myRole = QStringLiteral("visitor");
    QList<SeatEntry> seats;
    QList<RoomChatMessage> chatMessages;
    QList<RoomAnnouncement> announcements;
    QList<RoomNotice> notices;
    QList<EntryAnnouncement> entryQueue;
    QSet<QString> seenEntryIds;
    std::unique_ptr<audio::AudioPlayer> entrancePlayer;
    QColor chatColor = QColor::fromRgba(palette::kChatText);
    double chatFontSize = 19.0;
    QSet<QString> ignoredUserIds;
    bool privateMode = false;
    std::optional<RoomChatMessage> replyTo;
    std::optional<QString> privatePeerId;
    std::optional<QString> privatePeerNickname;
    QSet<QString> pendingMentionIds;
    bool chatPaused = false;
    QList<RoomChatMessage> pausedMessages;
    QSet<QString> hiddenMessageIds;
    QSet<QString> repliedStaffIds;
    std::optional<ContestInfo> contest;
    OrderedMap<int> unreadPrivateCounts;
    QSet<QString> shownWarningIds;
    std::unique_ptr<audio::AudioPlayer> privateSfxPlayer;
    std::unique_ptr<audio::AudioPlayer> mentionSfxPlayer;
    QList<SystemChatLine> systemLines;
    bool presenceLoadedOnce = false;
    OrderedMap<PresenceUser> previousPresence;
    QString errorText;
    QString micNotice;
    QString micMode = QStringLiteral("request");
    QString micAccess = QStringLiteral("request");
    bool canChangeMode = false;
    bool ownPending = false;
    bool stateLoading = false;
    bool refreshing = false;
    bool refreshAgain = false;
    bool allowPop = false;
    std::unique_ptr<QTimer> errorTimer;
    bool showPeoplePanel = true;
    bool micOn = false;
    bool soundOn = true;
    bool voiceConnected = false;
    bool leaving = false;
    std::unique_ptr<QTimer> pollTimer;
    int activeTab = 0;
    bool showMusicPanel = false;
    bool musicPlaying = false;
    double musicVolume = 0.7;
    bool autoDuckMusic = true;
    QSet<QString> hiddenPrivateBubbles;
    std::optional<QString> floatingPrivatePeerId;
    std::function<void()> moreToolsOpener;
    QList<FloatingReactionRecord> floatingReactions;
    bool showReactionTray = false;
    std::unique_ptr<audio::AudioPlayer> musicPlayer;
    int musicTrackIndex = 0;
    bool musicShuffle = false;
    bool musicRepeat = false;
    QList<MusicTrack> addedMusicTracks;
    bool broadcastMusic = true;
    bool musicMutedForMe = false;
    std::optional<QString> musicDjNickname;
    std::optional<QString> musicTitle;
    std::optional<qint64> lastSyncedMusicId;
    QSet<QString> activeSpeakers;
    std::unique_ptr<QObject> liveRoomListener;
    std::unique_ptr<QTimer> noticeTimer;
    std::optional<QString> lastOwnRequestId;
    bool actionBusy = false;
    bool showRequestPanel = false;
    bool canManageRequests = false;
    QList<MicRequest> micRequests;
    bool requestsLoadedOnce = false;
    bool deciding = false;

    // ---- lifecycle ----
    // Start-up: chat preferences, players, the room channel, the voice listener, the voice
    // connection, the poll and the first seat-state load. Runs once; waits for nothing.
    void initState();
    bool mounted() const;
    // Changes fields and redraws, only while the screen is mounted.
    void updateUi(const std::function<void()> &change);
    void redraw();
    // The normal leave.
    QCoro::Task<> leave();
    // The forced exit; closes the room with the reason, or the default text.
    QCoro::Task<> forceExit(std::optional<QString> reason = std::nullopt);

    // ---- requests and reporting ----
    QString token() const { return session.token(); }
    // One REST request with the session token: GET without data, POST with it.
    QCoro::Task<QJsonValue> call(QString path, std::optional<QJsonObject> data = std::nullopt);
    // One emit with acknowledgement; the acknowledgement's data.
    QCoro::Task<QJsonValue> event(QString name, QJsonObject payload = {});
    using QObject::event;
    // The error banner (or the forced exit on "invalid session").
    void report(const QString &failure);
    void showMicNotice(const QString &text);
    // A seat action: POST, then the seat state again.
    QCoro::Task<> action(QString path, QJsonObject data = {});
    // The banner text a failure is shown with.
    static QString bannerText(const QString &failure);

    // ---- presence and roles ----
    QCoro::Task<> loadPresence();
    std::optional<PresenceUser> myPresenceUser() const;
    QString myVipTier() const;
    std::optional<QString> myAccountId() const;
    static int rank(const QString &role);

    // ---- seats, seat requests and hands ----
    QCoro::Task<> state();
    bool allowed() const;
    QCoro::Task<> decideRequest(QJsonValue requestId, bool accept);
    QCoro::Task<> toggleHandRaise();
    QCoro::Task<> clearAllHands();
    QList<PresenceUser> raisedHandQueue() const;
    std::optional<int> handOrderOf(const QString &sessionId) const;

    // ---- status, notices and microphone audio modes ----
    static const QStringList &myStatusChoices();
    QCoro::Task<> setMyStatus(QString status);
    QCoro::Task<> readNotices();
    QCoro::Task<> refreshMicAudio();
    QCoro::Task<> toggleStereoMusicMode();
    voice::AudioCaptureOptions currentCaptureOptions() const;

    // ---- voice and audio ----
    QCoro::Task<> connectVoice();
    QCoro::Task<> toggleMic();
    QCoro::Task<> toggleSound();
    void syncAudioPresence(std::optional<bool> micMuted, std::optional<bool> soundMuted);
    QCoro::Task<> configureAudioPlayers();
    QCoro::Task<> playSfx();

    // ---- what the channel hands to the chat, reactions and music ----
    // The chat with the announcements, the ignore list and the room log, one pass at a time.
    QCoro::Task<> refresh();
    void scrollToLatest();
    void spawnFloatingReaction(const FloatingReactionRecord &record);
    QCoro::Task<> applySyncedMusic(MusicSyncState syncState);
    QCoro::Task<> onMusicTrackComplete();
    QCoro::Task<> loadChatPrefs();

    RoomScreen *screen() const { return screen_; }

private:
    void registerChannelHandlers();
    void attachVoiceListener();
    void startPoll();
    void closeAfterFrame(std::optional<QString> result, bool onlyWhenCurrent);
    QCoro::Task<> disableMicQuietly(std::chrono::milliseconds limit);
    QCoro::Task<bool> restartMic(std::chrono::milliseconds gap);

    // The room channel's server events.
    void onConnect();
    // The banner the channel itself put up (a lost connection, a refused attempt); a
    // reconnection clears only that one, so another part's failure stays readable.
    QString channelBanner;
    void onVeloraEntry(const QJsonValue &payload);
    void onSessionEnded(const QJsonValue &payload);
    void onUserWarning(const QJsonValue &payload);
    void onContestUpdate(const QJsonValue &payload);
    void onMusicSync(const QJsonValue &payload);
    void onRoomReaction(const QJsonValue &payload);
    void onChatMention(const QJsonValue &payload);
    void onChatPrivateNotify(const QJsonValue &payload);
    void onConnectError(const QString &message);
    void onDisconnect();

    QCoro::Task<> queryCurrentMusic();

    RoomScreen *screen_;
    bool started_ = false;
};

// The text of any failure a room routine caught.
QString failureText(std::exception_ptr error);

} // namespace tilmo
