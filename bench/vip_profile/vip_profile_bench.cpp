// The VIP profile left open and idle: a king's card with its moving picture, its live layer,
// its shimmering name, bio, chips, quote and statistics, on the gallery page and on a posts
// page of 3,000 posts scrolled to its end; as the dialog at 1280 × 720 and as the sheet at
// 420 × 800. For each it prints frames per second and the share of one core while the real
// frame clock runs, beside a bare widget of the same size repainted at 60 fps in the same run,
// and the machine's load average with each figure. The machine is shared, so each scene is
// also stepped: the effect clock and the moving picture set frame by frame on a 60 fps
// timeline and only what they dirty painted, which gives the CPU a frame costs and the share
// of one core that makes at 60 fps, free of what the other processes take. Then one repaint
// of the end of a list of 2,000 posts.
// Goal: 60 fps at no more than 15 % of one core; a repaint of the posts' end within 4 ms.
// Run by hand: build/bench/vip_profile/bench_vip_profile [seconds]   (offscreen unless a
// display is set). The machine is shared: compare figures taken at a quiet moment.

#include "bench/support/bench_probe.h"
#include "platform/base/assets.h"
#include "platform/base/config.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "shell/tilmo.h"
#include "vip/vip_card_background.h"
#include "vip/vip_profile.h"
#include "vip/vip_profile_tabs.h"
#include "vip/vip_profile_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

using namespace tilmo;

namespace {

constexpr double kGoalFps = 60;
constexpr double kGoalCoreShare = 15;
constexpr double kGoalPostsRepaintMs = 4;

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

QJsonArray postsOf(int count)
{
    QJsonArray posts;
    for (int i = 0; i < count; ++i) {
        QJsonObject post{{"id", i}, {"created_at", "2025-03-01T18:04:09Z"}};
        post.insert("content", i % 3 ? QString::fromUtf8("خاطرة اليوم رقم %1 من دفتر السهرة").arg(i)
                                     : QString::fromUtf8("سطر أول من الخاطرة\nوسطر ثانٍ أطول "
                                                         "قليلاً حتى يلتف على عرض البطاقة كلها"));
        if (i % 4 == 0)
            post.insert("image_url", QStringLiteral("/media/post_%1.png").arg(i));
        posts.append(post);
    }
    return posts;
}

QJsonObject kingRecord(const QString &effect, int posts)
{
    QJsonArray photos;
    for (int i = 0; i < 9; ++i)
        photos.append(
            QJsonObject{{"id", i}, {"image_url", QStringLiteral("/media/g%1.png").arg(i)}});
    QJsonArray visitors;
    for (int i = 0; i < 30; ++i)
        visitors.append(QJsonObject{{"visitor_name", QStringLiteral("زائر %1").arg(i)},
                                    {"visitor_vip_tier", i % 3 ? "none" : "queen"},
                                    {"visitor_avatar", i % 30 + 1},
                                    {"visited_at", "2025-03-01T18:04:09.120Z"}});
    return QJsonObject{
        {"accountId", 102},
        {"nickname", "master_ali"},
        {"vipTier", "king"},
        {"role", "master"},
        {"profileEffect", effect},
        {"profileTheme", "velora_velvet"},
        {"avatar", 7},
        {"stats", QJsonObject{{"views", 1520}, {"micTalks", 88}, {"likes", 41}, {"bans", 0}}},
        {"daysRemaining", 23},
        {"bio", QString::fromUtf8("صوت الليل وسهرات الطرب، أحب الموسيقى الهادئة والحديث الطيب")},
        {"country", QString::fromUtf8("مصر")},
        {"age", 29},
        {"job", QString::fromUtf8("مهندس صوت")},
        {"quote", QString::fromUtf8("الكلمة الطيبة صدقة")},
        {"photos", photos},
        {"posts", postsOf(posts)},
        {"visitors", visitors},
    };
}

QCoro::Task<QJsonValue> answer(QJsonObject record)
{
    co_return QJsonValue(record);
}

using bench::bareLive;
using bench::Live;
using bench::runLive;
using bench::settle;

void report(const char *scene, const Live &live, const Live &bare)
{
    const bool met = live.fps() >= kGoalFps * 0.95 && live.coreShare() <= kGoalCoreShare;
    std::printf("  %-28s %6.1f fps  CPU %5.1f %% of a core  (bare widget %5.1f fps, %4.1f %%)"
                "  load %s  %s\n",
                scene, live.fps(), live.coreShare(), bare.fps(), bare.coreShare(),
                qPrintable(loadAverage()), met ? "goal met" : "GOAL MISSED");
}

// Apart, so a profiler can count these frames alone (valgrind --toggle-collect=*steppedFrames*).
[[gnu::noinline]] bench::FrameFigures steppedFrames(int frames,
                                                    const std::function<void(double)> &frame)
{
    return bench::runFrames(frames, 0, frame);
}

void runProfile(QSize size, const char *effect, int tab, double seconds)
{
    ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
    ui::AppFrame frame;
    frame.resize(size);
    frame.setLayoutDirection(Qt::RightToLeft);
    frame.show();
    settle();
    const QJsonObject record = kingRecord(QString::fromLatin1(effect), 3000);
    VipRestCall call = [record](QString, std::optional<QJsonObject>) {
        return answer(record);
    };
    openTilmoVipProfile(QStringLiteral("102"), call, &frame);
    TilmoVipProfileView *view = nullptr;
    for (int i = 0; i < 200 && !(view && !view->loading()); ++i) {
        settle(1);
        view = frame.overlay()->findChild<TilmoVipProfileView *>();
    }
    if (!view) {
        std::printf("  the profile did not open\n");
        return;
    }
    view->setTabIndex(tab);
    settle();
    if (tab == 1) {
        QScrollBar *bar = view->scroll()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    // Let the first pictures of every layer be made before measuring.
    {
        QEventLoop warm;
        QTimer::singleShot(1500, &warm, &QEventLoop::quit);
        warm.exec();
    }
    const Live live = runLive(&frame, seconds);

    // Stepped: both clocks stopped and set by hand, one 60 fps frame at a time; a clock left
    // running would step its own frames in between, more of them the slower a frame paints.
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    ui::AnimationController *movie = nullptr;
    for (const auto &m : VipEffectMovie::alive())
        if (m->watchers() > 0)
            movie = m->clock();
    view->fx().stop();
    if (movie)
        movie->stop();
    const double movieSeconds = movie ? movie->duration().count() / 1000.0 : 1.0;
    const double fxSeconds = view->fx().duration().count() / 1000.0;
    const bench::FrameFigures stepped = steppedFrames(int(seconds * 60), [&](double at) {
        view->fx().setValue(std::fmod(at / fxSeconds, 1.0));
        if (movie)
            movie->setValue(std::fmod(at / movieSeconds, 1.0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
    });
    frame.overlay()->back();
    settle();
    const Live bare = bareLive(size, seconds);
    char scene[96];
    std::snprintf(scene, sizeof scene, "%dx%d %s, %s", size.width(), size.height(), effect,
                  tab == 1 ? "3,000 posts" : "gallery");
    report(scene, live, bare);
    const double share = stepped.cpuMs * 60 / 10;
    std::printf("  %-28s stepped: %6.3f ms CPU a frame = %5.1f %% of a core at 60 fps  load %s  "
                "%s\n",
                "", stepped.cpuMs, share, qPrintable(loadAverage()),
                share <= kGoalCoreShare ? "goal met" : "GOAL MISSED");
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

void postsRepaint()
{
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(420, 800);
    area.setLayoutDirection(Qt::RightToLeft);
    constexpr int kPosts = 2000;
    auto *list = new vipprofile::PostsList(postsOf(kPosts), true, vipPaletteFor(VipTier::King),
                                           backendBaseUrl(), {});
    area.setWidget(list);
    area.show();
    // A window that is not exposed yet is not painted.
    for (int i = 0; i < 200 && !(area.windowHandle() && area.windowHandle()->isExposed()); ++i)
        settle(1);
    settle();
    QElapsedTimer first;
    first.start();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    settle();
    const double firstMs = first.nsecsElapsed() / 1e6;
    // The list itself is asked to paint what the viewport shows of it, the end of the list:
    // a repaint of the viewport alone is answered from the window's kept picture.
    const QRect inView = list->visibleRegion().boundingRect();
    const bool endInView = inView.contains(list->cardRect(kPosts - 1).toAlignedRect());
    constexpr int kRepaints = 50;
    PaintCounter counter;
    list->installEventFilter(&counter);
    int painted = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = bench::cpuSeconds();
    for (int i = 0; i < kRepaints; ++i) {
        list->repaint(inView);
        painted += list->paintedCount();
    }
    const double ms = (bench::cpuSeconds() - cpu0) * 1e3 / kRepaints;
    const double wallMs = wall.nsecsElapsed() / 1e6 / kRepaints;
    list->removeEventFilter(&counter);
    // Only repaints that reached the list and drew its cards count.
    const bool real = counter.paints == kRepaints && painted > 0 && endInView;
    std::printf("  2,000 posts, end in view: first layout and paint %.1f ms, then %.3f ms CPU "
                "(%.3f ms wall) a repaint of %d cards, %d of %d repaints painted the list%s "
                "(goal %.0f ms: %s)  load %s\n",
                firstMs, ms, wallMs, painted / kRepaints, counter.paints, kRepaints,
                endInView ? " with its last post" : ", WITHOUT its last post", kGoalPostsRepaintMs,
                !real                       ? "NOT MEASURED"
                : ms <= kGoalPostsRepaintMs ? "met"
                                            : "MISSED",
                qPrintable(loadAverage()));
}

} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    Tilmo::applyAppSettings(app);
    setBackendBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 4.0;
    // A second argument runs one scene alone (0 to 5, 6 the posts' repaint), for a profiler.
    const int only = argc > 2 ? std::atoi(argv[2]) : -1;
    std::printf("VIP profile, open and idle (goal %.0f fps at <= %.0f %% of one core)\n", kGoalFps,
                kGoalCoreShare);
    int scene = 0;
    for (const QSize size : {QSize(1280, 720), QSize(420, 800)}) {
        for (const auto &[effect, tab] : {std::pair{"lightning", 0}, std::pair{"cosmic_meteors", 0},
                                          std::pair{"lightning", 1}}) {
            if (only < 0 || only == scene)
                runProfile(size, effect, tab, seconds);
            ++scene;
        }
    }
    if (only < 0 || only == scene)
        postsRepaint();
    return 0;
}
