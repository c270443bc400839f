#pragma once

#include "platform/audio/audio_player.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/socketio/socket_channel.h"
#include "platform/socketio/socket_io_client.h"
#include "platform/voice/voice_room_client.h"
#include "room/state/banners_topic.h"
#include "room/state/chat_topic.h"
#include "room/state/effects_topic.h"
#include "room/state/moderation_records.h"
#include "room/state/music_topic.h"
#include "room/state/presence_topic.h"
#include "room/state/private_chat_topic.h"
#include "room/state/room_event_records.h"
#include "room/state/seats_topic.h"
#include "room/state/voice_topic.h"
#include "shell/session_records.h"

#include <QHash>
#include <QJsonObject>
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

class ChatComposer;
class RoomScreen;
class RoomTestSeam;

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
    // While received music states come faster than the player starts, it starts the newest
    // at most once in this time (each start stalls the window for a moment).
    ms syncedMusicRestartGap{500};
    ms leaveMicOffLimit{3000};
    ms voiceDisconnectLimit{5000};
    ms exitReasonLimit{2000};
    ms refreshMicGap{220};
    ms stereoRestartGap{180};
    ms reconnectRepublishGap{250};
    ms reactionLifetime{2700};
    ms whatsNewDelay{1100};
    ms newRequestsSnackBar{3000};
    // A failed voice connection is tried again after this, doubled each time up to the most.
    ms voiceRetryDelay{2000};
    ms voiceRetryDelayMax{30000};
    // A chat picture of up to 5 MB needs longer than an ordinary request on a slow link.
    ms uploadLimit{90000};
    // A text send not answered within eventLimit may still be stored: its answer is listened
    // for this long in all.
    ms unconfirmedSendLimit{120000};
    // The channel's reconnection and attempt settings; the state adds the token as auth.
    socketio::SocketIoOptions channel;
    std::function<std::unique_ptr<socketio::SocketChannel>(const QString &baseUrl,
                                                           socketio::SocketIoOptions options)>
        channelFactory;
    // Writes one protected-store value; unset, nothing is stored (a failed write is ignored
    // all the same).
    std::function<QCoro::Task<>(QString key, QString value)> storeWrite;
    // Writes several protected-store values in one write, so a kill never leaves half of them;
    // unset, nothing is stored.
    std::function<QCoro::Task<>(QList<std::pair<QString, QString>> values)> storeWriteAll;
    // Reads one protected-store value; unset, nothing is stored.
    std::function<QCoro::Task<std::optional<QString>>(QString key)> storeRead;
    // Picks the shuffled follow-up in 0 … bound − 1; unset, a fresh random pick each time.
    std::function<int(int bound)> shufflePick;
};

// The configuration a VoiceRoom screen starts with (tests shorten it for the whole run).
VoiceRoomConfig &defaultVoiceRoomConfig();

// The state of one open voice room: its topics (seats, presence, chat, private chat, music,
// contest and effects, voice, banners), the start-up, the poll, the room channel, and the two
// ways out. Views read the topics and call the actions below; nothing else changes the state.
// It lives exactly as long as its screen; its destructor is the room's release.
class VoiceRoomState : public QObject
{
    Q_OBJECT
public:
    VoiceRoomState(SessionInfo session, RoomInfo room, RoomScreen *screen,
                   VoiceRoomConfig config = defaultVoiceRoomConfig(), QObject *parent = nullptr);
    ~VoiceRoomState() override;

    // Handed in by the lobby; the room writes its re-read fields into `room` only.
    const SessionInfo &session() const { return session_; }
    const RoomInfo &room() const { return room_; }
    const VoiceRoomConfig &config() const { return config_; }

    // ---- the topics ----
    const SeatsTopic &seats() const { return seats_; }
    const PresenceTopic &presence() const { return presence_; }
    const ChatTopic &chat() const { return chat_; }
    const PrivateChatTopic &privateChat() const { return private_; }
    const MusicTopic &music() const { return music_; }
    const EffectsTopic &effects() const { return effects_; }
    const VoiceTopic &voice() const { return voice_; }
    const BannersTopic &banners() const { return banners_; }

    // A leave or forced exit is under way.
    bool leaving() const { return leaving_; }
    // The screen may be popped (the pop guard of the layouts).
    bool allowPop() const { return allowPop_; }
    const std::optional<QString> &exitReason() const { return exitReason_; }
    voice::VoiceRoomClient *liveRoom() const { return liveRoom_.get(); }
    audio::AudioPlayer *entrancePlayer() const { return entrancePlayer_.get(); }

    // ---- lifecycle ----
    // Start-up: chat preferences, players, the room channel, the voice listener, the voice
    // connection, the poll and the first seat-state load. Runs once; waits for nothing.
    void initState();
    bool mounted() const;
    // The normal leave.
    QCoro::Task<> leave();
    // The forced exit; closes the room with the reason, or the default text.
    QCoro::Task<> forceExit(std::optional<QString> reason = std::nullopt);

    // ---- requests and reporting ----
    QString token() const { return session_.token(); }
    // One REST request with the session token: GET without data, POST with it.
    QCoro::Task<QJsonValue> call(QString path, std::optional<QJsonObject> data = std::nullopt);
    // One emit with acknowledgement; the acknowledgement's data.
    QCoro::Task<QJsonValue> event(QString name, QJsonObject payload = {});
    // The same with its own limit.
    QCoro::Task<QJsonValue> event(QString name, QJsonObject payload,
                                  std::chrono::milliseconds limit);
    using QObject::event;
    // The error banner, or the forced exit when the session is gone.
    void report(const Failure &failure);
    // A text of the room's own in the banner.
    void report(const QString &text);
    void showMicNotice(const QString &text);
    // A seat action: POST, then the seat state again.
    QCoro::Task<> action(QString path, QJsonObject data = {});
    // The banner text a failure is shown with.
    static QString bannerText(const Failure &failure);

    // ---- presence and roles ----
    QCoro::Task<> loadPresence();
    std::optional<PresenceUser> myPresenceUser() const;
    QString myVipTier() const;
    std::optional<QString> myAccountId() const;
    static int rank(RoomRole role);

    // ---- seats, seat requests and hands ----
    QCoro::Task<> state();
    bool allowed() const;
    QCoro::Task<> decideRequest(QJsonValue requestId, bool accept);
    QCoro::Task<> toggleHandRaise();
    QCoro::Task<> clearAllHands();
    QList<PresenceUser> raisedHandQueue() const { return presence_.raisedHandQueue(); }
    std::optional<int> handOrderOf(const QString &sessionId) const
    {
        return presence_.handOrderOf(sessionId);
    }

    // ---- status, notices and microphone audio modes ----
    static const QStringList &myStatusChoices();
    QCoro::Task<> setMyStatus(QString status);
    QCoro::Task<> readNotices();
    // Marks only these ids: a notice that arrived after they were shown stays unread.
    QCoro::Task<> readNotices(QList<QJsonValue> shownIds);
    QCoro::Task<> refreshMicAudio();
    QCoro::Task<> toggleStereoMusicMode();
    voice::AudioCaptureOptions currentCaptureOptions() const;

    // ---- voice and audio ----
    QCoro::Task<> connectVoice();
    QCoro::Task<> toggleMic();
    QCoro::Task<> toggleSound();
    void syncAudioPresence(std::optional<bool> micMuted, std::optional<bool> soundMuted);

    // ---- chat and private chat ----
    // The chat with the announcements, the ignore list and the room log, one pass at a time.
    QCoro::Task<> refresh();
    // The chat list jumps to its newest row once the current changes are drawn.
    void scrollToLatest();
    // The chat shows the room again; the chosen partner is kept for the next time.
    void leavePrivateMode();
    // Back to the public chat for good: private mode ends, the partner and the answer go.
    void endPrivateChat();
    // What the chat list shows: the paused snapshot, the private conversation on screen, or
    // the public chat with the join and leave lines by time; never the hidden messages.
    QList<RoomChatMessage> visibleMessages() const;
    // Freezes what is shown, or lets the chat run again and jumps to its end.
    void toggleChatPaused();
    // Hidden for this user, for as long as the room screen is open.
    void hideMessage(const RoomChatMessage &message);
    // Every message loaded now, public and private; later ones show again.
    void hideLoadedMessages();
    // The message being answered; nothing ends the answer.
    void setReplyTo(std::optional<RoomChatMessage> message);
    // Sends the composer's text (the public chat, or the partner of the private conversation
    // on screen) with the answer and the mentions still in it.
    QCoro::Task<> send(ChatComposer &composer);
    // Puts "@name " into the composer and collects the user for the next public message.
    void mentionUser(const QJsonValue &userId, const QJsonValue &nickname, ChatComposer &composer);
    // Picks a picture and sends it: to `toRecipientId`, else to the partner of the private
    // conversation on screen, else to the public chat. VIP tiers only.
    QCoro::Task<> pickAndSendChatImage(std::optional<QString> toRecipientId = std::nullopt);
    QCoro::Task<> deleteMessage(RoomChatMessage message);
    QCoro::Task<> clearPublicChat();

    // ---- the chat text style ----
    // Each change is in force at once and stored.
    void setChatColor(const QColor &color);
    void setChatFontSize(double size);
    void setChatBold(bool bold);
    void restoreDefaultChatStyle();
    QCoro::Task<> saveChatPrefs();

    // ---- private conversations ----
    // Whether I may write privately to `user` (any entry with "id" and "role"); the server
    // still judges every message.
    bool canPrivateWith(const JsonRecord &user) const;
    // The private tab with that user, or the banner saying why not.
    void openPrivateWith(const JsonRecord &user);
    // The conversation a private message belongs to; the tab and the counts stay.
    void selectPrivatePeer(const RoomChatMessage &message);
    // Private mode; the one partner my private messages have, when they have one.
    void openPrivate();
    // The member sheet's private entry in wide windows: that partner, the tab and the counts
    // as they are.
    void choosePrivatePeer(const QString &peerId, const QString &nickname);
    // The private messages between me and `peerId`, oldest first, without those I hid.
    QList<RoomChatMessage> privateConversation(const QString &peerId) const;
    // The floating sheet for `peerId` opens: its bubble shows again and its count goes.
    // False, with the banner, when I may not write to that partner.
    bool openFloatingPrivate(const QString &peerId);
    void closeFloatingPrivate();
    // A floating bubble's long press: hidden, its count forgotten, and a notice.
    void hidePrivateBubble(const QString &peerId, const QString &name);
    // The floating sheet's send: its text (already trimmed) to `peerId`. False, with the
    // banner, when it failed; the sheet reloads the chat after a success.
    QCoro::Task<bool> sendPm(QString peerId, QString body);

    // ---- people and moderation ----
    // Once presence is loaded, whether my role weighs strictly more than `target`: equal
    // weights never act on each other.
    bool outranks(RoomRole target) const;
    // My permission list holds the code.
    bool holds(const QString &permission) const;
    // One staff action on a user: the request, then the seats and presence again.
    QCoro::Task<> moderate(QString path, QJsonObject body);
    // "user:warn"; a snack bar once the server took it.
    QCoro::Task<> warnUser(QJsonValue targetId, QString nickname, QString message);
    // Starts or stops ignoring a user, then the chat (and with it the ignore list) again.
    QCoro::Task<> setIgnored(QJsonValue targetId, bool enabled);
    // "user:info"; nothing, with the banner, when it failed.
    QCoro::Task<std::optional<UserInfoReply>> userInfo(QJsonValue targetId);

    // ---- music ----
    // Plays a playlist entry (the index wraps around) and, for staff with the broadcast
    // switch on, shares it with the room.
    QCoro::Task<> playMusicAt(int index);
    // The room's music state: applied at once, and completes once the player start it asks
    // for has run (or a newer state took its place).
    QCoro::Task<> applySyncedMusic(MusicSyncState syncState);
    // Appends songs to the playlist and plays the first of them.
    QCoro::Task<> addSongs(QList<MusicTrack> tracks);
    // Pauses the room music player; the room hears of it as `reach` says.
    QCoro::Task<> pauseMusic(MusicPauseReach reach = MusicPauseReach::Room);
    void toggleMusicShuffle();
    void toggleMusicRepeat();
    void toggleBroadcastMusic();
    void toggleAutoDuckMusic();
    // The volume the user chose; the player plays it lowered while anyone speaks.
    void setMusicVolume(double volume);
    // The volume the user chose, put on the player as it is.
    void setMusicVolumeExactly(double volume);
    // The player's volume for a chosen one.
    double musicPlayerVolume(double chosen) const;
    QCoro::Task<> toggleMusicMutedForMe();

    // ---- reactions, contests, entrances, the what's-new notice and the room record ----
    // My reaction: on my screen at once, then to the room (a failed send shows nothing).
    QCoro::Task<> sendLiveReaction(QString emoji);
    void spawnFloatingReaction(const FloatingReactionRecord &record);
    // Staff requests about the room's contest; each fails with the server's refusal, and the
    // record follows the server's next update. A blank title sends nothing (false).
    QCoro::Task<bool> startContest(QString mode, QString title, QString prize, int seconds);
    QCoro::Task<> endContest();
    QCoro::Task<> declareContestWinner(PresenceUser winner);
    // The head entrance has been shown.
    void finishEntrance();
    // An entrance of the given tier put at the head of the queue, whatever its length.
    void previewEntrance(const QString &tier, const QString &nickname);
    // A theme chosen in the administration panel: the theme, and no picture of the room's own.
    void applyRoomTheme(const QString &themeKey);
    // Copies the re-read entry's fields into the room record (a missing key gives null).
    void copyRoomFields(const QJsonObject &entry);

    RoomScreen *screen() const { return screen_; }

Q_SIGNALS:
    // The room record or the leave flags changed.
    void changed();

private:
    friend class RoomTestSeam;

    void registerChannelHandlers();
    void attachVoiceListener();
    void startPoll();
    void closeAfterFrame(std::optional<QString> result, bool onlyWhenCurrent);
    void setLeaving(bool leaving);
    void setBannerText(const QString &text);
    void clearError();
    void setMicOn(bool on);
    // `micOn` as the voice client reports it: what a switch came to, never what was asked.
    void followMic();
    // After a presence load: my audio flags and my seat as the room sees them, made to agree.
    void agreeWithMyPresence(const PresenceUser &mine);
    // A banner of the room's own; `owner` remembers it as the channel's or the voice's, so
    // their recovery clears it and nothing else.
    enum class BannerOwner { Channel, Voice };
    void reportOwned(const QString &text, BannerOwner owner);
    void scheduleChannelRetry();
    void scheduleVoiceRetry();
    QCoro::Task<> joinVoice();
    // The wait before retry number `attempt` (0 first): `first`, doubled each time, at most `most`.
    static std::chrono::milliseconds backoff(std::chrono::milliseconds first,
                                             std::chrono::milliseconds most, int attempt);
    QCoro::Task<> disableMicQuietly(std::chrono::milliseconds limit);
    QCoro::Task<bool> restartMic(std::chrono::milliseconds gap);
    QCoro::Task<> configureAudioPlayers();
    QCoro::Task<> playSfx();
    // A notice sound on `player`, unless one is starting or playing there already: a flood
    // of notices is one sound, not a restart of the player per notice.
    QCoro::Task<> playNoticeSound(audio::AudioPlayer *player, QString asset, double volume);
    QCoro::Task<> loadChatPrefs();
    // False when the store failed or the room went away: the loading ends there.
    QCoro::Task<bool> applyStoredChatPrefs();
    // The one-time what's-new notice, after a pause, unless the store holds its flag.
    QCoro::Task<> offerWhatsNew();
    // Shows a staff warning unless its room-log entry (`noticeId`) was shown already.
    void presentWarning(const IncomingWarning &warning, const QJsonValue &noticeId);
    // Opens the oldest waiting warning unless a warning dialog is open.
    void showNextWarning();
    QJsonObject textSendPayload(const QString &text) const;
    // A send that ran out of time: its answer or its message in the chat settles it.
    void awaitUnconfirmedSend(UnconfirmedSend send, ChatComposer *composer);
    // My message of the unconfirmed send is in the chat now.
    bool unconfirmedSendArrived() const;
    // The late answer of send `attempt`: nothing when it was stored.
    void settleLateSend(quint64 attempt, std::optional<Failure> failure);
    // The unconfirmed send reached the server: the composer clears as after a success.
    void confirmUnconfirmedSend(bool reload);
    void endUnconfirmedSend();
    QCoro::Task<> onMusicTrackComplete();
    // Applies a received state's fields at once; the player start it asks for is queued and
    // its number returned. One start runs at a time, and of the starts queued meanwhile only
    // the newest runs, after a rest between starts: under a flood of states the newest wins.
    std::optional<quint64> takeSyncedMusic(const MusicSyncState &syncState);
    QCoro::Task<> runSyncedMusicStarts();
    void settleSyncedMusicStarts(quint64 upTo);
    // Stops the player and starts a received state's source on it.
    QCoro::Task<> playSyncedSource(MusicSyncState syncState);
    // Sends a started track to the room; a failure leaves it this user's alone.
    QCoro::Task<> shareMusic(QJsonObject request, quint64 start);
    // The track of `start` plays for this user alone after all.
    void keepMusicLocal(quint64 start);
    // A newer start, a stop or a pause takes the player: older starts end quietly.
    quint64 takeMusicPlayer() { return ++musicStarts_; }

    // The room channel's server events.
    void onConnect();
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

    const SessionInfo session_;
    RoomInfo room_;
    const VoiceRoomConfig config_;

    SeatsTopic seats_;
    PresenceTopic presence_;
    ChatTopic chat_;
    PrivateChatTopic private_;
    MusicTopic music_;
    EffectsTopic effects_;
    VoiceTopic voice_;
    BannersTopic banners_;

    std::unique_ptr<socketio::SocketChannel> socket_;
    std::unique_ptr<voice::VoiceRoomClient> liveRoom_;
    std::unique_ptr<QObject> liveRoomListener_;
    std::unique_ptr<audio::AudioPlayer> entrancePlayer_;
    std::unique_ptr<audio::AudioPlayer> privateSfxPlayer_;
    std::unique_ptr<audio::AudioPlayer> mentionSfxPlayer_;
    std::unique_ptr<audio::AudioPlayer> musicPlayer_;
    std::unique_ptr<QTimer> pollTimer_;
    std::unique_ptr<QTimer> errorTimer_;
    std::unique_ptr<QTimer> noticeTimer_;
    // The end of each live reaction on screen, by its id.
    QHash<QString, QObject *> reactionLifetimes_;
    std::unique_ptr<QTimer> channelRetryTimer_;
    std::unique_ptr<QTimer> voiceRetryTimer_;
    int channelRetries_ = 0;
    int voiceRetries_ = 0;
    // Set while a voice connect runs: a release in that time parks the client here, and the
    // connect disconnects and frees it once it returns.
    struct VoiceConnectHold
    {
        std::unique_ptr<voice::VoiceRoomClient> orphan;
    };
    std::shared_ptr<VoiceConnectHold> voiceConnect_;

    // Guards that keep overlapping loads apart.
    std::optional<QString> exitReason_;
    bool leaving_ = false;
    bool allowPop_ = false;
    bool presenceLoading_ = false;
    bool presenceReloadWanted_ = false;
    bool stateLoading_ = false;
    bool stateReloadWanted_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    quint64 musicStarts_ = 0;
    quint64 sendAttempts_ = 0;
    ChatComposer *unconfirmedComposer_ = nullptr; // the room's composer, which outlives it
    QMetaObject::Connection unconfirmedWatch_;
    // The received music state waiting to start, the one starting, and the number of the
    // last start that has run or was overtaken (for those who wait for theirs).
    struct SyncedMusicStart
    {
        MusicSyncState state;
        bool fromMe = false;
        quint64 start = 0;
    };
    std::optional<SyncedMusicStart> nextSyncedMusic_;
    enum class SyncedMusicPhase { Idle, Starting, Resting };
    SyncedMusicPhase syncedMusicPhase_ = SyncedMusicPhase::Idle;
    bool syncedMusicInterrupted_ = false;
    quint64 syncedMusicSettled_ = 0;
    std::shared_ptr<SettleSignal> syncedMusicSettles_ = std::make_shared<SettleSignal>();
    // Notice sounds starting now, by player.
    QSet<const audio::AudioPlayer *> noticeSoundsStarting_;
    bool prefsSaving_ = false;
    bool prefsSaveWanted_ = false;

    RoomScreen *screen_;
    bool started_ = false;
};

} // namespace tilmo
