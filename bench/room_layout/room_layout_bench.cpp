// The standard room layout at 890 × 700 with 12 occupied seats, 4 of them speaking, then 20
// seats all speaking (ripples behind every speaker, tier rings around the VIPs among them).
// Prints frames per second, CPU time per frame and the share of a core, beside a bare widget
// of the same size repainted at 60 fps in the same run:
//  - live: the real frame clock runs the effects for a few seconds, the window repaints what
//    they dirty, as on screen (goals: 4 speaking <= 15 % of a core, 20 speaking <= 25 %);
//    first for one cycle of the slowest effect (the VIP cards' 3.8 s) while the effects make
//    the step pictures they keep, printed apart, then the measured run, as a room where
//    people speak on costs;
//  - stepped: the clocks are set frame by frame and the dirty regions painted at once, so
//    the figure is the cost of a frame, not the 60 Hz clock; once the seats' clocks only, once
//    with the people list's VIP cards and their effect pictures moving too (the live frame,
//    without the clock: the steady figure to compare under callgrind);
//  - whole window: every frame repaints the whole room (the worst case).
// `--shot FILE.png [dpr]` instead saves the 12-seat room with its effects at a fixed phase, to
// compare what a change to the painting shows; `--diff A.png B.png` tells how two shots differ.
// `--areas [seconds]` also prints, for the live runs, the pixels each widget repaints a frame
// (where a frame's work goes); `--frames` how long each frame's update took and the gaps
// between them (what misses a frame); `--only 4` or `--only 20` runs one scene (profiling);
// `--stepped` skips the live runs, so that an instruction count does not hang on the clock
// (valgrind --tool=callgrind --toggle-collect='*dirtyFrame*' ... --stepped --only 4 1).
// Run by hand:
// build/bench/room_layout/bench_room_layout [--areas] [--frames] [--stepped] [--only N] [seconds]
// (offscreen unless a display is set)

#include "bench/support/bench_room.h"
#include "bench/support/shot_diff.h"
#include "room/seat_effect_sprites.h"
#include "room/standard/chat_panel.h"
#include "room/standard/people_list.h"
#include "room/standard/seat_grid.h"
#include "room/standard/standard_room_view.h"
#include "vip/speaking_aura.h"
#include "vip/vip_card_background.h"
#include "vip/vip_online_card.h"

#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

using namespace tilmo;

namespace {
constexpr int kWidth = 890;
constexpr int kHeight = 700;
constexpr double kFrameSeconds = 1.0 / 60;
const QList<const char *> kTiers{"owner", "king", "queen", "none"};
const QList<const char *> kRoles{"owner",   "master",        "admin",
                                 "visitor", "female_master", "super_admin"};

QStringList speakersOf(int seats, int speaking)
{
    QStringList ids;
    // Spread over the lines: every (seats / speaking)-th seat.
    for (int i = 0; i < speaking; ++i)
        ids << QStringLiteral("s%1").arg(1 + i * seats / speaking);
    return ids;
}

void setSpeakers(VoiceRoomState &s, const QStringList &ids)
{
    RoomTestSeam(s).voice([&](VoiceData &d) {
        d.activeSpeakers.clear();
        for (const QString &id : ids)
            d.activeSpeakers.insert(id);
    });
}

bool gAreas = false;
bool gFrames = false;
bool gLive = true;
double gSeconds = 3.0;
// The longest period among the room's effects: the VIP cards' cycle.
constexpr double kFirstCycleSeconds = 3.8;

// Times every window update (what paints a frame) while `timing` is set: how long each one
// took, on the wall and on the CPU, and how long since the one before. A frame is missed when
// an update runs past the next tick, or the ticks come late.
class TimedApp : public QApplication
{
public:
    using QApplication::QApplication;
    struct Frame
    {
        double startMs;
        double wallMs;
        double cpuMs;
    };
    bool timing = false;
    std::vector<Frame> frames;
    // Runs after every tick of the animation clock, once every effect has its new phase.
    std::function<void()> afterTick;
    QElapsedTimer clock;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (timing && event->type() == QEvent::Timer && receiver->inherits("QAnimationDriver")) {
            const bool done = QApplication::notify(receiver, event);
            if (afterTick)
                afterTick();
            return done;
        }
        if (!timing || event->type() != QEvent::UpdateRequest || !receiver->isWidgetType() ||
            !static_cast<QWidget *>(receiver)->isWindow())
            return QApplication::notify(receiver, event);
        if (!clock.isValid())
            clock.start();
        const double start = clock.nsecsElapsed() / 1e6;
        const double cpu0 = bench::cpuSeconds();
        const bool done = QApplication::notify(receiver, event);
        frames.push_back(
            {start, clock.nsecsElapsed() / 1e6 - start, (bench::cpuSeconds() - cpu0) * 1e3});
        return done;
    }

    void print()
    {
        if (frames.size() < 2)
            return;
        std::vector<double> wall, cpu, gap;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            wall.push_back(frames[i].wallMs);
            cpu.push_back(frames[i].cpuMs);
            if (i > 0)
                gap.push_back(frames[i].startMs - frames[i - 1].startMs);
        }
        auto line = [](const char *what, std::vector<double> v) {
            std::sort(v.begin(), v.end());
            auto at = [&](double q) {
                return v[std::size_t(q * (v.size() - 1))];
            };
            std::printf("    %-28s median %6.2f  p95 %6.2f  p99 %6.2f  max %6.2f ms\n", what,
                        at(0.5), at(0.95), at(0.99), v.back());
        };
        line("update, wall", wall);
        line("update, CPU", cpu);
        line("between updates", gap);
        const auto late = std::count_if(gap.begin(), gap.end(), [](double g) { return g > 20; });
        const auto longFrames =
            std::count_if(wall.begin(), wall.end(), [](double w) { return w > 16.7; });
        std::printf("    %lld of %zu gaps over 20 ms, %lld updates over 16.7 ms on the wall\n",
                    static_cast<long long>(late), gap.size(), static_cast<long long>(longFrames));
        frames.clear();
    }
};

// The pixels each widget (class and object name) repaints while installed.
class RepaintedArea : public QObject
{
public:
    std::map<QString, double> pixels;

    void print(int frames) const
    {
        std::vector<std::pair<double, QString>> most;
        for (const auto &[widget, area] : pixels)
            most.emplace_back(area / std::max(1, frames), widget);
        std::sort(most.rbegin(), most.rend());
        for (std::size_t i = 0; i < most.size() && i < 40; ++i)
            std::printf("    %9.0f px/frame  %s\n", most[i].first, qPrintable(most[i].second));
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            double area = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(e)->region())
                area += double(r.width()) * r.height();
            pixels[QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') +
                   o->objectName()] += area;
        }
        return false;
    }
};

void report(const char *scene, int frames, double wallMs, double cpuMs)
{
    std::printf("%-34s %5d frames  %7.3f ms/frame  %7.3f ms CPU/frame  %8.1f fps\n", scene, frames,
                wallMs / frames, cpuMs / frames, frames * 1000.0 / wallMs);
}

// Frames each stepped scene painted: distinct bodies, so that the linker does not fold the two
// frame routines into one and a profile can tell them apart.
int gDirtyFrames = 0;
int gCardFrames = 0;

// One stepped frame: the clocks set, what they dirtied painted. Not inlined, so that a
// profile can count just these (valgrind --tool=callgrind --toggle-collect='*dirtyFrame*').
Q_NEVER_INLINE void dirtyFrame(const std::function<void(int)> &step, int frame)
{
    ++gDirtyFrames;
    step(frame);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

// The live run, on its own for a profile (--toggle-collect='*liveRun*').
Q_NEVER_INLINE bench::Live liveRun(QWidget *window, double seconds)
{
    return bench::runLive(window, seconds);
}

// The same with the people list's cards stepped too.
Q_NEVER_INLINE void cardsFrame(const std::function<void(int)> &step, int frame)
{
    ++gCardFrames;
    step(frame);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

// The live run of one scene: the frame clock drives the effects.
void liveScene(QWidget *room, SeatGrid *grid, const QStringList &speakers, const bench::Live &bare)
{
    // While the first cycle makes the pictures the effects keep.
    bench::reportLive("live, first cycle (pictures made)", liveRun(room, kFirstCycleSeconds),
                      &bare);
    RepaintedArea areas;
    if (gAreas)
        qApp->installEventFilter(&areas);
    auto *app = static_cast<TimedApp *>(qApp);
    app->timing = gFrames;
    // The clock's ticks, and those on which some effect moved to its next step: a tick that
    // moves nothing paints nothing, so the frames counted are the ticks that change the room.
    int ticks = 0;
    int moving = 0;
    std::vector<int> shown(std::size_t(2 * speakers.size()), -1);
    app->afterTick = [&] {
        ++ticks;
        bool moved = false;
        for (int i = 0; i < speakers.size(); ++i) {
            const int r = seateffects::stepOf(grid->rippleOf(speakers[i])->value());
            const int g = seateffects::stepOf(grid->ringsOf(speakers[i])->value());
            moved = moved || r != shown[std::size_t(2 * i)] || g != shown[std::size_t(2 * i + 1)];
            shown[std::size_t(2 * i)] = r;
            shown[std::size_t(2 * i + 1)] = g;
        }
        moving += moved ? 1 : 0;
    };
    const bench::Live live = liveRun(room, gSeconds);
    app->timing = false;
    app->afterTick = nullptr;
    qApp->removeEventFilter(&areas);
    bench::reportLive("live, frame clock", live, &bare);
    if (gAreas)
        areas.print(live.frames);
    if (gFrames) {
        app->print();
        std::printf("    %d clock ticks, %d of them moving a seat's effect to its next step (the "
                    "others paint nothing new)\n",
                    ticks, moving);
    }
}

// One scene: `seats` seated, `speaking` of them speaking.
void scene(int seats, int speaking, double seconds, const bench::Live &bare)
{
    std::unique_ptr<VoiceRoom> room = bench::openRoom(QSize(kWidth, kHeight));
    VoiceRoomState &s = *room->roomState();
    bench::seatUsers(s, seats, kRoles, kTiers);
    const QStringList speakers = speakersOf(seats, speaking);
    bench::settle();
    SeatGrid *grid = room->view()->seatGrid();
    int rings = 0;
    for (const QString &id : speakers)
        rings += grid->look(id.mid(1).toInt() - 1).vipForm() ? 1 : 0;
    std::printf("\nstandard room %dx%d, %d seats occupied, %d speaking (%d in the VIP form)\n",
                kWidth, kHeight, seats, speaking, rings);

    // Live: the frame clock drives the effects; speaking starts on it.
    ui::AnimationController::setMode(gLive ? ui::AnimationController::Mode::Normal
                                           : ui::AnimationController::Mode::Off);
    setSpeakers(s, speakers);
    bench::settle();
    if (gLive)
        liveScene(room.get(), grid, speakers, bare);
    // Stepped: set the clocks as a 60 Hz tick would, paint what they dirtied.
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    auto step = [&](int frame) {
        const double t = frame * kFrameSeconds;
        for (const QString &id : speakers) {
            grid->rippleOf(id)->controller().setValue(std::fmod(t / 1.7, 1.0));
            grid->ringsOf(id)->controller().setValue(std::fmod(t / 1.25, 1.0));
        }
    };
    {
        const int frames = int(seconds * 200);
        QElapsedTimer wall;
        const double cpu0 = bench::cpuSeconds();
        wall.start();
        for (int f = 0; f < frames; ++f)
            dirtyFrame(step, f);
        report("stepped, dirty regions", frames, wall.nsecsElapsed() / 1e6,
               (bench::cpuSeconds() - cpu0) * 1e3);
    }
    {
        // The cards' and the pictures' clocks as a 60 Hz tick moves them.
        TilmoVipCardSet *cards = room->view()->chatPanel()->peopleCard()->cards();
        QList<TilmoVipOnlineCard *> shown;
        for (const PeopleRow &row : peopleRows(s))
            if (TilmoVipOnlineCard *card = cards->card(row.id); card && card->active())
                shown << card;
        const QList<std::shared_ptr<VipEffectMovie>> movies = VipEffectMovie::alive();
        auto withCards = [&](int frame) {
            step(frame);
            const double t = frame * kFrameSeconds;
            for (TilmoVipOnlineCard *card : shown)
                card->controller().setValue(std::fmod(t / 3.8, 1.0));
            for (const auto &movie : movies)
                if (movie->clock() && movie->watchers() > 0)
                    movie->clock()->setValue(std::fmod(t * 1000 / movie->loopMs(), 1.0));
        };
        const int frames = int(seconds * 100);
        QElapsedTimer wall;
        const double cpu0 = bench::cpuSeconds();
        wall.start();
        for (int f = 0; f < frames; ++f)
            cardsFrame(withCards, f);
        char what[64];
        std::snprintf(what, sizeof what, "stepped, with %d VIP cards", int(shown.size()));
        report(what, frames, wall.nsecsElapsed() / 1e6, (bench::cpuSeconds() - cpu0) * 1e3);
    }
    {
        const int frames = int(seconds * 60);
        QElapsedTimer wall;
        const double cpu0 = bench::cpuSeconds();
        wall.start();
        for (int f = 0; f < frames; ++f) {
            step(f);
            room->repaint();
        }
        report("stepped, whole window", frames, wall.nsecsElapsed() / 1e6,
               (bench::cpuSeconds() - cpu0) * 1e3);
    }
    // A refresh of the stage (what a change of its topics asks for) without an effect frame.
    {
        const int frames = int(seconds * 100);
        QElapsedTimer wall;
        const double cpu0 = bench::cpuSeconds();
        wall.start();
        for (int f = 0; f < frames; ++f) {
            RoomTestSeam(s).banners([&](BannersData &d) { d.notice = QString::number(f % 2); });
            room->view()->refresh();
        }
        report("stage refresh (no paint)", frames, wall.nsecsElapsed() / 1e6,
               (bench::cpuSeconds() - cpu0) * 1e3);
    }
}

int shot(const QString &path)
{
    std::unique_ptr<VoiceRoom> room = bench::openRoom(QSize(kWidth, kHeight));
    VoiceRoomState &s = *room->roomState();
    bench::seatUsers(s, 12, kRoles, kTiers);
    const QStringList speakers = speakersOf(12, 4);
    setSpeakers(s, speakers);
    bench::settle();
    SeatGrid *grid = room->view()->seatGrid();
    for (const QString &id : speakers) {
        grid->rippleOf(id)->controller().setValue(0.3);
        grid->ringsOf(id)->controller().setValue(0.3);
    }
    bench::settle();
    return room->grab().save(path) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    if (argc > 3 && QByteArray(argv[1]) == "--shot")
        qputenv("QT_SCALE_FACTOR", argv[3]);
    TimedApp app(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--diff")
        return bench::diffShots(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc > 2 && QByteArray(argv[1]) == "--shot") {
        bench::setUpRoomApp(app, QStringLiteral(TILMO_BENCH_ASSET_DIR));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
        return shot(QString::fromLocal8Bit(argv[2]));
    }
    bench::setUpRoomApp(app, QStringLiteral(TILMO_BENCH_ASSET_DIR));
    int arg = 1;
    int only = 0; // both scenes
    for (; argc > arg && QByteArray(argv[arg]).startsWith("--"); ++arg) {
        if (QByteArray(argv[arg]) == "--areas")
            gAreas = true;
        else if (QByteArray(argv[arg]) == "--frames")
            gFrames = true;
        else if (QByteArray(argv[arg]) == "--stepped")
            gLive = false;
        else if (QByteArray(argv[arg]) == "--only" && argc > arg + 1)
            only = std::atoi(argv[++arg]);
    }
    const double seconds = argc > arg ? std::max(1.0, std::atof(argv[arg])) : 3.0;
    gSeconds = seconds;
    std::printf("load average %s\n", qPrintable(bench::loadAverage()));

    ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
    const bench::Live bare = bench::bareLive(QSize(kWidth, kHeight), seconds);
    bench::reportLive("bare widget repainted at 60 fps", bare);
    if (only != 20)
        scene(12, 4, seconds, bare);
    if (only != 4)
        scene(20, 20, seconds, bare);
    return 0;
}
