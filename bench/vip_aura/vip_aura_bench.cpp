// A seat grid's speaking effects, painted offscreen frame after frame: 12 framed avatars,
// 4 of them speaking, then 20 all speaking (tier rings around the VIPs, the ripple behind
// every speaker). Prints frames per second and CPU time per frame, for the first period
// (sprites being made) and afterwards, through the paint routines and through the widgets,
// and the effects' own cost: the painted grid less a bare fill of the same canvas, with
// its ratio to that fill (goal: at most 0.3 ms a frame at device pixel ratio 2); once drawn
// exactly at every phase, once from the vip painters' shared phase pictures with rings drawn
// at each step, and once as the seat grids draw them (step pictures of the rooms' seats).
// Run by hand: build/bench/vip_aura/bench_vip_aura [frames]   (offscreen unless a display is set)
//   or bench_vip_aura --only seats|phases|exact DPR 12|20 [frames]: one scene
// Instruction counts of the warm frames only (the pictures made):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*warmFrame*'
//       build/bench/vip_aura/bench_vip_aura --only seats 2 12 60

#include "bench/support/bench_probe.h"
#include "platform/base/assets.h"
#include "platform/ui/animation_controller.h"
#include "room/seat_effect_sprites.h"
#include "shell/tilmo.h"
#include "vip/speaking_aura.h"
#include "vip/vip_avatar.h"
#include "vip/vip_sprites.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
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

} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    Tilmo::applyAppSettings(app);
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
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
