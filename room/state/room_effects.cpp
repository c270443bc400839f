// Live reactions on screen, the contest requests, the entrances waiting to be shown and the
// one-time what's-new notice.

#include "platform/base/async.h"
#include "platform/ui/animation_controller.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

#include <QDateTime>

#include <chrono>

namespace tilmo {

namespace effects {
constexpr qsizetype kReactionLimit = 22;
constexpr const char *kLocalReactionPrefix = "loc_";
constexpr const char *kPreviewPrefix = "preview_";
constexpr const char *kOwnerTier = "owner";
constexpr const char *kOwnerRole = "owner";
constexpr const char *kMemberRole = "member";
constexpr int kPreviewAvatar = 1;
constexpr const char *kWhatsNewKey = "tilmo_whats_new_250";
constexpr const char *kSeen = "1";
} // namespace effects

using namespace effects;

// ---- live reactions ------------------------------------------------------------------------

QCoro::Task<> VoiceRoomState::sendLiveReaction(QString emoji)
{
    using namespace std::chrono;
    const qint64 micros =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QString id = QString::fromLatin1(kLocalReactionPrefix) + QString::number(micros);
    // Mine is on screen at once; the others see it when the server passes it on.
    spawnFloatingReaction(FloatingReactionRecord(jsonMap(
        QStringLiteral("id"), id, QStringLiteral("emoji"), emoji, QStringLiteral("nickname"),
        session_.nickname(), QStringLiteral("vipTier"), myVipTier())));
    co_await ignoreFailure(
        event(QStringLiteral("room:reaction"),
              jsonMap(QStringLiteral("emoji"), emoji, QStringLiteral("clientId"), id)),
        "my reaction is on my screen; the others just miss it");
}

void VoiceRoomState::spawnFloatingReaction(const FloatingReactionRecord &record)
{
    if (!mounted() || leaving_)
        return;
    const QString id = record.id();
    if (id.isEmpty())
        return;
    for (const FloatingReactionRecord &shown : effects_.floatingReactions())
        if (shown.id() == id)
            return;
    QString pushedOut;
    effects_.change([&](EffectsData &d) {
        d.floatingReactions.append(record);
        if (d.floatingReactions.size() > kReactionLimit)
            pushedOut = d.floatingReactions.takeFirst().id();
    });
    // A record pushed out by the cap takes its end with it, so a burst keeps no more timers
    // running than records on screen.
    if (!pushedOut.isEmpty())
        delete reactionLifetimes_.take(pushedOut);
    auto *lifetime = new QObject(this);
    reactionLifetimes_.insert(id, lifetime);
    // On the clock the flight is drawn by, so the record outlives its flight by the same
    // margin however busy the machine is.
    ui::AnimationController::after(config_.reactionLifetime, lifetime, [this, id, lifetime] {
        reactionLifetimes_.remove(id);
        lifetime->deleteLater();
        if (!mounted())
            return;
        effects_.change([&](EffectsData &d) {
            d.floatingReactions.removeIf(
                [&](const FloatingReactionRecord &r) { return r.id() == id; });
        });
    });
}

// ---- contests ------------------------------------------------------------------------------

// The values come one by one: a struct passed by value to a coroutine is destroyed twice by
// the compiler in use (GCC 12).
QCoro::Task<bool> VoiceRoomState::startContest(QString mode, QString title, QString prize,
                                               int seconds)
{
    title = title.trimmed();
    if (title.isEmpty())
        co_return false;
    co_await event(QStringLiteral("contest:start"),
                   jsonMap(QStringLiteral("mode"), mode, QStringLiteral("title"), title,
                           QStringLiteral("prize"), prize.trimmed(), QStringLiteral("seconds"),
                           seconds));
    co_return true;
}

QCoro::Task<> VoiceRoomState::endContest()
{
    co_await event(QStringLiteral("contest:end"));
}

QCoro::Task<> VoiceRoomState::declareContestWinner(PresenceUser winner)
{
    // Both as the user's presence entry holds them.
    co_await event(QStringLiteral("contest:win"),
                   jsonMap(QStringLiteral("winnerNickname"),
                           winner.value(QStringLiteral("nickname")), QStringLiteral("winnerRole"),
                           winner.value(QStringLiteral("role"))));
}

// ---- entrances -----------------------------------------------------------------------------

void VoiceRoomState::previewEntrance(const QString &tier, const QString &nickname)
{
    if (!mounted())
        return;
    const QString id =
        QString::fromLatin1(kPreviewPrefix) + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString role =
        QString::fromLatin1(tier == QLatin1String(kOwnerTier) ? kOwnerRole : kMemberRole);
    const EntryAnnouncement preview(jsonMap(QStringLiteral("id"), id, QStringLiteral("nickname"),
                                            nickname, QStringLiteral("avatar"), kPreviewAvatar,
                                            QStringLiteral("role"), role, QStringLiteral("vipTier"),
                                            tier, QStringLiteral("customAvatarUrl"), QString()));
    // The queue's limit does not hold for a preview.
    effects_.change([&](EffectsData &d) { d.entryQueue.prepend(preview); });
}

void VoiceRoomState::finishEntrance()
{
    if (!mounted() || leaving_ || effects_.entryQueue().isEmpty())
        return;
    effects_.change([](EffectsData &d) { d.entryQueue.removeFirst(); });
}

// ---- the what's-new notice -----------------------------------------------------------------

QCoro::Task<> VoiceRoomState::offerWhatsNew()
{
    if (!config_.storeRead)
        co_return;
    QPointer<VoiceRoomState> self = this;
    const auto stored = co_await attempt(config_.storeRead(QString::fromLatin1(kWhatsNewKey)));
    // A store that cannot be read shows nothing rather than showing it every time.
    if (!self || stored.failed() || stored.value() == QLatin1String(kSeen))
        co_return;
    co_await delay(config_.whatsNewDelay);
    if (!self || !mounted() || leaving_)
        co_return;
    // Written as the dialog opens: a user who left before it came still gets it next time.
    if (config_.storeWrite)
        detach(ignoreFailure(
            config_.storeWrite(QString::fromLatin1(kWhatsNewKey), QString::fromLatin1(kSeen)),
            "the notice shows again next time, nothing worse"));
    screen_->showWhatsNew();
}

} // namespace tilmo
