// The room music player: the playlist, playing and sharing a track, the follow-up at a track's
// end, the room's shared music state, and the player's switches.

#include "platform/base/async.h"
#include "platform/base/logging.h"
#include "platform/io/platform_io_native.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QUrl>

namespace tilmo {

namespace music {
// The music's share of its volume while someone speaks.
constexpr double kDuckFactor = 0.22;
constexpr const char *kDuckOnNotice =
    "🎙️ تم تفعيل الخفض التلقائي لصوت الأغاني عند "
    "الكلام";
constexpr const char *kDuckOffNotice = "تم إيقاف الخفض التلقائي";
constexpr const char *kDefaultTitle = "TILMO Music";
constexpr const char *kDefaultLinkTitle = "أغنية من الرابط";
constexpr const char *kPreparingLink = "جارٍ تجهيز الصوت من الرابط... ⏳";
constexpr const char *kLinkNeedsBroadcast =
    "روابط يوتيوب وساوند كلاود تتطلب تفعيل بث الغرفة للمشرفين";
constexpr const char *kFileTooLarge =
    "الملف أكبر من 10 ميجا أو غير مدعوم للبث؛ سيتم تشغيله عندك فقط";
constexpr const char *kBroadcastEvent = "music:broadcast";
// The main domains of YouTube and SoundCloud and YouTube's short links.
constexpr const char *kStreamingDomains[] = {"youtube.com", "youtu.be", "soundcloud.com"};
constexpr const char *kSyncErrorLine = "Music sync error: ";
} // namespace music

using namespace music;

// ---- the playlist ---------------------------------------------------------

QList<MusicTrack> MusicTopic::allTracks() const
{
    // Built-in tracks come first and added ones after them. trackIndex counts in this joined list,
    // so appending tracks leaves the positions of the earlier ones unchanged.
    QList<MusicTrack> tracks;
    tracks.reserve(qsizetype(std::size(builtInMusicTracks)) + d().addedTracks.size());
    for (const BuiltInMusicTrack &t : builtInMusicTracks)
        tracks.append(MusicTrack(QJsonObject{{QStringLiteral("title"), QString::fromUtf8(t.title)},
                                             {QStringLiteral("src"), QString::fromUtf8(t.src)},
                                             {QStringLiteral("kind"), QStringLiteral("asset")}}));
    tracks.append(d().addedTracks);
    return tracks;
}

QString MusicTopic::shownTitle() const
{
    // A title that was set, such as the DJ's track or the notice that a link is being prepared,
    // wins over the playlist. Otherwise the index is clamped: 9 in a list of 4 shows the entry at
    // 3.
    if (d().title)
        return *d().title;
    const QList<MusicTrack> tracks = allTracks();
    if (tracks.isEmpty())
        return QString::fromLatin1(kDefaultTitle);
    return tracks.at(std::clamp(d().trackIndex, 0, int(tracks.size()) - 1)).title();
}

MusicTrack musicTrackForFile(const QString &path)
{
    // Both slash forms separate, so "C:\Music\a.mp3" and "/music/a.mp3" are both titled "a.mp3".
    // split() returns at least one part, which keeps last() valid even for an empty path.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = path.split(separators);
    return MusicTrack(QJsonObject{{QStringLiteral("title"), parts.last()},
                                  {QStringLiteral("src"), path},
                                  {QStringLiteral("kind"), QStringLiteral("file")}});
}

std::optional<MusicTrack> musicTrackForLink(const QString &link, const QString &name)
{
    // A blank link gives no track at all, while a blank name only brings in the default title.
    const QString src = link.trimmed();
    if (src.isEmpty())
        return std::nullopt;
    const QString title = name.trimmed();
    return MusicTrack(QJsonObject{
        {QStringLiteral("title"), title.isEmpty() ? QString::fromUtf8(kDefaultLinkTitle) : title},
        {QStringLiteral("src"), src},
        {QStringLiteral("kind"), QStringLiteral("url")}});
}

// The domain is looked for anywhere in the text, ignoring case, so "m.youtube.com" matches through
// "youtube.com". A match makes playMusicAt() send the link to the server instead of opening it on
// the player.
bool isStreamingSiteLink(const QString &src)
{
    for (const char *domain : kStreamingDomains)
        if (src.contains(QLatin1String(domain), Qt::CaseInsensitive))
            return true;
    return false;
}

// The comparison is exact and case-sensitive. playSyncedSource() relies on it to refuse names from
// the room that are not in the built-in table.
bool isBuiltInMusicAsset(const QString &name)
{
    for (const BuiltInMusicTrack &t : builtInMusicTracks)
        if (name == QLatin1String(t.src))
            return true;
    return false;
}

// ---- playing a playlist entry ---------------------------------------------

namespace {
// A playlist entry on the player: a local file, a network address or a built-in asset.
QCoro::Task<> playTrack(audio::AudioPlayer &player, QString kind, QString src, double volume)
{
    // Only "file" and "url" are told apart; any other kind, the default "asset" included, is
    // played as an asset name.
    if (kind == QLatin1String("file"))
        co_await player.playFile(src, volume);
    else if (kind == QLatin1String("url"))
        co_await player.playUrl(QUrl(src), volume);
    else
        co_await player.playAsset(src, volume);
}
} // namespace

QCoro::Task<> VoiceRoomState::playMusicAt(int index)
{
    QPointer<VoiceRoomState> self = this;
    const QList<MusicTrack> tracks = music_.allTracks();
    const int n = int(tracks.size());
    if (n == 0)
        co_return;
    // Wraps in both directions, since % keeps the sign of a negative index: with 5 tracks, -1
    // gives 4, 5 gives 0 and 7 gives 2.
    const int i = ((index % n) + n) % n;
    const MusicTrack track = tracks.at(i);
    // The number identifies this start. stillOurs() compares it with musicStarts_ after a wait, so
    // a start that was overtaken leaves the newer one's state alone. self is tested first there
    // because the other conditions read members of the room.
    const quint64 start = takeMusicPlayer();
    auto stillOurs = [&] {
        return self && mounted() && !leaving_ && musicStarts_ == start;
    };

    const auto stopped = co_await attempt(musicPlayer_->stop());
    if (!stillOurs())
        co_return;
    if (stopped.failed()) {
        report(stopped.failure());
        co_return;
    }

    const QString kind = track.kind();
    const QString src = track.src();
    const QString title = track.title();
    // Decided once for the whole start: flipping the broadcast switch while the track loads does
    // not change whether this one is shared. Visitors do not share, whatever the switch says.
    const bool sharing = presence_.myRole() != RoomRole::Visitor && music_.broadcast();
    const QString me = session_.nickname();

    // A streaming-site link is not given to the player. It goes to the server, and the resolved
    // track returns as a synced state with fromYtDlp set, which takeSyncedMusic() starts even for
    // the user who sent it.
    if (kind == QLatin1String("url") && isStreamingSiteLink(src)) {
        if (!sharing) {
            // The player was stopped above: say so.
            music_.change([](MusicData &d) {
                d.playing = false;
                d.origin = MusicOrigin::Nothing;
            });
            report(QString::fromUtf8(kLinkNeedsBroadcast));
            co_return;
        }
        music_.change([&](MusicData &d) {
            d.trackIndex = i;
            d.title = QString::fromUtf8(kPreparingLink);
            d.djNickname = me;
        });
        // The server answers everyone, this user too, with the resolved track.
        const auto sent = co_await attempt(
            event(QString::fromLatin1(kBroadcastEvent),
                  jsonMap(QStringLiteral("action"), QStringLiteral("play"), QStringLiteral("title"),
                          title, QStringLiteral("kind"), kind, QStringLiteral("src"), src)));
        // The start number is left out of this test so that a failed request is still reported
        // after another track took over. It is checked below before the title and DJ are cleared,
        // which would otherwise wipe the newer track's.
        if (!self || !mounted() || leaving_)
            co_return;
        if (sent.failed()) {
            // Nothing is being prepared any more.
            if (musicStarts_ == start)
                music_.change([](MusicData &d) {
                    d.playing = false;
                    d.title.reset();
                    d.djNickname.reset();
                    d.origin = MusicOrigin::Nothing;
                });
            report(sent.failure());
        }
        co_return;
    }

    // The old track was stopped above and the new one has not started: until the player
    // says it plays, nothing does, however long it takes.
    music_.change([](MusicData &d) {
        d.playing = false;
        d.origin = MusicOrigin::Nothing;
    });
    const auto started = co_await attempt(playTrack(*musicPlayer_, kind, src, music_.volume()));
    if (!stillOurs())
        co_return;
    if (started.failed()) {
        report(started.failure());
        co_return;
    }

    // The index, title and origin are written only once the player has started, so a track that
    // fails to start leaves trackIndex at the earlier entry.
    music_.change([&](MusicData &d) {
        d.trackIndex = i;
        d.playing = true;
        d.title = title;
        d.djNickname = sharing ? std::optional<QString>(me) : std::nullopt;
        d.origin = sharing ? MusicOrigin::SharedByMe : MusicOrigin::PlayedHere;
    });
    if (!sharing)
        co_return;

    QJsonObject request;
    if (kind == QLatin1String("file")) {
        // The file is read after playback began, so a read failure costs only the sharing: the
        // track goes on here and keepMusicLocal() removes the DJ name.
        const auto read = co_await attempt(platformReadLocalFile(src, kMaxBroadcastMusicBytes));
        if (!stillOurs())
            co_return;
        if (read.failed()) {
            keepMusicLocal(start);
            report(read.failure());
            co_return;
        }
        // A read that succeeds but returns no bytes is shown as a file too large to share, not as
        // a read error.
        if (!read.value().bytes) {
            keepMusicLocal(start);
            report(QString::fromUtf8(kFileTooLarge));
            co_return;
        }
        // Listeners cannot open a path on this device, so the content travels as kind "bytes".
        // Base64 turns every 3 bytes into 4 characters: 3,000,000 bytes become 4,000,000
        // characters.
        request =
            jsonMap(QStringLiteral("action"), QStringLiteral("play"), QStringLiteral("title"),
                    title, QStringLiteral("kind"), QStringLiteral("bytes"),
                    QStringLiteral("base64"), QString::fromLatin1(read.value().bytes->toBase64()));
    } else {
        request = jsonMap(QStringLiteral("action"), QStringLiteral("play"), QStringLiteral("title"),
                          title, QStringLiteral("kind"), kind, QStringLiteral("src"), src);
    }
    // Detached, so playMusicAt() ends without waiting for the upload. The start number goes along,
    // because another track may have begun by the time the answer arrives.
    detach(shareMusic(std::move(request), start));
}

QCoro::Task<> VoiceRoomState::shareMusic(QJsonObject request, quint64 start)
{
    QPointer<VoiceRoomState> self = this;
    const auto sent = co_await attempt(event(QString::fromLatin1(kBroadcastEvent), request));
    // Success needs no step here, since the state already says SharedByMe. A failure is reported
    // even when the track has changed meanwhile; keepMusicLocal() checks the number itself.
    if (!self || !mounted() || leaving_ || !sent.failed())
        co_return;
    keepMusicLocal(start);
    report(sent.failure());
}

// Turns a shared track into a local one without touching playback. It does nothing when a newer
// start took the player or the music is no longer marked as shared by this user.
void VoiceRoomState::keepMusicLocal(quint64 start)
{
    if (musicStarts_ != start || music_.origin() != MusicOrigin::SharedByMe)
        return;
    music_.change([](MusicData &d) {
        d.djNickname.reset();
        d.origin = MusicOrigin::PlayedHere;
    });
}

QCoro::Task<> VoiceRoomState::addSongs(QList<MusicTrack> tracks)
{
    if (tracks.isEmpty())
        co_return;
    // The length before appending is the position of the first new track: with 6 tracks in the
    // list, the additions begin at index 6.
    const int first = int(music_.allTracks().size());
    music_.change([&](MusicData &d) { d.addedTracks.append(tracks); });
    co_await playMusicAt(first);
}

// The order of the tests decides what follows: the room's DJ first, then an empty playlist,
// repeat, shuffle, and last the next entry. Repeat therefore wins when shuffle is on too.
QCoro::Task<> VoiceRoomState::onMusicTrackComplete()
{
    // A track of the room's DJ is followed by whatever the DJ plays next; if every listener
    // went on by its own playlist, each staff listener would broadcast over the others.
    if (music_.origin() == MusicOrigin::FromRoom) {
        music_.change([](MusicData &d) {
            d.playing = false;
            d.origin = MusicOrigin::Nothing;
        });
        co_return;
    }
    const int n = int(music_.allTracks().size());
    if (n == 0) {
        music_.change([](MusicData &d) { d.playing = false; });
        co_return;
    }
    if (music_.repeat()) {
        co_await playMusicAt(music_.trackIndex());
        co_return;
    }
    // The draw covers 0 to n - 1 and includes the current track, so the same one can come again. A
    // single track skips the draw and ends below like the end of the playlist.
    if (music_.shuffle() && n > 1) {
        const int pick = config_.shufflePick ? config_.shufflePick(n)
                                             : int(QRandomGenerator::global()->bounded(n));
        co_await playMusicAt(pick);
        co_return;
    }
    const int next = music_.trackIndex() + 1;
    // The check has to come before playMusicAt(), which would wrap: after index 4 of 5 tracks,
    // next is 5 and would start entry 0 again.
    if (next >= n) {
        // The playlist does not wrap at its natural end.
        music_.change([](MusicData &d) { d.playing = false; });
        co_return;
    }
    co_await playMusicAt(next);
}

// ---- the room's shared music ----------------------------------------------

QCoro::Task<> VoiceRoomState::applySyncedMusic(MusicSyncState syncState)
{
    QPointer<VoiceRoomState> self = this;
    const std::optional<quint64> start = takeSyncedMusic(syncState);
    if (!start)
        co_return;
    // A shared copy keeps the signal object alive during the wait even if the room is destroyed
    // meanwhile; self then ends the loop.
    const std::shared_ptr<SettleSignal> settles = syncedMusicSettles_;
    // Signals for older starts also wake this loop, so the number is compared again each time. A
    // settled number above this one counts as well, because the newer start has overtaken it.
    while (self && syncedMusicSettled_ < *start)
        co_await signalWithin(settles.get(), &SettleSignal::settled, std::chrono::milliseconds(-1));
}

// Applies a state without suspending. It returns the number of the queued start for
// applySyncedMusic() to wait on, or nothing when the state starts no playback: a pause or stop, my
// own echo, music muted here, or a repeat.
std::optional<quint64> VoiceRoomState::takeSyncedMusic(const MusicSyncState &syncState)
{
    const std::optional<QString> djId = syncState.djId();
    const bool fromMe = djId && *djId == session_.id();

    if (!syncState.playing()) {
        // The echo of my own pause or stop.
        if (fromMe)
            return std::nullopt;
        // A pause keeps the title, DJ and origin so that the track still shows as the room's; a
        // stop clears all three.
        const bool paused = syncState.paused();
        takeMusicPlayer();
        // Both end at once (and end a start under way); separate calls: a conditional between
        // two tasks in one expression is destroyed twice by some compilers.
        if (paused)
            detach(ignoreFailure(musicPlayer_->pause(), "the player is shown paused"));
        else
            detach(ignoreFailure(musicPlayer_->stop(), "the player is shown stopped"));
        music_.change([&](MusicData &d) {
            d.playing = false;
            if (!paused) {
                d.djNickname.reset();
                d.title.reset();
                d.origin = MusicOrigin::Nothing;
            }
        });
        return std::nullopt;
    }

    // Has to be read before the change below overwrites playing, or the test for a repeated state
    // would compare with the new value.
    const bool wasPlaying = music_.playing();
    music_.change([&](MusicData &d) {
        d.djNickname = syncState.djNickname();
        d.title = syncState.title();
        d.playing = !d.mutedForMe;
    });
    // My own broadcast coming back: it already plays here. A link the server resolved for me
    // plays now.
    if (fromMe && !syncState.fromYtDlp())
        return std::nullopt;
    // While muted, the DJ and title are updated but the player is left alone and playing stays
    // false. That makes the first playing state after unmuting start the music, even if its id is
    // the last one synced.
    if (music_.mutedForMe())
        return std::nullopt;
    const std::optional<qint64> id = syncState.id();
    // A state with the same id as the last one does not restart a track that is already playing. A
    // state without an id is never taken for a repeat, so it starts again.
    if (id && id == music_.lastSyncedId() && wasPlaying)
        return std::nullopt;
    music_.change([&](MusicData &d) { d.lastSyncedId = id; });

    const quint64 start = takeMusicPlayer();
    // There is one slot, not a queue: a newer state overwrites a waiting one, so a burst of
    // changes starts only the latest.
    nextSyncedMusic_ = SyncedMusicStart{syncState, fromMe, start};
    // An idle loop is launched, and a start under way is stopped once. During the rest nothing is
    // needed, because the loop reads the slot when the rest is over.
    if (syncedMusicPhase_ == SyncedMusicPhase::Idle) {
        detach(runSyncedMusicStarts());
    } else if (syncedMusicPhase_ == SyncedMusicPhase::Starting && !syncedMusicInterrupted_) {
        // The start under way is for an older state: end its wait now rather than let it
        // finish only to be stopped.
        syncedMusicInterrupted_ = true;
        detach(ignoreFailure(musicPlayer_->stop(), "a newer state starts the player"));
    }
    return start;
}

// Starts synced tracks one after another until the slot is empty. takeSyncedMusic() launches it
// only in the Idle phase, so two loops do not compete for the player.
QCoro::Task<> VoiceRoomState::runSyncedMusicStarts()
{
    QPointer<VoiceRoomState> self = this;
    QElapsedTimer sinceStart;
    while (nextSyncedMusic_) {
        // The timer is invalid until a first start, so a lone state plays without delay. Later
        // ones wait for what is left of the gap: with a gap of 500 ms and 120 ms passed, the rest
        // is 380 ms.
        if (sinceStart.isValid()) {
            // States came while the last one started: the newest of them starts after a rest.
            const auto rested = std::chrono::milliseconds(sinceStart.elapsed());
            if (rested < config_.syncedMusicRestartGap) {
                syncedMusicPhase_ = SyncedMusicPhase::Resting;
                co_await delay(config_.syncedMusicRestartGap - rested);
                if (!self)
                    co_return;
                if (!nextSyncedMusic_)
                    break;
            }
        }
        const SyncedMusicStart job = std::move(*nextSyncedMusic_);
        // Emptied before the start is awaited, so that a state arriving meanwhile fills the slot
        // again and keeps the loop going.
        nextSyncedMusic_.reset();
        syncedMusicPhase_ = SyncedMusicPhase::Starting;
        syncedMusicInterrupted_ = false;
        // The states queued before this one were overtaken by it.
        settleSyncedMusicStarts(job.start - 1);
        // A pause or a local track may have taken the player since this state was queued. The
        // start is then skipped but still settled below, or applySyncedMusic() would go on waiting
        // for it.
        if (musicStarts_ == job.start && mounted()) {
            sinceStart.start();
            const auto played = co_await attempt(playSyncedSource(job.state));
            if (!self)
                co_return;
            // Checked again after the wait: the failure of an interrupted start is neither logged
            // nor allowed to mark the newer music as stopped.
            if (mounted() && musicStarts_ == job.start) {
                if (played.failed()) {
                    qCDebug(lcRoom).noquote()
                        << QString::fromLatin1(kSyncErrorLine) + played.failure().text();
                    // Nothing plays: the line must not say that the DJ is heard.
                    music_.change([](MusicData &d) {
                        d.playing = false;
                        d.origin = MusicOrigin::Nothing;
                    });
                } else {
                    music_.change([&](MusicData &d) {
                        // A resolved link that this user sent counts as SharedByMe, so
                        // onMusicTrackComplete() goes on with the playlist at its end instead of
                        // leaving the next track to a DJ.
                        d.origin = job.fromMe ? MusicOrigin::SharedByMe : MusicOrigin::FromRoom;
                    });
                }
            }
        }
        settleSyncedMusicStarts(job.start);
    }
    // No wait lies between the last look at the slot and this line, so a state cannot arrive
    // unseen in between; the next one finds Idle and launches a new loop.
    syncedMusicPhase_ = SyncedMusicPhase::Idle;
}

// The settled number only grows: at 7, a call with 5 is ignored, while 9 releases the waits for
// both 8 and 9.
void VoiceRoomState::settleSyncedMusicStarts(quint64 upTo)
{
    if (upTo <= syncedMusicSettled_)
        return;
    // Stored before the signal, because a woken applySyncedMusic() compares this number to decide
    // whether to stop waiting.
    syncedMusicSettled_ = upTo;
    Q_EMIT syncedMusicSettles_->settled();
}

QCoro::Task<> VoiceRoomState::playSyncedSource(MusicSyncState syncState)
{
    QPointer<VoiceRoomState> self = this;
    const quint64 start = musicStarts_;
    co_await musicPlayer_->stop();
    // self is tested before the member is read. Throwing keeps an overtaken start from going on to
    // play its source over the newer one.
    if (!self || musicStarts_ != start)
        throw Failure(QString::fromUtf8(audio::kPlayInterruptedText));

    const double volume = music_.volume();
    const QString kind = syncState.kind();
    const QString src = syncState.src();
    const std::optional<QString> base64 = syncState.base64();
    // Both the kind and a non-empty text are needed. A "bytes" state without the text falls
    // through to src below.
    if (kind == QLatin1String("bytes") && base64) {
        // A file of at most the broadcast limit; a longer text is not even decoded.
        if (base64->size() > kMaxSyncedMusicBase64)
            throw Failure(QStringLiteral("Exception: the shared file is larger than %1 bytes")
                              .arg(kMaxBroadcastMusicBytes));
        // Strict decoding turns an invalid character into a failure, where the default would skip
        // it and pass damaged audio to the player.
        const auto decoded = QByteArray::fromBase64Encoding(
            base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Failure(QStringLiteral("Exception: the shared file is not valid Base64"));
        co_await musicPlayer_->playBytes(*decoded, volume);
        co_return;
    }
    if (kind == QLatin1String("url") && !src.isEmpty()) {
        const QUrl url(src);
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            throw Failure(QStringLiteral("Exception: not a web address: ") + src);
        co_await musicPlayer_->playUrl(url, volume);
        co_return;
    }
    // Every kind not handled above ends here, "file" included, so a path sent by another device is
    // refused unless it equals a built-in name.
    if (!src.isEmpty()) {
        // An asset name, never a path.
        if (!isBuiltInMusicAsset(src))
            throw Failure(QStringLiteral("Exception: not a built-in track: ") + src);
        co_await musicPlayer_->playAsset(src, volume);
        co_return;
    }
    throw Failure(QStringLiteral("Exception: the music state names nothing to play"));
}

// ---- the player's switches ------------------------------------------------

QCoro::Task<> VoiceRoomState::pauseMusic(MusicPauseReach reach)
{
    QPointer<VoiceRoomState> self = this;
    // Staff pause the room's music, whoever plays it: a master stops another DJ's track, and
    // a DJ whose file stayed local still stops what he shared before.
    const bool tellRoom = presence_.myRole() != RoomRole::Visitor &&
                          (reach == MusicPauseReach::Room || music_.broadcast());
    // Taking the player first makes a start still under way see that it was overtaken, so it
    // cannot mark the music as playing after the pause.
    takeMusicPlayer();
    co_await ignoreFailure(musicPlayer_->pause(), "a player that cannot pause is shown paused");
    if (!self || !mounted())
        co_return;
    // Only playing changes; title, DJ and origin stay, as for a paused track. The room is told
    // after this, and an echo carrying this user's id is ignored by takeSyncedMusic().
    music_.change([](MusicData &d) { d.playing = false; });
    if (tellRoom)
        detach(ignoreFailure(event(QString::fromLatin1(kBroadcastEvent),
                                   jsonMap(QStringLiteral("action"), QStringLiteral("pause"))),
                             "the room follows the next broadcast"));
}

void VoiceRoomState::toggleMusicShuffle()
{
    music_.change([](MusicData &d) { d.shuffle = !d.shuffle; });
}

void VoiceRoomState::toggleMusicRepeat()
{
    music_.change([](MusicData &d) { d.repeat = !d.repeat; });
}

void VoiceRoomState::toggleBroadcastMusic()
{
    // Nothing is sent: the switch decides what the next start does.
    music_.change([](MusicData &d) { d.broadcast = !d.broadcast; });
}

void VoiceRoomState::toggleAutoDuckMusic()
{
    // Taken before the change, because the notice below needs the new setting.
    const bool on = !music_.autoDuck();
    music_.change([&](MusicData &d) { d.autoDuck = on; });
    // The player's volume changes at the next slider move or speaker change.
    showMicNotice(QString::fromUtf8(on ? kDuckOnNotice : kDuckOffNotice));
}

double VoiceRoomState::musicPlayerVolume(double chosen) const
{
    // Ducking needs both the switch and at least one active speaker: a chosen 0.5 is then sent as
    // 0.11, and otherwise stays 0.5.
    return music_.autoDuck() && !voice_.activeSpeakers().isEmpty() ? chosen * kDuckFactor : chosen;
}

void VoiceRoomState::setMusicVolume(double volume)
{
    // The stored volume is the user's choice, not the ducked one, so ducking does not wear it down
    // over repeated calls.
    music_.change([&](MusicData &d) { d.volume = volume; });
    detach(musicPlayer_->setVolume(musicPlayerVolume(volume)));
}

void VoiceRoomState::setMusicVolumeExactly(double volume)
{
    music_.change([&](MusicData &d) { d.volume = volume; });
    // Sends the value as given, even while someone speaks and automatic ducking is on.
    detach(musicPlayer_->setVolume(volume));
}

QCoro::Task<> VoiceRoomState::toggleMusicMutedForMe()
{
    QPointer<VoiceRoomState> self = this;
    const bool muted = !music_.mutedForMe();
    // Set before the player is stopped, so a synced state that arrives during the wait already
    // finds the music muted and starts nothing.
    music_.change([&](MusicData &d) { d.mutedForMe = muted; });
    // Unmuting starts nothing.
    if (!muted)
        co_return;
    takeMusicPlayer();
    co_await ignoreFailure(musicPlayer_->stop(), "a player that cannot stop is shown stopped");
    // The title and DJ stay as they are, so the room's track can still be shown while nothing
    // plays here.
    if (self && mounted())
        music_.change([](MusicData &d) {
            d.playing = false;
            d.origin = MusicOrigin::Nothing;
        });
}

} // namespace tilmo
