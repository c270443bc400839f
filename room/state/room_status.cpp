// My status, reading the room log, and the two microphone restarts of the tools menus.

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "shell/look_helpers.h"

#include <array>

namespace tilmo {

namespace status {
// The selectable statuses, in the order the menus offer them; labels come from the look helpers.
constexpr std::array<const char *, 6> kChoices{"online", "busy",    "away",
                                               "eating", "driving", "sleeping"};

constexpr const char *kStatusChanged = "تم تغيير حالتك إلى: ";
constexpr const char *kNotSeated = "اصعد على المايك أولاً";
constexpr const char *kMicRefreshed = "🔄 تم إنعاش صوت المايك بنجاح";
constexpr const char *kMicOffNothingRefreshed = "المايك مغلق؛ سيعمل بالإعدادات الحالية عند تشغيله";
constexpr const char *kStereoOn = "🎧 تم تفعيل وضع ستريو ميكس / الأغاني (Hi-Fi بدون كتم أو تقطيع)";
constexpr const char *kStereoOff =
    "🎙️ تم تفعيل وضع الكلام الصافي (Voice HD)";
// toggleStereoMusicMode() stores "1" for on and "0" for off under this key.
constexpr const char *kStereoKey = "tilmo_stereo_mode";

QString labelOf(const QString &key)
{
    return userStatusSpec(key).label;
}
} // namespace status

using namespace status;

const QStringList &VoiceRoomState::myStatusChoices()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const QStringList choices = [] {
        QStringList keys;
        for (const char *key : kChoices)
            keys << QString::fromLatin1(key);
        return keys;
    }();
    return choices;
}

voice::AudioCaptureOptions VoiceRoomState::currentCaptureOptions() const
{
    const bool stereo = voice_.stereoMusicMode();
    voice::AudioCaptureOptions options;
    // Echo cancellation, noise suppression and gain control are meant for speech and would damage
    // music, so stereo mode turns all three off. The other two options are the same in both modes.
    // The mode is read at each call, so a running microphone takes a new mode only when it is
    // switched again.
    options.echoCancellation = !stereo;
    options.noiseSuppression = !stereo;
    options.autoGainControl = !stereo;
    options.highPassFilter = false;
    options.typingNoiseDetection = true;
    return options;
}

QCoro::Task<> VoiceRoomState::setMyStatus(QString status)
{
    // Set before the emit, so the user's own views follow at once without waiting for the server.
    presence_.change([&](PresenceData &d) { d.myStatus = status; });
    QPointer<VoiceRoomState> self = this;
    const auto sent = co_await attempt(
        event(QStringLiteral("presence:status"), jsonMap(QStringLiteral("status"), status)));
    if (!self)
        co_return;
    // The status stays as chosen; the next presence load brings the server's.
    if (sent.failed())
        report(sent.failure());
    else
        showMicNotice(QString::fromUtf8(kStatusChanged) + labelOf(status));
}

QCoro::Task<> VoiceRoomState::readNotices()
{
    // Takes the ids of the notices held at this moment; the overload below picks out the unread
    // ones.
    QList<QJsonValue> ids;
    for (const RoomNotice &notice : chat_.notices())
        ids.append(notice.idValue());
    co_await readNotices(std::move(ids));
}

QCoro::Task<> VoiceRoomState::readNotices(QList<QJsonValue> shownIds)
{
    // The notices are copied out first, because the chat's list may change during the waits of the
    // sending loop.
    QList<RoomNotice> unread;
    // With 4, 5 and 6 shown, 5 already read and 7 not among the shown ids, only 4 and 6 are sent.
    for (const RoomNotice &notice : chat_.notices())
        if (notice.isMap() && notice.unread() && shownIds.contains(notice.idValue()))
            unread.append(notice);
    QPointer<VoiceRoomState> self = this;
    for (const RoomNotice &notice : unread) {
        const auto read = co_await attempt(event(QStringLiteral("notifications:read"),
                                                 jsonMap(QStringLiteral("id"), notice.idValue())));
        if (!self)
            co_return;
        // The first failure ends the run: notices acknowledged before it stay read, the rest are
        // not sent, and no refresh follows.
        if (read.failed()) {
            report(read.failure());
            co_return;
        }
        if (!mounted() || leaving_)
            co_return;
    }
    co_await refresh();
}

// Switches the microphone off, waits and switches it on with the current options. True means it
// was switched on again; false means it was left alone or stayed off. A failed switch throws, so
// callers wrap this in attempt() and call followMic() afterwards.
QCoro::Task<bool> VoiceRoomState::restartMic(std::chrono::milliseconds gap)
{
    QPointer<VoiceRoomState> self = this;
    voice::LocalParticipant *local = liveRoom_->localParticipant();
    if (!local)
        co_return false;
    co_await local->setMicrophoneEnabled(false, currentCaptureOptions());
    co_await delay(gap);
    // A leave, a switch-off or a lost seat in the gap keeps the microphone off.
    if (!self || leaving_ || !voice_.micOn() || !allowed())
        co_return false;
    // Fetched again, because the participant may have gone or been replaced during the waits.
    local = liveRoom_->localParticipant();
    if (!local)
        co_return false;
    co_await local->setMicrophoneEnabled(true, currentCaptureOptions());
    co_return true;
}

QCoro::Task<> VoiceRoomState::refreshMicAudio()
{
    if (!allowed() || !voice_.connected() || !liveRoom_->localParticipant()) {
        report(QString::fromUtf8(kNotSeated));
        co_return;
    }
    // A microphone the user switched off stays off: it is captured afresh, with the current
    // options, the next time it is switched on. Nothing was refreshed, and the notice says so.
    if (!voice_.micOn()) {
        showMicNotice(QString::fromUtf8(kMicOffNothingRefreshed));
        co_return;
    }
    QPointer<VoiceRoomState> self = this;
    const auto restarted = co_await attempt(restartMic(config_.refreshMicGap));
    if (!self)
        co_return;
    // Comes before the outcome is looked at: a restart can fail between off and on, and the
    // microphone is then not in the state it started from.
    followMic();
    if (restarted.failed()) {
        report(restarted.failure());
        co_return;
    }
    if (leaving_)
        co_return;
    // False needs no notice, as the restart was given up on purpose, for example after a
    // switch-off in the gap.
    if (restarted.value())
        showMicNotice(QString::fromUtf8(kMicRefreshed));
}

QCoro::Task<> VoiceRoomState::toggleStereoMusicMode()
{
    const bool on = !voice_.stereoMusicMode();
    // The flag must change before the restart, since restartMic() gets its capture options from
    // it.
    voice_.change([&](VoiceData &d) { d.stereoMusicMode = on; });
    QPointer<VoiceRoomState> self = this;
    if (config_.storeWrite) {
        co_await ignoreFailure(config_.storeWrite(QString::fromLatin1(kStereoKey),
                                                  on ? QStringLiteral("1") : QStringLiteral("0")),
                               "the mode holds for this room without being stored");
        if (!self)
            co_return;
    }
    // Checked after the store write, during which the microphone or the seat may have changed.
    // Without a restart the mode takes effect the next time the microphone is switched on.
    if (voice_.micOn() && allowed() && voice_.connected()) {
        const auto restarted = co_await attempt(restartMic(config_.stereoRestartGap));
        if (!self)
            co_return;
        followMic();
        if (restarted.failed())
            report(restarted.failure());
    }
    // Shown even when the restart failed, because the mode itself did change; the error banner and
    // this notice are separate fields and can stand together.
    showMicNotice(QString::fromUtf8(on ? kStereoOn : kStereoOff));
}

} // namespace tilmo
