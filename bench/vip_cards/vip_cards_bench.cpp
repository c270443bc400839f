// VIP online cards, frame after frame: 20 cards of the three tiers and four themes painted
// offscreen at advancing phases (the per-frame work of a list that shows them all), then with
// their moving pictures stepping too, and the desktop users sidebar with 200 present users of
// whom 20 have cards, repainting at 60 fps.
// Prints frames per second and CPU time per frame, for the first frames (layers being drawn)
// and afterwards.
// Run by hand: build/bench/vip_cards/bench_vip_cards [frames]   (offscreen unless a display is set)

#include "bench/support/bench_probe.h"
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
#include <QJsonObject>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSet>

#include <cmath>
#include <cstdio>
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
    bench::reportFrames("20 cards painted", dpr, "warm", frames,
                        bench::runFrames(frames, kColdFrames, frame));
    picturesMove = true;
    bench::reportFrames("20 cards, pictures moving", dpr, "warm", frames,
                        bench::runFrames(frames, kColdFrames + frames, frame));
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
    bench::reportFrames(scene, dpr, "warm", frames, bench::runFrames(frames, kColdFrames, frame));
}

} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    Tilmo::applyAppSettings(app);
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 600;
    std::printf("VIP online cards %.0f wide, 60 fps phases\n", kCardWidth);
    for (const qreal dpr : {1.0, 2.0})
        paintedCards(dpr, frames);
    for (const qreal dpr : {1.0, 2.0})
        for (const bool cardsFirst : {false, true})
            sidebarScene(dpr, frames, cardsFirst);
    return 0;
}
