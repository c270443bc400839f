// The room chat with 10,000 messages (text, emoji only, pictures, answers): the standard room
// at 890 × 700, the desktop chat panel in its region of a 1280 × 720 window, and the whole
// desktop room at 1280 × 720 (the bars, seats and dock around the chat). Prints
//  - the time to build the view (rows measured and the first frame painted),
//  - the memory 1,000 text messages add (resident set),
//  - scroll frame times (median and 99th percentile),
//  - a reload bringing one new message and one bringing 500, from the data arriving to the
//    painted frame, each beside a bare widget of the same size repainted in the same run;
//    "one new message" repaints the whole list after the change, "at the end" follows the
//    newest row as the room does when the reader is there and paints what the list marked
//    (with the page faults it takes: kernel time that instruction counts do not show, and the
//    median of the dearest kind of message: a median of all hides a kind that is one in ten),
//    and the same after a pause before each message, as messages come in a room: the caches
//    the work uses have gone cold by then; and after the caches were emptied with no pause,
//    which tells how much of the pause's cost is the caches.
// Run by hand: build/bench/chat/bench_chat [--standard] [--desktop] [--desktop-room]
// [--shot DIR] [messages] (offscreen unless a display is set; with scene options, only those
// scenes). `--shot DIR` saves what each window shows of its list once it has followed its new
// rows (DIR/standard.png, DIR/desktop.png; DIR/desktop-room.png the whole window) and says
// whether a whole repaint of lists that kept nothing of what they painted shows the same;
// `--diff A.png B.png` tells how two shots differ.

#include "bench/support/bench_room.h"
#include "bench/support/shot_diff.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/desktop_message_list.h"
#include "room/desktop/desktop_room.h"
#include "room/room_view_state.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/standard_room_view.h"
#include "vip/animated_emoji.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tilmo;

namespace {

constexpr int kUsers = 12;
constexpr int kScrollFrames = 400;
constexpr int kScrollStep = 48;
constexpr int kSingleRounds = 40;
constexpr int kPausedRounds = 20;
constexpr int kPauseMs = 450;                    // past the list's trim of what it keeps
constexpr size_t kFlushBytes = size_t(64) << 20; // more than the processor's caches
constexpr int kBurst = 500;
const char *const kTiers[] = {"owner", "king", "queen", "none"};
const char *const kRoles[] = {"owner", "master", "admin", "visitor", "female_master", "member"};
const char *const kTexts[] = {
    "مساء الخير على الجميع",
    "أهلاً وسهلاً بكم في الغرفة، نورتوا المكان والله ✨",
    "@ضيف_3 تعال المايك نسمع صوتك",
    "Good evening everyone, how is the music tonight?",
    "هذه رسالة أطول قليلاً حتى تلتف على سطرين أو ثلاثة في عرض الشات العادي، ومعها كلام إضافي "
    "عن الأغنية التي تعمل الآن وعن المسابقة القادمة",
};

double cpuMs()
{
    return bench::cpuSeconds() * 1e3;
}

using bench::settle;

RoomChatMessage message(int i, bool textOnly)
{
    static const QDateTime base =
        QDateTime::fromString(QStringLiteral("2026-12-15T08:00:00.000Z"), Qt::ISODateWithMs);
    const int user = i % kUsers + 1;
    QJsonObject m{{"id", QStringLiteral("m%1").arg(i)},
                  {"kind", "text"},
                  {"body", QString::fromUtf8(kTexts[i % 5])},
                  {"nickname", QStringLiteral("ضيف %1").arg(user)},
                  {"role", kRoles[user % 6]},
                  {"avatar", user + 2},
                  {"sender_id", QStringLiteral("s%1").arg(user)},
                  {"text_color", "#FFD56B"},
                  {"text_bold", i % 3 == 0},
                  {"created_at", base.addSecs(i).toString(Qt::ISODateWithMs)}};
    if (!textOnly) {
        if (i % 10 == 3)
            m.insert(QStringLiteral("body"), QStringLiteral("😂🔥"));
        else if (i % 10 == 7) {
            m.insert(QStringLiteral("kind"), QStringLiteral("image"));
            m.insert(QStringLiteral("body"), QStringLiteral("/uploads/chat_%1.png").arg(i % 20));
        } else if (i % 10 == 5 && i > 3)
            m.insert(QStringLiteral("reply_id"), QStringLiteral("m%1").arg(i - 3));
    }
    return RoomChatMessage(m);
}

// What message(i, false) is, for the figures by kind.
const char *kindOf(int i)
{
    if (i % 10 == 3)
        return "emoji only";
    if (i % 10 == 7)
        return "picture";
    if (i % 10 == 5 && i > 3)
        return "answer";
    return i % 5 == 1 ? "text with a colour emoji" : "text";
}

QList<RoomChatMessage> messages(int from, int count, bool textOnly)
{
    QList<RoomChatMessage> out;
    out.reserve(count);
    for (int i = from; i < from + count; ++i)
        out.append(message(i, textOnly));
    return out;
}

void fillPresence(VoiceRoomState &s)
{
    QList<PresenceUser> users;
    for (int i = 1; i <= kUsers; ++i)
        users.append(PresenceUser(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                              {"nickname", QStringLiteral("ضيف %1").arg(i)},
                                              {"role", kRoles[i % 6]},
                                              {"vip_tier", kTiers[i % 4]},
                                              {"avatar", i + 2}}));
    RoomTestSeam(s).presence([&](PresenceData &d) {
        d.users = users;
        d.ready = true;
    });
}

void setChat(VoiceRoomState &s, QList<RoomChatMessage> list)
{
    RoomTestSeam(s).chat([&](ChatData &d) { d.messages = std::move(list); });
}

QString shotDir; // where --shot saves its pictures; empty: none

// What the window shows: its backing store as last painted, not a fresh rendering.
QImage onScreen(QWidget *window)
{
    settle();
    return window->screen()->grabWindow(window->winId()).toImage();
}

// Saves what the window shows of `part` as DIR/`name`.png and tells whether a whole repaint
// shows it too (when not, the repaint is saved beside it as `name`-whole.png). The standard
// scenes keep to the list: the effects around it run on their own clocks.
void saveShot(QWidget *part, const char *name)
{
    QWidget *window = part->window();
    const QRect place(part->mapTo(window, QPoint(0, 0)), part->size());
    const QImage shown = onScreen(window).copy(place);
    // A whole repaint of lists that kept nothing of what they painted.
    for (ChatListView *list : window->findChildren<ChatListView *>())
        list->dropPaintedRows();
    window->repaint();
    const QImage whole = onScreen(window).copy(place);
    auto path = [](const QString &file) {
        return QDir(shotDir).filePath(file);
    };
    shown.save(path(QString::fromLatin1(name) + QLatin1String(".png")));
    if (shown != whole)
        whole.save(path(QString::fromLatin1(name) + QLatin1String("-whole.png")));
    std::printf("%s: %s\n", name,
                shown == whole ? "the same as a whole repaint" : "NOT the same as a whole repaint");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

double bareRepaintMs(QSize size)
{
    bench::BareWidget bare;
    bare.resize(size);
    bare.show();
    settle();
    std::vector<double> runs;
    for (int i = 0; i < kSingleRounds; ++i) {
        const double c0 = cpuMs();
        bare.repaint();
        runs.push_back(cpuMs() - c0);
    }
    return median(runs);
}

struct Figures
{
    double buildMs = 0;
    double scrollMedian = 0;
    double scrollP99 = 0;
    double singleMs = 0;
    double followMs = 0;
    double followFaults = 0;    // page faults per message at the end
    double followSlowestMs = 0; // the dearest kind of message at the end (median of its kind)
    std::string followSlowest;
    double followPausedMs = 0;  // at the end, each message after a pause
    double followFlushedMs = 0; // at the end, each message after the caches were emptied
    double burstMs = 0;
    double burstWallMs = 0;
};

// One reload that brings `next`, up to the painted frame: its own function so a profiler
// can collect it alone (valgrind --tool=callgrind --toggle-collect='*oneReload*').
[[gnu::noinline]] double oneReload(VoiceRoomState &s, ChatListView *list,
                                   const QList<RoomChatMessage> &next)
{
    const double c0 = cpuMs();
    setChat(s, next);
    settle();
    list->viewport()->repaint();
    return cpuMs() - c0;
}

// A reload that brings `next` while the reader is at the end: the room asks the list to
// follow once the change is applied, and the event loop paints what changed.
[[gnu::noinline]] double oneReloadAtEnd(VoiceRoomState &s, const std::function<void()> &follow,
                                        const QList<RoomChatMessage> &next)
{
    const double c0 = cpuMs();
    setChat(s, next);
    QTimer::singleShot(0, follow);
    settle();
    return cpuMs() - c0;
}

// A reload that brings many messages at once, up to the painted frame (its own function for a
// profiler too).
[[gnu::noinline]] void oneBurst(VoiceRoomState &s, ChatListView *list,
                                const QList<RoomChatMessage> &burst)
{
    setChat(s, burst);
    settle();
    list->viewport()->repaint();
}
// `list`: the chat list on screen; `follow`: what the room calls to show the newest row;
// `shot`: what --shot saves.
Figures measure(VoiceRoomState &s, ChatListView *list, const std::function<void()> &follow,
                int count, const char *name, QWidget *shot)
{
    Figures f;
    const double b0 = cpuMs();
    setChat(s, messages(0, count, false));
    settle();
    list->viewport()->repaint();
    f.buildMs = cpuMs() - b0;

    list->scrollToEnd();
    settle();
    std::vector<double> frames;
    QScrollBar *bar = list->verticalScrollBar();
    for (int i = 0; i < kScrollFrames; ++i) {
        const double c0 = cpuMs();
        bar->setValue(bar->value() - kScrollStep);
        list->viewport()->repaint();
        frames.push_back(cpuMs() - c0);
    }
    f.scrollMedian = median(frames);
    f.scrollP99 = percentile(frames, 0.99);
    list->scrollToEnd();
    settle();

    std::vector<double> singles;
    QList<RoomChatMessage> current = messages(0, count, false);
    // More rounds for a profiler: TILMO_BENCH_SINGLES=400.
    const int rounds = std::max(kSingleRounds, qEnvironmentVariableIntValue("TILMO_BENCH_SINGLES"));
    // The chat with one message more, numbered on from the last.
    auto withNext = [&] {
        QList<RoomChatMessage> next = current;
        next.append(message(int(current.size()), false));
        return next;
    };
    for (int i = 0; i < rounds; ++i) {
        QList<RoomChatMessage> next = withNext();
        singles.push_back(oneReload(s, list, next));
        current = std::move(next);
    }
    f.singleMs = median(singles);

    follow();
    settle();
    std::vector<double> follows;
    std::map<std::string, std::vector<double>> byKind;
    long faults = 0;
    for (int i = 0; i < rounds; ++i) {
        QList<RoomChatMessage> next = withNext();
        const long f0 = bench::minorFaults();
        follows.push_back(oneReloadAtEnd(s, follow, next));
        faults += bench::minorFaults() - f0;
        byKind[kindOf(int(current.size()))].push_back(follows.back());
        current = std::move(next);
    }
    f.followMs = median(follows);
    for (auto &[kind, times] : byKind) {
        const double m = median(times);
        if (m > f.followSlowestMs) {
            f.followSlowestMs = m;
            f.followSlowest = kind;
        }
    }

    f.followFaults = double(faults) / rounds;

    std::vector<double> paused;
    for (int i = 0; i < kPausedRounds; ++i) {
        QEventLoop idle;
        QTimer::singleShot(kPauseMs, &idle, &QEventLoop::quit);
        idle.exec();
        QList<RoomChatMessage> next = withNext();
        paused.push_back(oneReloadAtEnd(s, follow, next));
        current = std::move(next);
    }
    f.followPausedMs = median(paused);

    // The caches emptied by streaming through more memory than they hold, with no pause: what
    // is left of the pause's cost is not the processor waking.
    std::vector<char> flood(kFlushBytes, 1);
    std::vector<double> flushed;
    for (int i = 0; i < kPausedRounds; ++i) {
        long sum = 0;
        for (size_t k = 0; k < flood.size(); k += 64)
            sum += ++flood[k];
        asm volatile("" : : "r"(sum));
        QList<RoomChatMessage> next = withNext();
        flushed.push_back(oneReloadAtEnd(s, follow, next));
        current = std::move(next);
    }
    f.followFlushedMs = median(flushed);
    if (!shotDir.isEmpty())
        saveShot(shot, name);

    QList<RoomChatMessage> burst = current;
    burst.append(messages(int(current.size()), kBurst, false));
    QElapsedTimer wall;
    wall.start();
    const double c0 = cpuMs();
    oneBurst(s, list, burst);
    f.burstMs = cpuMs() - c0;
    f.burstWallMs = double(wall.nsecsElapsed()) / 1e6;
    return f;
}

void print(const char *scene, const Figures &f, double bare)
{
    std::printf("%s\n", scene);
    std::printf("  build the view          %8.1f ms CPU\n", f.buildMs);
    std::printf("  scroll frame            %8.3f ms median  %8.3f ms p99   (goal <= 2 ms)\n",
                f.scrollMedian, f.scrollP99);
    std::printf("  one new message         %8.3f ms CPU   bare repaint %6.3f ms   ratio %5.2f"
                "   (goal <= 1 ms)\n",
                f.singleMs, bare, bare > 0 ? f.singleMs / bare : 0.0);
    std::printf("  one new message at end  %8.3f ms CPU   bare repaint %6.3f ms   ratio %5.2f"
                "   (goal <= 1 ms)\n",
                f.followMs, bare, bare > 0 ? f.followMs / bare : 0.0);
    std::printf("    page faults per message at end %6.1f\n", f.followFaults);
    std::printf("    the dearest kind at end     %8.3f ms CPU   (%s, median of its kind)\n",
                f.followSlowestMs, f.followSlowest.c_str());
    std::printf("    after a pause of %d ms    %8.3f ms CPU   (median of %d)\n", kPauseMs,
                f.followPausedMs, kPausedRounds);
    std::printf("    after the caches emptied   %8.3f ms CPU   (median of %d, %zu MB streamed, no "
                "pause)\n",
                f.followFlushedMs, kPausedRounds, kFlushBytes >> 20);
    std::printf("  %d new messages        %8.3f ms CPU  %8.3f ms wall   (goal <= 16 ms)\n", kBurst,
                f.burstMs, f.burstWallMs);
}

} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    if (argc > 3 && QByteArray(argv[1]) == "--diff") {
        QGuiApplication gui(argc, argv);
        return bench::diffShots(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    bench::setUpRoomApp(app, QStringLiteral(TILMO_BENCH_ASSET_DIR));
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    AnimatedEmojiFrames::instance().setOffline(true);
    bool standard = false;
    bool desktop = false;
    bool desktopRoom = false;
    int count = 10000;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--shot" && i + 1 < argc)
            shotDir = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--standard")
            standard = true;
        else if (arg == "--desktop")
            desktop = true;
        else if (arg == "--desktop-room")
            desktopRoom = true;
        else
            count = std::max(100, arg.toInt());
    }
    if (!standard && !desktop && !desktopRoom)
        standard = desktop = desktopRoom = true;
    if (!shotDir.isEmpty())
        QDir().mkpath(shotDir);
    auto header = [count] {
        std::printf("%d messages (a tenth emoji only, a tenth pictures, a tenth answers), load "
                    "average %s\n\n",
                    count, qPrintable(bench::loadAverage()));
    };

    // Memory of text messages: the standard room before and after they are shown.
    double perThousand = 0;
    if (standard) {
        std::unique_ptr<VoiceRoom> room = bench::openRoom(QSize(890, 700), 1);
        VoiceRoomState &s = *room->roomState();
        fillPresence(s);
        settle();
        const double before = bench::residentMb();
        setChat(s, messages(0, count, true));
        settle();
        room->view()->chatPanel()->chatArea()->list()->viewport()->repaint();
        perThousand = (bench::residentMb() - before) * 1000.0 / count;
    }

    if (standard) {
        std::unique_ptr<VoiceRoom> room = bench::openRoom(QSize(890, 700), 2);
        VoiceRoomState &s = *room->roomState();
        fillPresence(s);
        settle();
        RoomChatArea *area = room->view()->chatPanel()->chatArea();
        const Figures f = measure(
            s, area->list(), [area] { area->scrollToEnd(); }, count, "standard", area->list());
        header();
        print("standard room 890x700", f, bareRepaintMs(area->list()->viewport()->size()));
        std::printf("  text messages           %8.2f MB per 1,000   (goal <= 2 MB)\n\n",
                    perThousand);
    }

    if (desktop) {
        // The desktop chat panel (the room theme's background in its frame, the message list
        // over it) in the chat region of a 1280 x 720 window, alone: the sidebar, seats and
        // dock around it are the desktop frame's.
        std::unique_ptr<VoiceRoom> room = bench::openRoom(QSize(1280, 720), 3);
        VoiceRoomState &s = *room->roomState();
        fillPresence(s);
        room->hide();
        RoomViewState view;
        DesktopChatPanel panel(&s, &view);
        panel.resize(1280 - 262 - 40, 720 - 260);
        panel.show();
        settle();
        DesktopMessageList *list = panel.messages();
        const Figures f = measure(
            s, list->list(), [list] { list->scrollToEnd(); }, count, "desktop", list->list());
        if (!standard)
            header();
        print("desktop chat panel (1280x720 window)", f,
              bareRepaintMs(list->list()->viewport()->size()));
    }

    if (desktopRoom) {
        // The whole desktop room: what a message costs besides the list shows here (the
        // panel, the composer and the dock follow the chat too).
        std::unique_ptr<VoiceRoom> room = bench::openRoom(QSize(1280, 720), 4);
        VoiceRoomState &s = *room->roomState();
        fillPresence(s);
        settle();
        TilmoVeloraDesktopRoom *desk = room->desktopView();
        // The search field's caret would blink into the shots.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        DesktopMessageList *list = desk->chatPanel()->messages();
        const Figures f = measure(
            s, list->list(), [desk] { desk->scrollChatToEnd(); }, count, "desktop-room", desk);
        if (!standard && !desktop)
            header();
        print("desktop room 1280x720", f, bareRepaintMs(list->list()->viewport()->size()));
    }
    return 0;
}
