// The desktop room at 1280 × 720 and 1920 × 1080: 12 occupied seats of which 4 speak, 200
// present users in the sidebar, 20 of them with VIP cards whose pictures move (butterflies,
// meteors, aura and the default effect in turn). For each size it prints frames per second
// and CPU per frame while the real frame clock runs the effects (as on screen), and the cost
// of one frame when the clocks are stepped and only what they dirty is painted.
// Goal: 60 fps at no more than 25 % of one core at 1280 × 720.
// Run by hand: build/bench/desktop_room/bench_desktop_room [seconds]   (offscreen unless a
// display is set)

#include "bench/support/bench_room.h"
#include "room/desktop/desktop_room.h"
#include "room/desktop/desktop_stage.h"
#include "vip/speaking_aura.h"

#include <cmath>

using namespace tilmo;

namespace {
constexpr int kSeats = 12;
constexpr int kPresent = 200;
constexpr int kVipEvery = 10; // 20 of 200
const char *const kVipTiers[] = {"owner", "king", "queen"};
const char *const kEffects[] = {"butterflies", "cosmic_meteors", "energy_aura", "lightning"};
const char *const kRoles[] = {"master",        "admin",       "visitor",
                              "female_master", "super_admin", "visitor"};
const QStringList kSpeakers = {"u1", "u4", "u7", "u10"};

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
        if (i % kVipEvery == 0) {
            u.insert("vip_tier", kVipTiers[(i / kVipEvery) % 3]);
            u.insert("profile_effect", kEffects[(i / kVipEvery) % 4]);
        }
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
    bench::settle();
    // Speaking starts on the live clock.
    seam.voice(
        [](VoiceData &d) { d.activeSpeakers = QSet<QString>(kSpeakers.begin(), kSpeakers.end()); });
    seam.clearBanner();
    bench::settle();
}

void run(QSize size, double seconds)
{
    ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
    std::unique_ptr<VoiceRoom> room = bench::openRoom(size);
    VoiceRoomState &s = *room->roomState();
    stage(s);
    TilmoVeloraDesktopRoom *desk = room->desktopView();
    std::printf("desktop room %dx%d: %d seats, %d speaking, %d present, %d VIP, load average %s\n",
                size.width(), size.height(), desk->stage()->seatCount(), int(kSpeakers.size()),
                kPresent, kPresent / kVipEvery, qPrintable(bench::loadAverage()));
    // Let the sprites of a whole period be made before measuring.
    {
        QEventLoop warm;
        QTimer::singleShot(1800, &warm, &QEventLoop::quit);
        warm.exec();
    }
    bench::reportLive("live, frame clock", bench::runLive(room.get(), seconds));
    {
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
        const int frames = int(seconds * 120);
        const bench::FrameFigures f = bench::runFrames(frames, 0, [&](double t) {
            for (const QString &id : kSpeakers)
                if (VeloraSpeakingAuraState *ripple = desk->stage()->rippleOf(id))
                    ripple->controller().setValue(std::fmod(t / 1.7, 1.0));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
        });
        std::printf("%-34s %5d frames  %7.3f ms CPU/frame  %7.3f ms/frame\n",
                    "stepped, dirty regions", frames, f.cpuMs, f.wallMs);
    }
}
} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    bench::setUpRoomApp(app, QStringLiteral(TILMO_BENCH_ASSET_DIR));
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 3.0;
    run(QSize(1280, 720), seconds);
    run(QSize(1920, 1080), seconds);
    return 0;
}
