#pragma once

// What the room benches share: the app set up offscreen with the bundled assets and a room
// channel that never connects, a room window filled with seated users, the event loop let
// settle, a bare repainted widget as the reference, and one line per figure.

#include "bench/support/bench_probe.h"
#include "platform/base/assets.h"
#include "platform/base/config.h"
#include "platform/ui/animation_controller.h"
#include "room/state/voice_room_state.h"
#include "room/voice_room.h"
#include "shell/tilmo.h"
#include "tests/support/room_test_seam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tilmo::bench {

// The app's settings and assets, a backend that answers nothing (requests fail at once) and
// rooms on the quiet channel.
inline void setUpRoomApp(QApplication &app, const QString &assetDir)
{
    setAssetRoot(assetDir);
    Tilmo::applyAppSettings(app);
    setBackendBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    VoiceRoomConfig &config = defaultVoiceRoomConfig();
    config.channelFactory = [](const QString &, socketio::SocketIoOptions) {
        return std::unique_ptr<socketio::SocketChannel>(new QuietChannel);
    };
}

// A shown room window of `size`, its poll stopped so what a bench stages stays.
inline std::unique_ptr<VoiceRoom> openRoom(QSize size, int roomId = 1)
{
    auto room = std::make_unique<VoiceRoom>(
        SessionInfo(
            QJsonObject{{"id", "me"}, {"token", "t"}, {"nickname", "أنا"}, {"role", "master"}}),
        RoomInfo(QJsonObject{{"id", roomId}, {"name", "Velora Lounge"}}));
    room->resize(size);
    room->show();
    settle();
    RoomTestSeam(*room->roomState()).holdStill();
    return room;
}

// `seats` users seated in order, with the roles and tiers of `roles` and `tiers` in turn,
// and `present` users in the room in all.
inline void seatUsers(VoiceRoomState &s, int seats, const QList<const char *> &roles,
                      const QList<const char *> &tiers, int present = 0)
{
    RoomTestSeam seam(s);
    QList<PresenceUser> users;
    QList<SeatEntry> entries;
    for (int i = 1; i <= std::max(seats, present); ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        QJsonObject user{{"id", id},
                         {"nickname", QStringLiteral("ضيف %1").arg(i)},
                         {"role", roles[i % roles.size()]},
                         {"vip_tier", tiers[i % tiers.size()]},
                         {"avatar", i % 30 + 1}};
        if (i <= seats) {
            user.insert(QStringLiteral("seat_no"), i);
            entries.append(SeatEntry(QJsonObject{
                {"seat_no", i}, {"session_id", id}, {"locked", false}, {"muted", false}}));
        }
        users.append(PresenceUser(user));
    }
    seam.presence([&](PresenceData &d) {
        d.users = users;
        d.ready = true;
    });
    seam.seats([&](SeatsData &d) { d.seats = entries; });
    seam.clearBanner();
}

inline void reportLive(const char *scene, const Live &live, const Live *reference = nullptr)
{
    std::printf("%-34s %5d frames  %7.3f ms CPU/frame  %6.1f fps  CPU %5.1f %% of a core", scene,
                live.frames, live.cpuPerFrame(), live.fps(), live.coreShare());
    if (reference && reference->coreShare() > 0)
        std::printf("  (%.1f x the bare widget)", live.coreShare() / reference->coreShare());
    std::printf("\n");
}

// The machine's load averages over 1, 5 and 15 minutes, as the system reports them: the
// figures only mean something next to how busy the machine was.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> parts = f.readAll().split(' ');
    return QString::fromLatin1(parts.mid(0, 3).join(' '));
}

// Resident set of this process, MB.
inline double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
#ifdef _WIN32
    const double page = 4096;
#else
    const double page = double(sysconf(_SC_PAGESIZE));
#endif
    return parts.value(1).toDouble() * page / (1024.0 * 1024.0);
}

} // namespace tilmo::bench
