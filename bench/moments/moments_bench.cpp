// The room's moments on the live frame clock: 22 reactions floating, an entrance playing and
// 4 speaking auras, in the standard room at 890 × 700; then the reactions layer alone. Prints
// frames per second and CPU time per frame, and how busy the process kept one core.
// Run by hand: build/bench/moments/bench_moments [seconds]   (offscreen unless a display is set)

#include "bench/support/bench_probe.h"
#include "platform/base/assets.h"
#include "platform/base/config.h"
#include "platform/socketio/socket_channel.h"
#include "platform/ui/animation_controller.h"
#include "room/standard/standard_room_view.h"
#include "room/state/voice_room_state.h"
#include "room/voice_room.h"
#include "shell/tilmo.h"
#include "tests/support/room_test_seam.h"
#include "vip/floating_reactions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace tilmo;
using namespace std::chrono_literals;

namespace {
using bench::cpuSeconds;
using bench::QuietChannel;
using bench::FrameCounter;

constexpr int kWidth = 890;
constexpr int kHeight = 700;
constexpr int kSeats = 12;
constexpr int kReactions = 22;
constexpr auto kLifetime = 2700ms;
const char *const kTiers[] = {"owner", "king", "queen", "none"};
const char *const kEmojis[] = {"❤️", "🔥", "👑", "👏", "🌹", "✨", "💎"};
const char *const kSpeakers[] = {"s1", "s4", "s7", "s10"};

// Four senders, each with its tier, tapping the tray's emojis.
QJsonObject reaction(int n)
{
    const int sender = n % 4;
    return QJsonObject{{"id", QStringLiteral("r%1").arg(n)},
                       {"emoji", QString::fromUtf8(kEmojis[(n / 4) % 7])},
                       {"nickname", QStringLiteral("ضيف %1").arg(sender)},
                       {"vipTier", kTiers[sender]}};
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
                                              {"role", i % 2 ? "visitor" : "master"},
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
    seam.voice([&](VoiceData &d) {
        for (const char *id : kSpeakers)
            d.activeSpeakers.insert(QString::fromLatin1(id));
    });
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
    std::printf("%-30s %5d frames  %7.3f ms CPU/frame  %6.1f fps  CPU %5.1f %% of one core\n",
                scene, frames, cpuMs / std::max(1, frames), frames * 1000.0 / wallMs,
                100.0 * cpuMs / wallMs);
}

// Runs the event loop for `seconds` while `feed` keeps the scene full; counts `window`'s frames.
void measure(const char *scene, QWidget *window, double seconds, const std::function<void()> &feed)
{
    QTimer feeder;
    feeder.setInterval(int(kLifetime.count() / kReactions));
    QObject::connect(&feeder, &QTimer::timeout, feed);
    // Fill the scene before measuring.
    for (int i = 0; i < kReactions; ++i)
        feed();
    feeder.start();
    QEventLoop warm;
    QTimer::singleShot(500, &warm, &QEventLoop::quit);
    warm.exec();
    FrameCounter counter;
    window->installEventFilter(&counter);
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double wallMs = wall.nsecsElapsed() / 1e6;
    const double cpuMs = (cpuSeconds() - cpu0) * 1e3;
    window->removeEventFilter(&counter);
    report(scene, counter.frames, wallMs, cpuMs);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    Tilmo::applyAppSettings(app);
    setBackendBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    VoiceRoomConfig &config = defaultVoiceRoomConfig();
    config.channelFactory = [](const QString &, socketio::SocketIoOptions) {
        return std::unique_ptr<socketio::SocketChannel>(new QuietChannel);
    };
    config.storeRead = {};
    config.reactionLifetime = kLifetime;
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 4.0;
    ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);

    {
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
        int n = 0;
        int entries = 0;
        measure("standard room 890x700", &room, seconds, [&] {
            s.spawnFloatingReaction(FloatingReactionRecord(reaction(n++)));
            // An entrance always playing: a VIP banner and a staff plaque in turn.
            if (s.effects().entryQueue().isEmpty()) {
                const bool vip = entries % 2 == 0;
                const QJsonObject entry{{"id", QStringLiteral("e%1").arg(entries++)},
                                        {"nickname", vip ? "Velora King" : "سيد الغرفة"},
                                        {"role", vip ? "visitor" : "master"},
                                        {"vipTier", vip ? "king" : "none"},
                                        {"avatar", 5}};
                RoomTestSeam(s).effects(
                    [&](EffectsData &d) { d.entryQueue.append(EntryAnnouncement(entry)); });
            }
        });
        std::printf("%-30s %d reactions on screen, %d entrances played\n", "",
                    int(s.effects().floatingReactions().size()), entries);
    }

    {
        QWidget host;
        host.resize(kWidth, kHeight);
        host.setAttribute(Qt::WA_TranslucentBackground);
        TilmoFloatingReactionsOverlay layer(&host);
        layer.setGeometry(host.rect());
        host.show();
        settle();
        QList<QJsonObject> shown;
        int n = 0;
        measure("reactions layer alone", &host, seconds, [&] {
            shown.append(reaction(n++));
            if (shown.size() > kReactions)
                shown.removeFirst();
            layer.setReactions(shown);
        });
    }
    return 0;
}
