// Resident memory of an empty Qt window, the standard room empty and the room busy (200
// present, 12 of them seated, 2,000 messages), and the empty room reached as a user does
// (splash, lobby, then the room over the lobby), each in a process of its own at 890 × 700,
// measured once the window has been shown and painted for a moment. Prints each figure and
// its ratio to the empty window (goals: empty room <= 1.6 x, busy room <= 1.8 x).
// `--detail` adds what the moving VIP pictures, the VIP sprites and the cached asset pictures
// hold, and the resident pages of each process by kind and by mapping (from /proc/self/smaps).
// Run by hand: build/bench/memory/bench_memory [--detail]   (offscreen unless a display is set)
// One scene alone: bench_memory --busy (or --window, --room, --session), with in its
// environment TILMO_BENCH_SHOT=file.png to save what it shows, TILMO_BENCH_SMAPS=file to save
// its mappings for a diff, TILMO_BENCH_LEAVE_NOW=1 to stop without tearing down (under
// heaptrack, what the scene holds then shows as leaked), TILMO_BENCH_SHOWN_MS=3000 to measure
// later than the 1.5 s (what is still held once short-lived pictures have gone).

#include "bench/support/bench_room.h"
#include "bench/support/child_figure.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "shell/lobby.h"
#include "shell/splash.h"
#include "vip/vip_card_background.h"
#include "vip/vip_sprites.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QMap>
#include <QProcess>

#include <algorithm>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace tilmo;

namespace {
constexpr QSize kSize(890, 700);
constexpr int kShownMs = 1500;
constexpr int kPresent = 200;
constexpr int kSeated = 12;
constexpr int kMessages = 2000;
const QList<const char *> kTiers{"owner", "king", "queen", "none"};
const QList<const char *> kRoles{"owner", "master", "admin", "visitor", "female_master", "member"};

// As a reload brings it: one list, read the way the room reads "chat:history".
QList<RoomChatMessage> history(int count)
{
    static const QDateTime base =
        QDateTime::fromString(QStringLiteral("2026-12-15T08:00:00.000Z"), Qt::ISODateWithMs);
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        const int user = i % kPresent + 1;
        out.append(QJsonObject{
            {"id", QStringLiteral("m%1").arg(i)},
            {"kind", "text"},
            {"body", i % 7 == 3 ? QStringLiteral("😂🔥")
                                : QStringLiteral("رسالة رقم %1 في الغرفة، أهلاً بالجميع").arg(i)},
            {"nickname", QStringLiteral("ضيف %1").arg(user)},
            {"role", kRoles[user % kRoles.size()]},
            {"avatar", user % 30 + 1},
            {"sender_id", QStringLiteral("s%1").arg(user)},
            {"created_at", base.addSecs(i).toString(Qt::ISODateWithMs)}});
    }
    return RoomChatMessage::listFrom(out);
}

// Runs the event loop for `ms`: long enough for a screen to show and paint.
void settleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the resident pages are, by kind of mapping (the process's own memory, libraries,
// fonts, other files), then the largest mappings, as smaps names them.
void printMappings()
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QHash<QString, double> byName;
    QString name;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-') && !parts[0].endsWith(':')) {
            name = parts.size() >= 6 ? QString::fromUtf8(parts.last()) : QStringLiteral("[anon]");
            continue;
        }
        if (parts.value(0) == "Rss:")
            byName[name] += parts.value(1).toDouble() / 1024.0;
    }
    QMap<QString, double> byKind;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        const QString &n = it.key();
        const QString kind =
            n == QLatin1String("[heap]") || n.startsWith(QLatin1String("[anon"))
                ? QStringLiteral("heap and anonymous")
            : n.endsWith(QLatin1String(".ttf")) || n.endsWith(QLatin1String(".otf"))
                ? QStringLiteral("fonts")
            : n.contains(QLatin1String(".so"))             ? QStringLiteral("libraries")
            : n == QCoreApplication::applicationFilePath() ? QStringLiteral("this program")
                                                           : QStringLiteral("other");
        byKind[kind] += it.value();
    }
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        std::fprintf(stderr, "    %8.1f MB  %s\n", it.value(), qPrintable(it.key()));
    std::vector<std::pair<double, QString>> rows;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        rows.emplace_back(it.value(), it.key());
    std::sort(rows.rbegin(), rows.rend());
    std::fprintf(stderr, "    largest:\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(12, rows.size()); ++i)
        std::fprintf(stderr, "    %8.1f MB  %s\n", rows[i].first, qPrintable(rows[i].second));
}

int child(int argc, char **argv, const QByteArray &mode, bool detail)
{
    bench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (mode == "--window") {
        window = std::make_unique<QWidget>();
        window->resize(kSize);
        window->show();
    } else if (mode == "--session") {
        // As a user gets there: the splash, then the lobby, then the room over the lobby.
        bench::setUpRoomApp(app, QStringLiteral(TILMO_BENCH_ASSET_DIR));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
        auto frame = std::make_unique<ui::AppFrame>();
        frame->resize(kSize);
        frame->show();
        auto *splash = new Splash;
        frame->navigator()->pushRoute(splash, ui::Transition::none());
        settleFor(300);
        frame->navigator()->pushRoute(new Lobby, ui::Transition::none());
        frame->navigator()->remove(splash);
        settleFor(500);
        auto *room = new VoiceRoom(
            SessionInfo(
                QJsonObject{{"id", "me"}, {"token", "t"}, {"nickname", "أنا"}, {"role", "master"}}),
            RoomInfo(QJsonObject{{"id", 1}, {"name", "Velora Lounge"}}));
        frame->navigator()->pushRoute(room, ui::Transition::none());
        bench::settle();
        RoomTestSeam(*room->roomState()).holdStill();
        window = std::move(frame);
    } else {
        bench::setUpRoomApp(app, QStringLiteral(TILMO_BENCH_ASSET_DIR));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
        std::unique_ptr<VoiceRoom> room = bench::openRoom(kSize);
        if (mode == "--busy") {
            VoiceRoomState &s = *room->roomState();
            bench::seatUsers(s, kSeated, kRoles, kTiers, kPresent);
            RoomTestSeam(s).chat([](ChatData &d) { d.messages = history(kMessages); });
        }
        window = std::move(room);
    }
    const int shownMs = qEnvironmentVariableIsSet("TILMO_BENCH_SHOWN_MS")
                            ? qEnvironmentVariableIntValue("TILMO_BENCH_SHOWN_MS")
                            : kShownMs;
    QTimer::singleShot(shownMs, &app, [&] {
        window->repaint();
        bench::settle();
        std::printf("rss %.2f\n", bench::residentMb());
        std::fflush(stdout);
        if (detail) {
            std::fprintf(stderr, "    %8.1f MB  moving VIP pictures (frames and drawn pictures)\n",
                         double(VipEffectMovie::allHeldBytes()) / (1024.0 * 1024.0));
            for (const auto &movie : VipEffectMovie::alive())
                std::fprintf(stderr, "    %8.1f MB    %s: %d frames at %dx%d%s, %d watching\n",
                             double(movie->heldBytes()) / (1024.0 * 1024.0),
                             qPrintable(movie->assetKey()), movie->frameCount(),
                             movie->frameSize().width(), movie->frameSize().height(),
                             movie->streamed() ? " read as they show" : " kept", movie->watchers());
            std::fprintf(stderr, "    %8.1f MB  VIP sprites\n",
                         double(vipsprites::usedKiB()) / 1024.0);
            std::fprintf(stderr, "    %8.1f MB  cached asset pictures\n",
                         double(cachedAssetBytes()) / (1024.0 * 1024.0));
#if defined(__GLIBC__)
            // Live blocks against free space the heap keeps: holes left between live blocks
            // show here, not as pictures or mappings.
            const struct mallinfo2 m = mallinfo2();
            std::fprintf(stderr, "    %8.1f MB  allocated (%.1f MB of it in pages of its own)\n",
                         double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0),
                         double(m.hblkhd) / (1024.0 * 1024.0));
            std::fprintf(stderr, "    %8.1f MB  free in the heap\n",
                         double(m.fordblks) / (1024.0 * 1024.0));
#endif
            printMappings();
        }
        if (const QByteArray to = qgetenv("TILMO_BENCH_SHOT"); !to.isEmpty())
            window->grab().save(QString::fromLocal8Bit(to));
        if (const QByteArray to = qgetenv("TILMO_BENCH_SMAPS"); !to.isEmpty()) {
            QFile in(QStringLiteral("/proc/self/smaps")), out(QString::fromLocal8Bit(to));
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                out.write(in.readAll());
        }
        // Under heaptrack, what is held at this moment then shows as leaked.
        if (qEnvironmentVariableIsSet("TILMO_BENCH_LEAVE_NOW"))
            std::_Exit(0);
        QCoreApplication::exit(0);
    });
    return app.exec();
}

double measure(const char *mode, bool detail)
{
    QStringList args{QString::fromLatin1(mode)};
    if (detail)
        args << QStringLiteral("--detail");
    return bench::childFigure(args, "rss", 60000, QProcessEnvironment::systemEnvironment(),
                              detail ? QProcess::ForwardedErrorChannel
                                     : QProcess::SeparateChannels);
}

} // namespace

int main(int argc, char **argv)
{
    const bool detail = argc > 1 && QByteArray(argv[argc - 1]) == "--detail";
    if (argc > 1 && QByteArray(argv[1]).startsWith("--") && QByteArray(argv[1]) != "--detail")
        return child(argc, argv, argv[1], detail);
    QCoreApplication app(argc, argv);
    std::printf("resident memory at %dx%d, each in its own process (load average %s)\n",
                kSize.width(), kSize.height(), qPrintable(bench::loadAverage()));
    const double window = measure("--window", detail);
    const double empty = measure("--room", detail);
    const double busy = measure("--busy", detail);
    const double session = measure("--session", detail);
    if (window <= 0 || empty <= 0 || busy <= 0 || session <= 0)
        return 1;
    std::printf("empty Qt window   %7.1f MB\n", window);
    std::printf("empty room        %7.1f MB   %.2f x the window   (goal <= 1.6 x)\n", empty,
                empty / window);
    std::printf("busy room         %7.1f MB   %.2f x the window   (goal <= 1.8 x)"
                "   (%d present, %d messages)\n",
                busy, busy / window, kPresent, kMessages);
    std::printf("empty room after  %7.1f MB   %.2f x the window   (the splash and the lobby "
                "before it, the lobby under it)\n",
                session, session / window);
    return 0;
}
