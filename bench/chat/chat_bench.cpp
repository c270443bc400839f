// The room chat with 10,000 messages (text, emoji only, pictures, answers): the standard room
// at 890 × 700 and the desktop message list in its region of a 1280 × 720 window. Prints
//  - the time to build the view (rows measured and the first frame painted),
//  - the memory 1,000 text messages add (resident set),
//  - scroll frame times (median and 99th percentile),
//  - a reload bringing one new message and one bringing 500, from the data arriving to the
//    painted frame, each beside a bare widget of the same size repainted in the same run.
// Run by hand: build/bench/chat/bench_chat [messages]   (offscreen unless a display is set)

#include "bench/support/bench_probe.h"
#include "platform/base/assets.h"
#include "platform/base/config.h"
#include "platform/socketio/socket_channel.h"
#include "platform/ui/animation_controller.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/desktop_message_list.h"
#include "room/room_view_state.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/standard_room_view.h"
#include "room/state/voice_room_state.h"
#include "room/voice_room.h"
#include "shell/tilmo.h"
#include "tests/support/room_test_seam.h"
#include "vip/animated_emoji.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

using namespace tilmo;

namespace {
using bench::QuietChannel;

constexpr int kUsers = 12;
constexpr int kScrollFrames = 400;
constexpr int kScrollStep = 48;
constexpr int kSingleRounds = 40;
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
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The reference: a widget of the same size that fills itself on every repaint.
class BareWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(20, 10, 40));
    }
};

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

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
    BareWidget bare;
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
    double burstMs = 0;
    double burstWallMs = 0;
};

// `list`: the chat list on screen; `paint`: repaints what is shown.
Figures measure(VoiceRoomState &s, ChatListView *list, int count)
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
    for (int i = 0; i < kSingleRounds; ++i) {
        QList<RoomChatMessage> next = current;
        next.append(message(count + i, false));
        const double c0 = cpuMs();
        setChat(s, next);
        settle();
        list->viewport()->repaint();
        singles.push_back(cpuMs() - c0);
        current = std::move(next);
    }
    f.singleMs = median(singles);

    QList<RoomChatMessage> burst = current;
    burst.append(messages(count + kSingleRounds, kBurst, false));
    QElapsedTimer wall;
    wall.start();
    const double c0 = cpuMs();
    setChat(s, burst);
    settle();
    list->viewport()->repaint();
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
    std::printf("  %d new messages        %8.3f ms CPU  %8.3f ms wall   (goal <= 16 ms)\n", kBurst,
                f.burstMs, f.burstWallMs);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    Tilmo::applyAppSettings(app);
    ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    AnimatedEmojiFrames::instance().setOffline(true);
    setBackendBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    VoiceRoomConfig &config = defaultVoiceRoomConfig();
    config.channelFactory = [](const QString &, socketio::SocketIoOptions) {
        return std::unique_ptr<socketio::SocketChannel>(new QuietChannel);
    };
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;

    // Memory of text messages: the standard room before and after they are shown.
    double perThousand = 0;
    {
        VoiceRoom room(SessionInfo(QJsonObject{
                           {"id", "me"}, {"token", "t"}, {"nickname", "أنا"}, {"role", "master"}}),
                       RoomInfo(QJsonObject{{"id", 1}, {"name", "Velora Lounge"}}));
        room.resize(890, 700);
        room.show();
        settle();
        VoiceRoomState &s = *room.roomState();
        RoomTestSeam(s).holdStill();
        fillPresence(s);
        settle();
        const double before = rssMb();
        setChat(s, messages(0, count, true));
        settle();
        room.view()->chatPanel()->chatArea()->list()->viewport()->repaint();
        perThousand = (rssMb() - before) * 1000.0 / count;
    }

    {
        VoiceRoom room(SessionInfo(QJsonObject{
                           {"id", "me"}, {"token", "t"}, {"nickname", "أنا"}, {"role", "master"}}),
                       RoomInfo(QJsonObject{{"id", 2}, {"name", "Velora Lounge"}}));
        room.resize(890, 700);
        room.show();
        settle();
        VoiceRoomState &s = *room.roomState();
        RoomTestSeam(s).holdStill();
        fillPresence(s);
        settle();
        ChatListView *list = room.view()->chatPanel()->chatArea()->list();
        const Figures f = measure(s, list, count);
        std::printf("%d messages (a tenth emoji only, a tenth pictures, a tenth answers)\n\n",
                    count);
        print("standard room 890x700", f, bareRepaintMs(list->viewport()->size()));
        std::printf("  text messages           %8.2f MB per 1,000   (goal <= 2 MB)\n\n",
                    perThousand);
    }

    {
        // The desktop list in the chat region of a 1280 x 720 window (sidebar, seats and
        // dock around it are the desktop frame's).
        VoiceRoom room(SessionInfo(QJsonObject{
                           {"id", "me"}, {"token", "t"}, {"nickname", "أنا"}, {"role", "master"}}),
                       RoomInfo(QJsonObject{{"id", 3}, {"name", "Velora Lounge"}}));
        room.resize(1280, 720);
        room.show();
        settle();
        VoiceRoomState &s = *room.roomState();
        RoomTestSeam(s).holdStill();
        fillPresence(s);
        room.hide();
        RoomViewState view;
        DesktopMessageList desktop(&s, &view);
        desktop.resize(1280 - 262 - 40, 720 - 260);
        desktop.show();
        settle();
        const Figures f = measure(s, desktop.list(), count);
        print("desktop message list (1280x720 window)", f,
              bareRepaintMs(desktop.list()->viewport()->size()));
    }
    return 0;
}
