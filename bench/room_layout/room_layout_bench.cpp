// The standard room layout at 890 × 700 with 12 occupied seats, 4 of them speaking (ripples
// behind all four, tier rings around the VIPs among them). Prints frames per second and CPU
// time per frame:
//  - live: the real frame clock runs the effects for a few seconds, the window repaints what
//    they dirty, as on screen;
//  - stepped: the clocks are set frame by frame and the dirty regions painted at once, so
//    the figure is the cost of a frame, not the 60 Hz clock;
//  - whole window: every frame repaints the whole room (the worst case).
// Run by hand: build/bench/room_layout/bench_room_layout [seconds]   (offscreen unless a
// display is set)

#include "bench/support/bench_probe.h"
#include "platform/base/assets.h"
#include "platform/base/config.h"
#include "platform/socketio/socket_channel.h"
#include "platform/ui/animation_controller.h"
#include "room/standard/seat_grid.h"
#include "room/standard/standard_room_view.h"
#include "room/state/voice_room_state.h"
#include "room/voice_room.h"
#include "shell/tilmo.h"
#include "tests/support/room_test_seam.h"
#include "vip/speaking_aura.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace tilmo;

namespace {
using bench::cpuSeconds;
using bench::QuietChannel;
using bench::FrameCounter;

constexpr int kSeats = 12;
constexpr int kWidth = 890;
constexpr int kHeight = 700;
constexpr double kFrameSeconds = 1.0 / 60;
const char *const kTiers[] = {"owner", "king", "queen", "none"};
const char *const kRoles[] = {"owner",   "master",        "admin",
                              "visitor", "female_master", "super_admin"};
const char *const kSpeakers[] = {"s1", "s4", "s7", "s10"};

void setSpeakers(VoiceRoomState &s, bool speaking)
{
    RoomTestSeam(s).voice([&](VoiceData &d) {
        d.activeSpeakers.clear();
        if (speaking)
            for (const char *id : kSpeakers)
                d.activeSpeakers.insert(QString::fromLatin1(id));
    });
}

void fillRoom(VoiceRoomState &s)
{
    RoomTestSeam seam(s);
    QList<PresenceUser> users;
    QList<SeatEntry> seats;
    for (int i = 1; i <= kSeats; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        users.append(PresenceUser(QJsonObject{{"id", id},
                                              {"nickname", QStringLiteral("ضيف %1").arg(i)},
                                              {"role", kRoles[i % 6]},
                                              {"vip_tier", kTiers[i % 4]},
                                              {"avatar", i + 2},
                                              {"seat_no", i}}));
        seats.append(SeatEntry(
            QJsonObject{{"seat_no", i}, {"session_id", id}, {"locked", false}, {"muted", false}}));
    }
    seam.presence([&](PresenceData &d) {
        d.users = users;
        d.ready = true;
    });
    seam.seats([&](SeatsData &d) { d.seats = seats; });
    setSpeakers(s, true);
    seam.clearBanner();
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

void report(const char *scene, int frames, double wallMs, double cpuMs)
{
    std::printf("%-26s %5d frames  %7.3f ms/frame  %7.3f ms CPU/frame  %8.1f fps\n", scene, frames,
                wallMs / frames, cpuMs / frames, frames * 1000.0 / wallMs);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    Tilmo::applyAppSettings(app);
    // Nothing is served here: requests fail at once and the poll is stopped.
    setBackendBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    VoiceRoomConfig &config = defaultVoiceRoomConfig();
    config.channelFactory = [](const QString &, socketio::SocketIoOptions) {
        return std::unique_ptr<socketio::SocketChannel>(new QuietChannel);
    };
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 3.0;

    VoiceRoom room(SessionInfo(QJsonObject{
                       {"id", "me"}, {"token", "t"}, {"nickname", "أنا"}, {"role", "master"}}),
                   RoomInfo(QJsonObject{{"id", 1}, {"name", "Velora Lounge"}}));
    room.resize(kWidth, kHeight);
    room.show();
    settle();
    VoiceRoomState &s = *room.roomState();
    RoomTestSeam(s).holdStill();
    fillRoom(s);
    settle();
    SeatGrid *grid = room.view()->seatGrid();
    std::printf("standard room %dx%d, %d seats occupied, %d speaking (%d in the VIP form)\n",
                kWidth, kHeight, kSeats, int(std::size(kSpeakers)),
                int(std::count_if(std::begin(kSpeakers), std::end(kSpeakers), [&](const char *id) {
                    return grid->ringsOf(QString::fromLatin1(id))
                        ->showsRings(grid->look(QString::fromLatin1(id).mid(1).toInt() - 1).tier);
                })));

    // Live: the frame clock drives the effects.
    {
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        // Speaking starts again on the live clock.
        setSpeakers(s, false);
        settle();
        setSpeakers(s, true);
        settle();
        FrameCounter counter;
        room.installEventFilter(&counter);
        QElapsedTimer wall;
        const double cpu0 = cpuSeconds();
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double wallMs = wall.nsecsElapsed() / 1e6;
        const double cpuMs = (cpuSeconds() - cpu0) * 1e3;
        room.removeEventFilter(&counter);
        report("live, frame clock", std::max(1, counter.frames), wallMs, cpuMs);
        std::printf("%-26s CPU busy %.1f %% of one core\n", "", 100.0 * cpuMs / wallMs);
    }

    // Stepped: set the clocks as a 60 Hz tick would, paint what they dirtied.
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    auto step = [&](int frame) {
        const double t = frame * kFrameSeconds;
        for (const char *raw : kSpeakers) {
            const QString id = QString::fromLatin1(raw);
            grid->rippleOf(id)->controller().setValue(std::fmod(t / 1.7, 1.0));
            grid->ringsOf(id)->controller().setValue(std::fmod(t / 1.25, 1.0));
        }
    };
    {
        const int frames = int(seconds * 200);
        QElapsedTimer wall;
        const double cpu0 = cpuSeconds();
        wall.start();
        for (int f = 0; f < frames; ++f) {
            step(f);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
        }
        report("stepped, dirty regions", frames, wall.nsecsElapsed() / 1e6,
               (cpuSeconds() - cpu0) * 1e3);
    }
    {
        const int frames = int(seconds * 60);
        QElapsedTimer wall;
        const double cpu0 = cpuSeconds();
        wall.start();
        for (int f = 0; f < frames; ++f) {
            step(f);
            room.repaint();
        }
        report("stepped, whole window", frames, wall.nsecsElapsed() / 1e6,
               (cpuSeconds() - cpu0) * 1e3);
    }
    // A refresh of the stage (what a change of its topics asks for) without an effect frame.
    {
        const int frames = int(seconds * 100);
        QElapsedTimer wall;
        const double cpu0 = cpuSeconds();
        wall.start();
        for (int f = 0; f < frames; ++f) {
            RoomTestSeam(s).banners([&](BannersData &d) { d.notice = QString::number(f % 2); });
            room.view()->refresh();
        }
        report("stage refresh (no paint)", frames, wall.nsecsElapsed() / 1e6,
               (cpuSeconds() - cpu0) * 1e3);
    }
    return 0;
}
