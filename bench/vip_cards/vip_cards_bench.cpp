// VIP online cards, frame after frame: 20 cards of the three tiers and four themes painted
// offscreen at advancing phases (the per-frame work of a list that shows them all), then with
// their moving pictures stepping too, and the desktop users sidebar with 200 present users of
// whom 20 have cards, repainting at 60 fps.
// Prints frames per second and CPU time per frame, for the first frames (layers being drawn)
// and afterwards.
// Run by hand: build/bench/vip_cards/bench_vip_cards [frames] [--only painted|moving|sidebar]
// [--dpr N]   (offscreen unless a display is set)
// Each scene's warm frames run in a routine of their own, so that callgrind counts just them:
//   valgrind --tool=callgrind --toggle-collect='*warmCards*' bench_vip_cards 300 --only painted
// (also *movingCards*, *sidebarFrames*); a card's frame is the count over frames × 20 cards.
// `--shot FILE.png [dpr]` instead saves the 20 cards at twelve phases of their cycle and three
// frames of their pictures, over an uneven backdrop, to compare what a change to the painting
// shows; `--diff A.png B.png` tells how two shots differ.

#include "bench/support/bench_probe.h"
#include "bench/support/shot_diff.h"
#include "platform/base/assets.h"
#include "platform/ui/animation_controller.h"
#include "room/desktop/desktop_users_sidebar.h"
#include "room/room_view_state.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "shell/tilmo.h"
#include "tests/support/room_test_seam.h"
#include "vip/vip_card_background.h"
#include "vip/vip_online_card.h"
#include "vip/vip_sprites.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSet>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tilmo;

namespace {

constexpr int kCards = 20;
constexpr int kUsers = 200;
constexpr qreal kCardWidth = 242; // the sidebar's list width
constexpr int kColdFrames = 60;
const char *const kTiers[] = {"owner", "king", "queen"};
const char *const kThemes[] = {"velora_velvet", "imperial_gold", "holo_glass", "neon_crystal"};
const char *const kEffects[] = {"lightning", "velora_fire", "butterflies", ""};

using Figures = bench::FrameFigures;

QString gOnly;

bool runs(const char *scene)
{
    return gOnly.isEmpty() || gOnly == QLatin1String(scene);
}

// The warm runs, each in a routine of its own for a profile; each counts its runs, so that the
// compiler does not fold the three into one.
int gRuns[3] = {};
Q_NEVER_INLINE Figures warmCards(int frames, int first, const std::function<void(double)> &frame)
{
    ++gRuns[0];
    return bench::runFrames(frames, first, frame);
}
Q_NEVER_INLINE Figures movingCards(int frames, int first, const std::function<void(double)> &frame)
{
    ++gRuns[1];
    return bench::runFrames(frames, first, frame);
}
Q_NEVER_INLINE Figures sidebarFrames(int frames, int first,
                                     const std::function<void(double)> &frame)
{
    ++gRuns[2];
    return bench::runFrames(frames, first, frame);
}

TilmoVipOnlineCardFields cardFields(int i)
{
    TilmoVipOnlineCardFields f;
    f.tier = QString::fromLatin1(kTiers[i % 3]);
    f.nickname = QStringLiteral("VIP %1").arg(i);
    f.avatar = i % 34 + 1;
    f.profileTheme = QString::fromLatin1(kThemes[i % 4]);
    f.profileEffect = QString::fromLatin1(kEffects[i % 4]);
    f.onSeat = i % 2 == 0;
    f.micMuted = i % 5 == 0;
    f.handOrder = i % 7 == 0 ? std::optional<int>(i / 7 + 1) : std::nullopt;
    f.onProfile = [] {
    };
    return f;
}

// 20 cards in one column, each at its own phase.
void paintedCards(qreal dpr, int frames)
{
    vipsprites::clear();
    QPixmapCache::clear();
    std::vector<std::unique_ptr<TilmoVipOnlineCard>> cards;
    for (int i = 0; i < kCards; ++i)
        cards.push_back(std::make_unique<TilmoVipOnlineCard>(cardFields(i)));
    const QSize size(int(kCardWidth), int(kCards * (vipcard::kOuterHeight + 5)));
    QImage canvas(size * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    bool picturesMove = false;
    auto frame = [&](double seconds) {
        // The pictures' own clocks are off with the animations: stepped here, as they would run.
        for (int i = 0; picturesMove && i < kCards; ++i)
            if (VipEffectMovie *movie = cards[size_t(i)]->movie(); movie && movie->clock())
                movie->clock()->setValue(std::fmod(seconds * 1000 / movie->loopMs(), 1.0));
        canvas.fill(QColor(0x0C, 0x06, 0x20));
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < kCards; ++i) {
            cards[size_t(i)]->controller().setValue(std::fmod(seconds / 3.8 + 0.05 * i, 1.0));
            cards[size_t(i)]->paint(
                p, QRectF(0, i * (vipcard::kOuterHeight + 5), kCardWidth, vipcard::kOuterHeight));
        }
    };
    const Figures fill = bench::runFrames(frames, 0, [&](double) { canvas.fill(Qt::black); });
    bench::reportFrames("background fill only", dpr, "", frames, fill);
    bench::reportFrames("20 cards painted", dpr, "cold", kColdFrames,
                        bench::runFrames(kColdFrames, 0, frame));
    if (runs("painted"))
        bench::reportFrames("20 cards painted", dpr, "warm", frames,
                            warmCards(frames, kColdFrames, frame));
    picturesMove = true;
    if (runs("moving"))
        bench::reportFrames("20 cards, pictures moving", dpr, "warm", frames,
                            movingCards(frames, kColdFrames + frames, frame));
    qint64 pictures = 0;
    QSet<VipEffectMovie *> counted;
    for (const auto &card : cards)
        if (VipEffectMovie *movie = card->movie(); movie && !counted.contains(movie)) {
            counted.insert(movie);
            pictures += movie->heldBytes();
        }
    std::printf("%-30s dpr %.1f  moving pictures held: %lld KiB\n", "", dpr,
                static_cast<long long>(pictures / 1024));
    std::printf("%-30s dpr %.1f  sprites held: %lld KiB\n", "", dpr,
                static_cast<long long>(vipsprites::usedKiB()));
}

class BenchScreen : public RoomScreen
{
public:
    bool mounted() const override { return true; }
    void showSnackBar(const QString &, std::chrono::milliseconds) override {}
    void showIncomingWarning(const IncomingWarning &, std::function<void()>) override {}
    void showWhatsNew() override {}
    std::optional<double> chatDistanceFromEnd() const override { return std::nullopt; }
    void scrollChatToEnd() override {}
    void showPrivateTab() override {}
    void focusComposer() override {}
    bool routeKnown() const override { return true; }
    bool isCurrentRoute() const override { return true; }
    void closeAbove() override {}
    void closeRoute(const QVariant &) override {}
};

// The sidebar as the desktop room shows it: 200 users, 20 of them with cards (every tenth row,
// or the first twenty), the cards in view animating; every frame repaints the whole list.
void sidebarScene(qreal dpr, int frames, bool cardsFirst)
{
    vipsprites::clear();
    QPixmapCache::clear();
    BenchScreen screen;
    VoiceRoomConfig config = defaultVoiceRoomConfig();
    config.channelFactory = [](const QString &, socketio::SocketIoOptions) {
        return std::unique_ptr<socketio::SocketChannel>(std::make_unique<bench::QuietChannel>());
    };
    VoiceRoomState state(SessionInfo(QJsonObject{{"id", "me"}, {"token", "t"}}),
                         RoomInfo(QJsonObject{{"id", 1}, {"name", "Bench"}}), &screen, config);
    RoomViewState view;
    QList<PresenceUser> users;
    for (int i = 0; i < kUsers; ++i) {
        QJsonObject u{{"id", QStringLiteral("u%1").arg(i)},
                      {"nickname", QStringLiteral("User %1").arg(i)},
                      {"role", i % 17 == 0 ? "admin" : "visitor"},
                      {"avatar", i % 34 + 1}};
        if (cardsFirst ? i < kCards : i % 10 == 0)
            u.insert("vip_tier", QString::fromLatin1(kTiers[i % 3]));
        if (i % 3 == 0)
            u.insert("seat_no", i % 12 + 1);
        users.append(PresenceUser(u));
    }
    RoomTestSeam(state).presence([&](PresenceData &d) {
        d.users = users;
        d.ready = true;
    });
    DesktopUsersSidebar bar(state, view);
    bar.resize(DesktopUsersSidebar::kWidth, 720);
    bar.show();
    QCoreApplication::processEvents();
    DesktopUsersList *list = bar.list();
    QCoreApplication::processEvents();
    QImage canvas(list->viewport()->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    TilmoVipCardSet &cards = list->cards();
    const int animating = cards.animating();
    auto frame = [&](double seconds) {
        // Animations are off: the cards' clocks are stepped by hand, as the frame clock would.
        for (int i = 0; i < kUsers; ++i)
            if (TilmoVipOnlineCard *card = cards.card(QStringLiteral("u%1").arg(i));
                card && card->active())
                card->controller().setValue(std::fmod(seconds / 3.8 + 0.05 * i, 1.0));
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        list->viewport()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    char scene[64];
    std::snprintf(scene, sizeof scene, "sidebar, %d cards in view", animating);
    bench::reportFrames(scene, dpr, "cold", kColdFrames, bench::runFrames(kColdFrames, 0, frame));
    bench::reportFrames(scene, dpr, "warm", frames, sidebarFrames(frames, kColdFrames, frame));
}

constexpr int kShotPhases = 12;
constexpr int kShotPictureFrames = 3;

// The 20 cards at twelve phases each, a column per phase, once per picture frame, over a
// backdrop that is not one colour (the shadows and the glow blend over it).
int shot(const QString &path, qreal dpr)
{
    std::vector<std::unique_ptr<TilmoVipOnlineCard>> cards;
    for (int i = 0; i < kCards; ++i)
        cards.push_back(std::make_unique<TilmoVipOnlineCard>(cardFields(i)));
    // Rows as a list stacks them, the shadows of neighbours over each other; columns apart.
    const qreal pitchX = kCardWidth + std::ceil(TilmoVipOnlineCard::overhang());
    const qreal pitchY = vipcard::kOuterHeight;
    const qreal m = std::ceil(TilmoVipOnlineCard::overhang());
    const QSize size(int(kShotPhases * pitchX + m),
                     int(kShotPictureFrames * kCards * pitchY + 2 * m));
    QImage canvas(size * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    {
        QPainter p(&canvas);
        QLinearGradient backdrop(0, 0, size.width(), size.height());
        backdrop.setColorAt(0, QColor(0x0C, 0x06, 0x20));
        backdrop.setColorAt(0.5, QColor(0x3A, 0x2A, 0x10));
        backdrop.setColorAt(1, QColor(0x10, 0x30, 0x38));
        p.fillRect(QRectF(QPointF(), QSizeF(size)), backdrop);
        p.setRenderHint(QPainter::Antialiasing);
        for (int f = 0; f < kShotPictureFrames; ++f) {
            for (int i = 0; i < kCards; ++i) {
                VipEffectMovie *movie = cards[size_t(i)]->movie();
                if (movie && movie->clock())
                    movie->clock()->setValue((f + 0.5) / kShotPictureFrames);
                for (int k = 0; k < kShotPhases; ++k) {
                    // Phases off the even steps too, where a breath or a sweep lies between them.
                    cards[size_t(i)]->controller().setValue(std::fmod(k / 12.0 + 0.013 * i, 1.0));
                    cards[size_t(i)]->paint(p, QRectF(k * pitchX + m, (f * kCards + i) * pitchY + m,
                                                      kCardWidth, vipcard::kOuterHeight));
                }
            }
        }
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
    if (argc > 3 && QByteArray(argv[1]) == "--diff")
        return bench::diffShots(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc > 2 && QByteArray(argv[1]) == "--shot")
        return shot(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atof(argv[3]) : 1.0);
    int frames = 600;
    QList<qreal> ratios{1.0, 2.0};
    for (int arg = 1; arg < argc; ++arg) {
        if (QByteArray(argv[arg]) == "--only" && arg + 1 < argc)
            gOnly = QString::fromLocal8Bit(argv[++arg]);
        else if (QByteArray(argv[arg]) == "--dpr" && arg + 1 < argc)
            ratios = {std::atof(argv[++arg])};
        else
            frames = std::max(60, std::atoi(argv[arg]));
    }
    std::printf("VIP online cards %.0f wide, 60 fps phases\n", kCardWidth);
    for (const qreal dpr : ratios)
        if (runs("painted") || runs("moving"))
            paintedCards(dpr, frames);
    for (const qreal dpr : ratios)
        for (const bool cardsFirst : {false, true})
            if (runs("sidebar"))
                sidebarScene(dpr, frames, cardsFirst);
    return 0;
}
