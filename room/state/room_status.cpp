// My status, reading the room log, and the two microphone restarts of the tools menus.

#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "shell/look_helpers.h"

#include <array>

namespace tilmo {

namespace status {
// The selectable statuses, in the order the menus offer them; labels come from the look helpers.
constexpr std::array<const char *, 6> kChoices{"online", "busy", "away", "eating", "driving", "sleeping"};

constexpr const char *kStatusChanged = "تم تغيير حالتك إلى: ";
constexpr const char *kNotSeated = "اصعد على المايك أولاً";
constexpr const char *kMicRefreshed = "🔄 تم إنعاش صوت المايك بنجاح";
constexpr const char *kStereoOn = "🎧 تم تفعيل وضع ستريو ميكس / الأغاني (Hi-Fi بدون كتم أو تقطيع)";
constexpr const char *kStereoOff =
    "🎙️ تم تفعيل وضع الكلام الصافي (Voice HD)";
constexpr const char *kStereoKey = "tilmo_stereo_mode";

QString labelOf(const QString &key)
{
    return userStatusSpec(key).label;
}
} // namespace status

using namespace status;

const QStringList &VoiceRoomState::myStatusChoices()
{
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
    voice::AudioCaptureOptions options;
    options.echoCancellation = !stereoMusicMode;
    options.noiseSuppression = !stereoMusicMode;
    options.autoGainControl = !stereoMusicMode;
    options.highPassFilter = false;
    options.typingNoiseDetection = true;
    return options;
}

QCoro::Task<> VoiceRoomState::setMyStatus(QString status)
{
    myStatus = status;
    redraw();
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        co_await event(QStringLiteral("presence:status"),
                       jsonMap(QStringLiteral("status"), status));
        if (!self)
            co_return;
        showMicNotice(QString::fromUtf8(kStatusChanged) + labelOf(status));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The status stays as chosen; the next presence load brings the server's.
    if (self && failure)
        report(*failure);
}

QCoro::Task<> VoiceRoomState::readNotices()
{
    QList<RoomNotice> unread;
    for (const RoomNotice &notice : notices)
        if (notice.isMap() && notice.unread())
            unread.append(notice);
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        for (const RoomNotice &notice : unread) {
            co_await event(QStringLiteral("notifications:read"),
                           jsonMap(QStringLiteral("id"), notice.idValue()));
            if (!self || !mounted() || leaving)
                co_return;
        }
        co_await refresh();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && failure)
        report(*failure);
}

QCoro::Task<bool> VoiceRoomState::restartMic(std::chrono::milliseconds gap)
{
    QPointer<VoiceRoomState> self = this;
    voice::LocalParticipant *local = liveRoom->localParticipant();
    if (!local)
        co_return false;
    co_await local->setMicrophoneEnabled(false, currentCaptureOptions());
    co_await delay(gap);
    // A leave, a switch-off or a lost seat in the gap keeps the microphone off.
    if (!self || leaving || !micOn || !allowed())
        co_return false;
    local = liveRoom->localParticipant();
    if (!local)
        co_return false;
    co_await local->setMicrophoneEnabled(true, currentCaptureOptions());
    co_return true;
}

QCoro::Task<> VoiceRoomState::refreshMicAudio()
{
    if (!allowed() || !voiceConnected || !liveRoom->localParticipant()) {
        report(QString::fromUtf8(kNotSeated));
        co_return;
    }
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        // A microphone the user switched off stays off: it is captured afresh, with the current
        // options, the next time it is switched on.
        if (micOn) {
            const bool restarted = co_await restartMic(config.refreshMicGap);
            if (!self || leaving)
                co_return;
            if (restarted && mounted()) {
                micOn = true;
                redraw();
            }
        }
        showMicNotice(QString::fromUtf8(kMicRefreshed));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && failure)
        report(*failure);
}

QCoro::Task<> VoiceRoomState::toggleStereoMusicMode()
{
    const bool on = !stereoMusicMode;
    stereoMusicMode = on;
    redraw();
    QPointer<VoiceRoomState> self = this;
    if (config.storeWrite) {
        try {
            co_await config.storeWrite(QString::fromLatin1(kStereoKey),
                                       on ? QStringLiteral("1") : QStringLiteral("0"));
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    if (micOn && allowed() && voiceConnected) {
        std::optional<QString> failure;
        try {
            co_await restartMic(config.stereoRestartGap);
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        if (!self)
            co_return;
        if (failure)
            report(*failure);
    }
    showMicNotice(QString::fromUtf8(on ? kStereoOn : kStereoOff));
}

} // namespace tilmo
