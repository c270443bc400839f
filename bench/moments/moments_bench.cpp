// The room's moments on the live frame clock: 22 reactions floating, an entrance playing and
// 4 speaking auras, in the standard room at 890 × 700 and in the desktop room at 1280 × 720;
// then the reactions layer alone. Prints frames per second and CPU time per frame, and how
// busy the process kept one core (goal: 60 fps at no more than 25 % of one core).
// Beside each live figure: how much the widgets painted per frame, as window areas.
// Run by hand: build/bench/moments/bench_moments [seconds] [--frames N [--paints]]
// [standard|desktop|layer] [--grab PREFIX]
// (--grab: with --frames, saves what the screen shows after the last frame as PREFIX-room.png)
// (offscreen unless a display is set). With --frames the animation clock is virtual: N frames of
// 16 ms each, as at 60 fps whatever the machine does, and CPU time per frame is what such a frame
// costs. Under callgrind only the measured frames or seconds are counted, so its instruction
// count over the frames is the figure that does not move with the machine's load:
//   valgrind --tool=callgrind --collect-atstart=no bench_moments 1 --frames 300 standard

#include "bench/support/bench_room.h"
#include "room/standard/standard_room_view.h"
#include "tests/support/virtual_clock.h"
#include "vip/floating_reactions.h"

#include <QMap>
#include <QPaintEvent>
#include <QScreen>

#include <algorithm>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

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

constexpr auto kFeedEvery = kLifetime / kReactions;
// Long enough for one period of every effect, so the pictures they keep are made.
constexpr auto kWarmUp = 2000ms;
constexpr auto kFrame = 16ms;

// Adds up the areas of every widget's paint events: what a frame repaints, overdraw included.
class PaintMeter : public QObject
{
public:
    qint64 pixels = 0;
    // Per widget (class and object name), when asked for.
    bool detailed = false;
    QMap<QString, qint64> byWidget;
    QMap<QString, int> paintsOf; // paint events per widget

    void print(int frames, double windowArea) const
    {
        QList<std::pair<qint64, QString>> rows;
        for (auto it = byWidget.begin(); it != byWidget.end(); ++it)
            rows.append({it.value(), it.key()});
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (const auto &[px, name] : rows.mid(0, 16))
            std::printf("%40s %6.3f areas %5.2f paints\n", qPrintable(name),
                        double(px) / std::max(1, frames) / windowArea,
                        double(paintsOf.value(name)) / std::max(1, frames));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            qint64 px = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                px += qint64(r.width()) * r.height();
            pixels += px;
            if (detailed) {
                const QString name = QString::fromLatin1(watched->metaObject()->className()) +
                                     QLatin1Char('#') + watched->objectName();
                byWidget[name] += px;
                ++paintsOf[name];
            }
        }
        return false;
    }
};

// The clock the scenes run on: Qt's own, or a virtual one moved frame by frame.
struct Clock
{
    std::unique_ptr<test::VirtualAnimationClock> virtualClock;
    int frames = 0;        // with the virtual clock: how many to measure
    bool detailed = false; // which widgets painted how much
    QString grab;          // where the last frame of each scene goes, as PREFIX-scene.png
};

// Runs the scene for `seconds` (or the clock's frames) while `feed` keeps it full; counts
// `window`'s frames and what they painted.
void measure(const char *scene, QWidget *window, double seconds, Clock &clock,
             const std::function<void()> &feed)
{
    // Fill the scene before measuring.
    for (int i = 0; i < kReactions; ++i)
        feed();
    PaintMeter meter;
    meter.detailed = clock.detailed;
    bench::Live live;
    if (clock.virtualClock) {
        test::VirtualAnimationClock &c = *clock.virtualClock;
        qint64 nextFeed = c.now() + kFeedEvery.count();
        auto frame = [&] {
            c.advance(kFrame);
            while (c.now() >= nextFeed) {
                feed();
                nextFeed += kFeedEvery.count();
            }
        };
        for (auto t = 0ms; t < kWarmUp; t += kFrame)
            frame();
        bench::FrameCounter counter;
        window->installEventFilter(&counter);
        qApp->installEventFilter(&meter);
        CALLGRIND_TOGGLE_COLLECT;
        QElapsedTimer wall;
        const double cpu0 = bench::cpuSeconds();
        wall.start();
        for (int f = 0; f < clock.frames; ++f)
            frame();
        live.cpuMs = (bench::cpuSeconds() - cpu0) * 1e3;
        // The frames as the virtual clock ran them.
        live.wallMs = clock.frames * double(kFrame.count());
        CALLGRIND_TOGGLE_COLLECT;
        qApp->removeEventFilter(&meter);
        window->removeEventFilter(&counter);
        live.frames = counter.frames;
        bench::reportLive(scene, live);
        std::printf("%-34s %7.2f window areas painted per frame (%.1f ms wall per frame here)\n",
                    "",
                    double(meter.pixels) / std::max(1, live.frames) /
                        (double(window->width()) * window->height()),
                    wall.nsecsElapsed() / 1e6 / std::max(1, clock.frames));
        meter.print(live.frames, double(window->width()) * window->height());
        // What the screen holds, as the frames left it: a region they failed to repaint shows.
        if (!clock.grab.isEmpty())
            window->screen()
                ->grabWindow(window->winId())
                .save(clock.grab + QLatin1Char('-') +
                      QString::fromLatin1(scene).section(QLatin1Char(' '), 0, 0) +
                      QStringLiteral(".png"));
        return;
    }
    QTimer feeder;
    feeder.setInterval(int(kFeedEvery.count()));
    QObject::connect(&feeder, &QTimer::timeout, feed);
    feeder.start();
    QEventLoop warm;
    QTimer::singleShot(int(kWarmUp.count()), &warm, &QEventLoop::quit);
    warm.exec();
    qApp->installEventFilter(&meter);
    CALLGRIND_TOGGLE_COLLECT;
    live = bench::runLive(window, seconds);
    CALLGRIND_TOGGLE_COLLECT;
    qApp->removeEventFilter(&meter);
    bench::reportLive(scene, live);
    std::printf("%-34s %7.2f window areas painted per frame\n", "",
                double(meter.pixels) / std::max(1, live.frames) /
                    (double(window->width()) * window->height()));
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
    // The scenes named after the seconds, or all of them.
    QStringList scenes;
    Clock clock;
    for (int i = 2; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--frames" && i + 1 < argc)
            clock.frames = std::max(1, std::atoi(argv[++i]));
        else if (QByteArray(argv[i]) == "--paints")
            clock.detailed = true;
        else if (QByteArray(argv[i]) == "--grab" && i + 1 < argc)
            clock.grab = QString::fromLocal8Bit(argv[++i]);
        else
            scenes << QString::fromLocal8Bit(argv[i]);
    }
    // Before any room: every animation then runs on it from its start.
    if (clock.frames > 0)
        clock.virtualClock = std::make_unique<test::VirtualAnimationClock>();
    auto runs = [&](const char *name) {
        return scenes.isEmpty() || scenes.contains(QLatin1String(name));
    };
    ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);

    std::printf("load average %s\n", qPrintable(bench::loadAverage()));
    struct Room
    {
        const char *name;
        const char *scene;
        QSize size;
    };
    for (const Room &r : {Room{"standard", "standard room 890x700", QSize(kWidth, kHeight)},
                          Room{"desktop", "desktop room 1280x720", kDesktop}}) {
        if (!runs(r.name))
            continue;
        const char *scene = r.scene;
        const QSize size = r.size;
        std::unique_ptr<VoiceRoom> room = bench::openRoom(size);
        VoiceRoomState &s = *room->roomState();
        fillRoom(s);
        bench::settle();
        int n = 0;
        int entries = 0;
        measure(scene, room.get(), seconds, clock, [&] {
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

    if (runs("layer")) {
        QWidget host;
        host.resize(kWidth, kHeight);
        host.setAttribute(Qt::WA_TranslucentBackground);
        TilmoFloatingReactionsOverlay layer(&host);
        layer.setGeometry(host.rect());
        host.show();
        bench::settle();
        QList<QJsonObject> shown;
        int n = 0;
        measure("reactions layer alone", &host, seconds, clock, [&] {
            shown.append(reaction(n++));
            if (shown.size() > kReactions)
                shown.removeFirst();
            layer.setReactions(shown);
        });
    }
    return 0;
}
