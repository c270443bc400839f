// Live reactions on screen and the entrances waiting to be shown.

#include "platform/base/async.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

#include <QDateTime>

namespace tilmo {

namespace effects {
constexpr qsizetype kReactionLimit = 22;
constexpr const char *kPreviewPrefix = "preview_";
constexpr const char *kOwnerTier = "owner";
constexpr const char *kOwnerRole = "owner";
constexpr const char *kMemberRole = "member";
constexpr int kPreviewAvatar = 1;
} // namespace effects

using namespace effects;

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
    effects_.change([&](EffectsData &d) {
        d.floatingReactions.append(record);
        if (d.floatingReactions.size() > kReactionLimit)
            d.floatingReactions.removeFirst();
    });
    QTimer::singleShot(config_.reactionLifetime, this, [this, id] {
        if (!mounted())
            return;
        effects_.change([&](EffectsData &d) {
            d.floatingReactions.removeIf(
                [&](const FloatingReactionRecord &r) { return r.id() == id; });
        });
    });
}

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
    if (!mounted() || effects_.entryQueue().isEmpty())
        return;
    effects_.change([](EffectsData &d) { d.entryQueue.removeFirst(); });
}

} // namespace tilmo
