// A seat grid's speaking effects, painted offscreen frame after frame: 12 framed avatars,
// 4 of them speaking, then 20 all speaking (tier rings around the VIPs, the ripple behind
// every speaker). Prints frames per second and CPU time per frame, for the first period
// (sprites being made) and afterwards, through the paint routines and through the widgets,
// and the effects' own cost: the painted grid less a bare fill of the same canvas, with
// its ratio to that fill (goal: at most 0.3 ms a frame at device pixel ratio 2), and again as
// the median of blocks that time the fill and the grid back to back (see interleavedEffects);
// once drawn
// exactly at every phase, once from the vip painters' shared phase pictures with rings drawn
// at each step, and once as the seat grids draw them (step pictures of the rooms' seats).
// Run by hand: build/bench/vip_aura/bench_vip_aura [frames]   (offscreen unless a display is set)
//   or bench_vip_aura --only seats|phases|exact DPR 12|20 [frames]: one scene
// Instruction counts of the warm frames only (the pictures made):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*warmFrame*'
//       build/bench/vip_aura/bench_vip_aura --only seats 2 12 60
// `--shot FILE.png [dpr]` instead saves the 20 speaking seats as the seat grids draw them at
// eight moments, some of them fading, one repainted under a clip of several rectangles, and
// the widgets drawn through a region, over a backdrop that is not one colour, to compare what
// a change to the painting shows; `--diff A.png B.png` tells how two shots differ.

#include "bench/support/bench_probe.h"
#include "bench/support/shot_diff.h"
#include "platform/base/assets.h"
#include "platform/ui/animation_controller.h"
#include "room/seat_effect_sprites.h"
#include "shell/tilmo.h"
#include "vip/radial_layer.h"
#include "vip/speaking_aura.h"
#include "vip/vip_avatar.h"
#include "vip/vip_sprites.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace tilmo;

namespace {

constexpr int kMaxSeats = 20;
int gSeats = 12;
bool gAllSpeak = false;
// How the effects are drawn: exactly at every phase; the ripple from its shared phase
// pictures and the rings worked out at each phase step; both from the seats' step pictures.
enum class Drawn { Exact, PhasePictures, SeatPictures };
Drawn gDrawn = Drawn::Exact;
constexpr int kColumns = 6;
constexpr qreal kCellW = 122;
constexpr qreal kCellH = 120;
constexpr qreal kGap = 8;
constexpr qreal kAvatar = 48 + 14;
constexpr int kColdFrames = 102; // one ripple period at 60 fps
const char *const kTiers[kMaxSeats] = {"owner", "king", "queen", "none", "king",  "none", "queen",
                                       "none",  "none", "king",  "none", "owner", "king", "none",
                                       "queen", "none", "owner", "none", "king",  "none"};
const quint32 kRoleColours[] = {0xFFFFD700, 0xFF2196FF, 0xFFFF69B4, 0xFFFFFFFF};

bool speaks(int seat)
{
    return gAllSpeak || seat % 3 == 0;
}

QRectF cellOf(int seat)
{
    const QPointF margin(kCellW, kCellH); // room for the ripple around the grid
    return QRectF(margin.x() + (seat % kColumns) * (kCellW + kGap),
                  margin.y() + (seat / kColumns) * (kCellH + kGap), kCellW, kCellH);
}

QSize canvasSize()
{
    const QRectF lastLine = cellOf(gSeats - 1);
    const QRectF lastColumn = cellOf(kColumns - 1);
    return QSize(int(lastColumn.right() + kCellW), int(lastLine.bottom() + kCellH));
}

// One frame of the painted grid at `seconds`: ripples below, then rings and avatars.
void paintGrid(QPainter &p, double seconds)
{
    for (int i = 0; i < gSeats; ++i) {
        if (!speaks(i))
            continue;
        const double t = std::fmod(seconds / 1.7 + 0.13 * i, 1.0);
        const QColor colour = QColor::fromRgba(kRoleColours[i % 4]);
        const SpeakingRipplePainter ripple(t, colour);
        if (gDrawn == Drawn::SeatPictures)
            seateffects::paintRipple(p, cellOf(i), t, colour, 1.0);
        else if (gDrawn == Drawn::PhasePictures)
            ripple.paintFrame(p, cellOf(i));
        else
            ripple.paint(p, cellOf(i));
    }
    for (int i = 0; i < gSeats; ++i) {
        const QRectF cell = cellOf(i);
        const QPointF centre(cell.center().x(), cell.top() + kAvatar / 2 + 6);
        double rings = std::fmod(seconds / 1.25 + 0.11 * i, 1.0);
        const QString tier = QString::fromLatin1(kTiers[i]);
        if (gDrawn == Drawn::PhasePictures)
            rings =
                std::floor(rings * SpeakingRipplePainter::kFrames) / SpeakingRipplePainter::kFrames;
        if (speaks(i) && gDrawn == Drawn::SeatPictures)
            seateffects::paintRings(p, centre, tier, kAvatar, seateffects::stepOf(rings));
        else if (speaks(i))
            TilmoVipMicAura::paintRings(p, centre, tier, kAvatar, rings);
        TilmoVipAvatar::paint(
            p, centre - QPointF(kAvatar / 2, kAvatar / 2),
            VipAvatarLook{QString::fromLatin1(kTiers[i]), i + 1, {}, {}, kAvatar});
    }
}

using Figures = bench::FrameFigures;

// Frames painted in the first period and after it: distinct bodies, so that the linker does
// not fold the two routines into one and a profile can count just the warm frames.
int gColdFrames = 0;
int gWarmFrames = 0;

Q_NEVER_INLINE void coldFrame(QImage &canvas, double seconds)
{
    ++gColdFrames;
    canvas.fill(QColor(0x0B, 0x0E, 0x24));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    paintGrid(p, seconds);
}

Q_NEVER_INLINE void warmFrame(QImage &canvas, double seconds)
{
    ++gWarmFrames;
    canvas.fill(QColor(0x0B, 0x0E, 0x24));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    paintGrid(p, seconds);
}

// The same frames again, outside the warm frames' body (a profile of those counts them alone).
Q_NEVER_INLINE void sampledFrame(QImage &canvas, double seconds)
{
    canvas.fill(QColor(0x0B, 0x0E, 0x24));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    paintGrid(p, seconds);
}

// The effects' cost once more, as the median of blocks that each time a bare fill and then
// painted frames, one right after the other: the two parts of each difference share the
// machine's state (load, clock, what others hold of the cache). The single bare fill above is
// timed first, as the program starts, and on a loaded machine takes 0.13-0.19 ms a frame
// where fills between painted frames take 0.09-0.10 ms: the difference above comes out that
// much smaller, and swings with it.
void interleavedEffects(QImage &canvas, qreal dpr, int frames, int firstFrame)
{
    constexpr int kBlocks = 9;
    const int perBlock = std::max(20, frames / kBlocks);
    std::vector<double> effects;
    int at = firstFrame;
    // A few frames of each part go untimed first: the other part has just had the cache.
    constexpr int kSettle = 3;
    auto bareFrame = [&](double) {
        canvas.fill(QColor(0x0B, 0x0E, 0x24));
        QPainter p(&canvas);
    };
    auto paintedFrame = [&](double seconds) {
        sampledFrame(canvas, seconds);
    };
    for (int b = 0; b < kBlocks; ++b) {
        bench::runFrames(kSettle, 0, bareFrame);
        const Figures bare = bench::runFrames(perBlock, 0, bareFrame);
        bench::runFrames(kSettle, at, paintedFrame);
        const Figures painted = bench::runFrames(perBlock, at + kSettle, paintedFrame);
        at += kSettle + perBlock;
        effects.push_back(painted.cpuMs - bare.cpuMs);
    }
    std::sort(effects.begin(), effects.end());
    std::printf("%-22s dpr %.1f  effects %.3f ms CPU/frame, median of %d interleaved blocks of %d "
                "(%.3f to %.3f)\n",
                "", dpr, effects[effects.size() / 2], kBlocks, perBlock, effects.front(),
                effects.back());
}

void paintedScene(qreal dpr, int frames)
{
    vipsprites::clear();
    seateffects::clear();
    QImage canvas(canvasSize() * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    const Figures background = bench::runFrames(frames, 0, [&](double) {
        canvas.fill(QColor(0x0B, 0x0E, 0x24));
        QPainter p(&canvas);
    });
    bench::reportFrames("background fill only", dpr, "", frames, background);
    const char *scene = gDrawn == Drawn::SeatPictures    ? "grid, seat step pictures"
                        : gDrawn == Drawn::PhasePictures ? "grid, phase pictures"
                                                         : "painted grid";
    bench::reportFrames(
        scene, dpr, "cold", kColdFrames,
        bench::runFrames(kColdFrames, 0, [&](double seconds) { coldFrame(canvas, seconds); }));
    const Figures warm =
        bench::runFrames(frames, kColdFrames, [&](double seconds) { warmFrame(canvas, seconds); });
    bench::reportFrames(scene, dpr, "warm", frames, warm);
    const double effects = std::max(0.0, warm.cpuMs - background.cpuMs);
    std::printf("%-22s dpr %.1f  effects %.3f ms CPU/frame, %.2f x the bare fill%s\n", "", dpr,
                effects, background.cpuMs > 0 ? effects / background.cpuMs : 0.0,
                dpr == 2.0 ? "   (goal <= 0.3 ms)" : "");
    interleavedEffects(canvas, dpr, frames, kColdFrames + frames);
    std::printf("%-22s dpr %.1f  sprites held: %lld KiB, seat step pictures %lld KiB (%d made)\n",
                "", dpr, static_cast<long long>(vipsprites::usedKiB()),
                static_cast<long long>(seateffects::heldBytes() / 1024), seateffects::madeCount());
}

// The same grid as widgets: an aura widget behind each seat, a mic aura around each VIP.
void widgetScene(qreal dpr, int frames)
{
    vipsprites::clear();
    QWidget stage;
    stage.setAttribute(Qt::WA_TranslucentBackground);
    stage.resize(canvasSize());
    std::vector<VeloraSpeakingAura *> ripples;
    std::vector<TilmoVipMicAura *> rings;
    for (int i = 0; i < gSeats; ++i) {
        const QRectF cell = cellOf(i);
        auto *ripple =
            new VeloraSpeakingAura(QColor::fromRgba(kRoleColours[i % 4]), speaks(i), &stage);
        ripple->setCell(cell.toRect());
        ripples.push_back(ripple);
        const QString tier = QString::fromLatin1(kTiers[i]);
        auto *avatar = new TilmoVipAvatar(tier, i + 1, {}, {}, kAvatar);
        auto *aura = new TilmoVipMicAura(vipTierFromCode(tier), speaks(i), kAvatar, avatar, &stage);
        aura->placeAvatarAt(QPoint(int(cell.center().x() - kAvatar / 2), int(cell.top() + 6)));
        rings.push_back(aura);
    }
    QImage canvas(canvasSize() * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    auto frame = [&](double seconds) {
        // Animations are off: the clock is stepped by hand, as a 60 Hz tick would.
        for (int i = 0; i < gSeats; ++i) {
            if (!speaks(i))
                continue;
            ripples[i]->state().controller().setValue(std::fmod(seconds / 1.7 + 0.13 * i, 1.0));
            rings[i]->state().controller().setValue(std::fmod(seconds / 1.25 + 0.11 * i, 1.0));
        }
        canvas.fill(QColor(0x0B, 0x0E, 0x24));
        QPainter p(&canvas);
        stage.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    bench::reportFrames("widgets", dpr, "cold", kColdFrames,
                        bench::runFrames(kColdFrames, 0, frame));
    bench::reportFrames("widgets", dpr, "warm", frames,
                        bench::runFrames(frames, kColdFrames, frame));
}

constexpr int kShotMoments = 8;

void backdrop(QPainter &p, const QRectF &area)
{
    QLinearGradient g(area.topLeft(), area.bottomRight());
    g.setColorAt(0, QColor(0x0C, 0x06, 0x20));
    g.setColorAt(0.5, QColor(0x3A, 0x2A, 0x10));
    g.setColorAt(1, QColor(0x10, 0x30, 0x38));
    p.fillRect(area, g);
}

// The seats at eight moments, a panel each (odd moments fading each ripple to its own level),
// then one repainted under a clip of three rectangles, then the widgets rendered through a
// region of two.
int shot(const QString &path, qreal dpr)
{
    gDrawn = Drawn::SeatPictures;
    gSeats = kMaxSeats;
    gAllSpeak = true;
    const QSize panel = canvasSize();
    QImage canvas(QSize(panel.width(), panel.height() * (kShotMoments + 2)) * dpr,
                  QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    auto moment = [&](double seconds, bool fading) {
        for (int i = 0; i < gSeats; ++i) {
            const double t = std::fmod(seconds / 1.7 + 0.13 * i, 1.0);
            const double opacity = fading ? (i % 5 + 1) / 5.0 : 1.0;
            seateffects::paintRipple(p, cellOf(i), t, QColor::fromRgba(kRoleColours[i % 4]),
                                     opacity);
        }
        for (int i = 0; i < gSeats; ++i) {
            const QRectF cell = cellOf(i);
            const QPointF centre(cell.center().x(), cell.top() + kAvatar / 2 + 6);
            const double rings = std::fmod(seconds / 1.25 + 0.11 * i, 1.0);
            seateffects::paintRings(p, centre, QString::fromLatin1(kTiers[i]), kAvatar,
                                    seateffects::stepOf(rings));
        }
    };
    for (int k = 0; k < kShotMoments; ++k) {
        p.save();
        p.translate(0, k * panel.height());
        backdrop(p, QRectF(QPointF(), QSizeF(panel)));
        moment(0.37 * k, k % 2 == 1);
        p.restore();
    }
    p.save();
    p.translate(0, kShotMoments * panel.height());
    backdrop(p, QRectF(QPointF(), QSizeF(panel)));
    moment(0.5, false);
    QRegion clip(QRect(40, 30, 300, 170));
    clip += QRect(380, 100, 97, 250);
    clip += QRect(600, 233, 301, 61);
    p.setClipRegion(clip);
    backdrop(p, QRectF(QPointF(), QSizeF(panel)));
    moment(0.9, true);
    p.restore();
    p.end();

    QWidget stage;
    stage.setAttribute(Qt::WA_TranslucentBackground);
    stage.resize(panel);
    for (int i = 0; i < gSeats; ++i) {
        const QRectF cell = cellOf(i);
        auto *ripple = new VeloraSpeakingAura(QColor::fromRgba(kRoleColours[i % 4]), true, &stage);
        ripple->setCell(cell.toRect());
        ripple->state().controller().setValue(std::fmod(0.29 + 0.13 * i, 1.0));
        const QString tier = QString::fromLatin1(kTiers[i]);
        auto *avatar = new TilmoVipAvatar(tier, i + 1, {}, {}, kAvatar);
        auto *aura = new TilmoVipMicAura(vipTierFromCode(tier), true, kAvatar, avatar, &stage);
        aura->placeAvatarAt(QPoint(int(cell.center().x() - kAvatar / 2), int(cell.top() + 6)));
        aura->state().controller().setValue(std::fmod(0.61 + 0.11 * i, 1.0));
    }
    {
        QImage widgets(panel * dpr, QImage::Format_ARGB32_Premultiplied);
        widgets.setDevicePixelRatio(dpr);
        {
            QPainter w(&widgets);
            backdrop(w, QRectF(QPointF(), QSizeF(panel)));
        }
        QRegion through(QRect(0, 0, panel.width(), panel.height() / 2 + 7));
        through += QRect(150, panel.height() / 2 + 7, 400, panel.height() / 3);
        stage.render(&widgets, QPoint(), through, QWidget::DrawChildren);
        QPainter q(&canvas);
        q.drawImage(QPointF(0, (kShotMoments + 1) * panel.height()), widgets);
    }
    return canvas.save(path) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    Tilmo::applyAppSettings(app);
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    // `--blend plain|avx2|avx512` first: the hand blend of the round layers on those
    // instructions (the widest the processor has by default).
    if (argc > 2 && QByteArray(argv[1]) == "--blend") {
        const QByteArray how = argv[2];
        radial::useBlend(how == "plain"  ? radial::Blend::Plain
                         : how == "avx2" ? radial::Blend::Avx2
                                         : radial::Blend::Avx512);
        std::printf("blend: %s\n", radial::blendInUse() == radial::Blend::Plain  ? "plain"
                                   : radial::blendInUse() == radial::Blend::Avx2 ? "avx2"
                                                                                 : "avx512");
        argc -= 2;
        argv += 2;
    }
    if (argc > 3 && QByteArray(argv[1]) == "--diff")
        return bench::diffShots(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc > 2 && QByteArray(argv[1]) == "--shot")
        return shot(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atof(argv[3]) : 1.0);
    // `--only seats|phases|exact DPR SEATS` runs one scene (profiling).
    const bool one = argc > 4 && QByteArray(argv[1]) == "--only";
    const int frames = argc > (one ? 5 : 1) ? std::max(60, std::atoi(argv[one ? 5 : 1])) : 600;
    if (one) {
        const QByteArray how = argv[2];
        gDrawn = how == "seats"    ? Drawn::SeatPictures
                 : how == "phases" ? Drawn::PhasePictures
                                   : Drawn::Exact;
        gSeats = std::clamp(std::atoi(argv[4]), 1, kMaxSeats);
        gAllSpeak = gSeats == kMaxSeats;
        paintedScene(std::atof(argv[3]), frames);
        return 0;
    }
    for (const bool all : {false, true}) {
        gAllSpeak = all;
        gSeats = all ? kMaxSeats : 12;
        int speaking = 0;
        for (int i = 0; i < gSeats; ++i)
            speaking += speaks(i) ? 1 : 0;
        std::printf("\n%d framed avatars (side %.0f), %d speaking, 60 fps phases\n", gSeats,
                    kAvatar, speaking);
        for (const Drawn drawn : {Drawn::Exact, Drawn::PhasePictures, Drawn::SeatPictures}) {
            gDrawn = drawn;
            for (const qreal dpr : {1.0, 1.5, 2.0})
                paintedScene(dpr, frames);
        }
        for (const qreal dpr : {1.0, 2.0})
            widgetScene(dpr, frames);
    }
    return 0;
}
