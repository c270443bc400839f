// The room's moments on the live frame clock: 22 reactions floating, an entrance playing and
// 4 speaking auras, in the standard room at 890 × 700 and in the desktop room at 1280 × 720;
// then the reactions layer alone. Prints frames per second and CPU time per frame, and how
// busy the process kept one core (goal: 60 fps at no more than 25 % of one core).
// Run by hand: build/bench/moments/bench_moments [seconds]   (offscreen unless a display is set)

#include "bench/support/bench_room.h"
#include "room/standard/standard_room_view.h"
#include "vip/floating_reactions.h"

using namespace tilmo;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 890;
constexpr int kHeight = 700;
constexpr QSize kDesktop(1280, 720);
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
    bench::seatUsers(s, kSeats, {"visitor", "master"}, {"owner", "king", "queen", "none"});
    RoomTestSeam(s).voice([&](VoiceData &d) {
        for (const char *id : kSpeakers)
            d.activeSpeakers.insert(QString::fromLatin1(id));
    });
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
    bench::reportLive(scene, bench::runLive(window, seconds));
}

} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    bench::setUpRoomApp(app, QStringLiteral(TILMO_BENCH_ASSET_DIR));
    VoiceRoomConfig &config = defaultVoiceRoomConfig();
    config.storeRead = {};
    config.reactionLifetime = kLifetime;
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 4.0;
    ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);

    std::printf("load average %s\n", qPrintable(bench::loadAverage()));
    for (const auto &[scene, size] : {std::pair{"standard room 890x700", QSize(kWidth, kHeight)},
                                      std::pair{"desktop room 1280x720", kDesktop}}) {
        std::unique_ptr<VoiceRoom> room = bench::openRoom(size);
        VoiceRoomState &s = *room->roomState();
        fillRoom(s);
        bench::settle();
        int n = 0;
        int entries = 0;
        measure(scene, room.get(), seconds, [&] {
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
        bench::settle();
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
