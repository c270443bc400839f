// The desktop room at 1280 × 720 and 1920 × 1080: 12 occupied seats of which 4 speak, 200
// present users in the sidebar, 20 of them with VIP cards. For each size it prints frames per
// second and CPU per frame while the real frame clock runs the effects (as on screen), and
// the cost of one frame when the clocks are stepped and only what they dirty is painted.
// Goal: 60 fps at no more than 25 % of one core at 1280 × 720.
// Run by hand: build/bench/desktop_room/bench_desktop_room [seconds]   (offscreen unless a
// display is set)

#include "bench/support/bench_probe.h"
#include "platform/base/assets.h"
#include "platform/base/config.h"
#include "platform/ui/animation_controller.h"
#include "room/desktop/desktop_room.h"
#include "room/desktop/desktop_stage.h"
#include "room/state/voice_room_state.h"
#include "room/voice_room.h"
#include "shell/tilmo.h"
#include "tests/support/room_test_seam.h"
#include "vip/speaking_aura.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <cstdio>

using namespace tilmo;

namespace {
constexpr int kSeats = 12;
constexpr int kPresent = 200;
constexpr int kVipEvery = 10; // 20 of 200
const char *const kVipTiers[] = {"owner", "king", "queen"};
const char *const kRoles[] = {"master",        "admin",       "visitor",
                              "female_master", "super_admin", "visitor"};
const QStringList kSpeakers = {"u1", "u4", "u7", "u10"};

void pump()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

void stage(VoiceRoomState &s)
{
    RoomTestSeam seam(s);
    QList<PresenceUser> users;
    QList<SeatEntry> seats;
    for (int i = 1; i <= kPresent; ++i) {
        QJsonObject u{{"id", QStringLiteral("u%1").arg(i)},
                      {"nickname", QStringLiteral("متواجد %1").arg(i)},
                      {"role", kRoles[i % 6]},
                      {"avatar", i % 34 + 1}};
        if (i % kVipEvery == 0)
            u.insert("vip_tier", kVipTiers[(i / kVipEvery) % 3]);
        if (i <= kSeats)
            u.insert("seat_no", i);
        users << PresenceUser(u);
    }
    for (int i = 1; i <= kSeats; ++i)
        seats << SeatEntry(QJsonObject{{"seat_no", i},
                                       {"session_id", QStringLiteral("u%1").arg(i)},
                                       {"locked", false},
                                       {"muted", false}});
    seam.presence([&](PresenceData &d) {
        d.users = users;
        d.ready = true;
    });
    seam.seats([&](SeatsData &d) { d.seats = seats; });
    seam.voice([](VoiceData &d) { d.activeSpeakers.clear(); });
    pump();
    // Speaking starts on the live clock.
    seam.voice(
        [](VoiceData &d) { d.activeSpeakers = QSet<QString>(kSpeakers.begin(), kSpeakers.end()); });
    seam.clearBanner();
    pump();
}

void line(const char *scene, int frames, double wallMs, double cpuMs)
{
    std::printf("  %-24s %5d frames %8.1f fps %7.3f ms CPU/frame %6.1f %% of a core\n", scene,
                frames, frames * 1000.0 / wallMs, cpuMs / frames, 100.0 * cpuMs / wallMs);
}

void run(QSize size, double seconds)
{
    VoiceRoom room(SessionInfo(QJsonObject{
                       {"id", "me"}, {"token", "t"}, {"nickname", "أنا"}, {"role", "master"}}),
                   RoomInfo(QJsonObject{{"id", 1}, {"name", "Velora Lounge"}}));
    room.resize(size);
    room.show();
    pump();
    VoiceRoomState &s = *room.roomState();
    RoomTestSeam(s).holdStill();
    ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
    stage(s);
    TilmoVeloraDesktopRoom *desk = room.desktopView();
    std::printf("desktop room %dx%d: %d seats, %d speaking, %d present, %d VIP\n", size.width(),
                size.height(), desk->stage()->seatCount(), int(kSpeakers.size()), kPresent,
                kPresent / kVipEvery);
    // Let the sprites of a whole period be made before measuring.
    {
        QEventLoop warm;
        QTimer::singleShot(1800, &warm, &QEventLoop::quit);
        warm.exec();
    }
    {
        bench::FrameCounter counter;
        room.installEventFilter(&counter);
        QElapsedTimer wall;
        const double cpu0 = bench::cpuSeconds();
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        room.removeEventFilter(&counter);
        line("live, frame clock", std::max(1, counter.frames), wall.nsecsElapsed() / 1e6,
             (bench::cpuSeconds() - cpu0) * 1e3);
    }
    {
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
        const int frames = int(seconds * 120);
        QElapsedTimer wall;
        const double cpu0 = bench::cpuSeconds();
        wall.start();
        for (int f = 0; f < frames; ++f) {
            const double t = f / 60.0;
            for (const QString &id : kSpeakers)
                if (VeloraSpeakingAuraState *ripple = desk->stage()->rippleOf(id))
                    ripple->controller().setValue(std::fmod(t / 1.7, 1.0));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
        }
        line("stepped, dirty regions", frames, wall.nsecsElapsed() / 1e6,
             (bench::cpuSeconds() - cpu0) * 1e3);
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    Tilmo::applyAppSettings(app);
    // Nothing is served: requests fail at once and the poll is held.
    setBackendBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    defaultVoiceRoomConfig().channelFactory = [](const QString &, socketio::SocketIoOptions) {
        return std::unique_ptr<socketio::SocketChannel>(new bench::QuietChannel);
    };
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 3.0;
    run(QSize(1280, 720), seconds);
    run(QSize(1920, 1080), seconds);
    return 0;
}
