#pragma once

// What the room's tests share: a plain screen that records what the logic asks of it, sign-in
// against the backend double, short timings, records built by hand and rooms that run on the
// fake channel or never start.

#include "platform/base/failure.h"
#include "room/room_view_state.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/fake_channel.h"
#include "tests/support/room_test_seam.h"
#include "tests/support/test_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tilmo::test {

using namespace std::chrono_literals;

class TestScreen : public RoomScreen
{
public:
    bool isMounted = true;
    bool hasRoute = true;
    bool current = true;
    int closeAboveCalls = 0;
    int scrollsToEnd = 0;
    int privateTabShown = 0;
    int composerFocused = 0;
    std::optional<double> chatDistance; // nothing: no chat list drawn
    QStringList snackBars;
    QList<IncomingWarning> warnings;
    int whatsNewShown = 0;
    QList<std::function<void()>> acknowledgeWarning; // one per warning shown
    std::optional<QVariant> closedWith;

    bool mounted() const override { return isMounted; }
    void showSnackBar(const QString &text, std::chrono::milliseconds) override
    {
        snackBars << text;
    }
    void showIncomingWarning(const IncomingWarning &warning,
                             std::function<void()> acknowledged) override
    {
        warnings << warning;
        acknowledgeWarning << std::move(acknowledged);
    }
    void showWhatsNew() override { ++whatsNewShown; }
    std::optional<double> chatDistanceFromEnd() const override { return chatDistance; }
    void scrollChatToEnd() override { ++scrollsToEnd; }
    void showPrivateTab() override { ++privateTabShown; }
    void focusComposer() override { ++composerFocused; }
    bool routeKnown() const override { return hasRoute; }
    bool isCurrentRoute() const override { return current; }
    void closeAbove() override { ++closeAboveCalls; }
    void closeRoute(const QVariant &result) override
    {
        closedWith = result;
        isMounted = false;
    }
    bool closed() const { return closedWith.has_value(); }
};

// Short waits everywhere, so a test sees the timers run in a fraction of a second.
inline VoiceRoomConfig fastConfig()
{
    VoiceRoomConfig c;
    c.pollInterval = 400ms;
    c.errorBannerTime = 600ms;
    c.noticeTime = 500ms;
    // An answer that never comes is what the few tests about it set up with their own limits;
    // for the rest these only need to outlast a slow answer on a busy or sanitized run.
    c.eventLimit = std::chrono::milliseconds(qint64(5000 * timeScale()));
    c.musicEventLimit = std::chrono::milliseconds(qint64(8000 * timeScale()));
    c.leaveMicOffLimit = 300ms;
    c.voiceDisconnectLimit = 300ms;
    c.exitReasonLimit = 400ms;
    c.refreshMicGap = 60ms;
    c.stereoRestartGap = 40ms;
    c.reactionLifetime = 300ms;
    c.channel.reconnectionDelay = 100ms;
    c.channel.reconnectionDelayMax = 300ms;
    c.channel.randomizationFactor = 0;
    c.channel.timeout = 3000ms;
    // Most rooms in tests have no voice server: its retries, and their banners, stay out of
    // the tests that are not about them (those set their own delays).
    c.voiceRetryDelay = 10min;
    c.voiceRetryDelayMax = 10min;
    return c;
}

inline SessionInfo signIn(BackendDouble &backend, const QString &nickname,
                          const QString &username = {}, const QString &password = {},
                          const QJsonValue &roomId = 1)
{
    if (username.isEmpty())
        return SessionInfo(backend.signInVisitor(roomId, nickname));
    // Members sign in by their account name.
    return SessionInfo(backend.signInMember(roomId, username, password));
}

inline RoomInfo roomOne(BackendDouble &backend)
{
    for (const QJsonValue &r : backend.get(QStringLiteral("/rooms")).toArray())
        if (r.toObject().value("id").toInt() == 1)
            return RoomInfo(r.toObject());
    return RoomInfo(QJsonObject{{"id", 1}, {"name", "Velora Lounge"}});
}

// One room client: the state with its test screen.
struct RoomClient
{
    TestScreen screen;
    std::unique_ptr<VoiceRoomState> state;
    FakeChannel *channel = nullptr; // set when the client runs on a fake channel

    RoomClient(SessionInfo session, RoomInfo room, VoiceRoomConfig config = fastConfig())
    {
        state = std::make_unique<VoiceRoomState>(std::move(session), std::move(room), &screen,
                                                 std::move(config));
    }
    // A client whose channel is a FakeChannel (created by initState).
    static std::unique_ptr<RoomClient> onFakeChannel(SessionInfo session, RoomInfo room,
                                                     VoiceRoomConfig config = fastConfig())
    {
        auto holder = std::make_shared<FakeChannel *>(nullptr);
        config.channelFactory = [holder](const QString &, socketio::SocketIoOptions) {
            auto c = std::make_unique<FakeChannel>();
            *holder = c.get();
            return std::unique_ptr<socketio::SocketChannel>(std::move(c));
        };
        auto client =
            std::make_unique<RoomClient>(std::move(session), std::move(room), std::move(config));
        client->state->initState();
        client->channel = *holder;
        return client;
    }
    VoiceRoomState *operator->() const { return state.get(); }
    RoomTestSeam seam() const { return RoomTestSeam(*state); }
};

// Loads the seat state and waits until a load that began after this call has landed. While a
// load is in flight (the poll's, a refresh's) state() returns at once and asks for one more,
// so awaiting it alone may leave the state as it was before the call.
inline bool loadStateAfresh(VoiceRoomState &st)
{
    const RoomTestSeam seam(st);
    await(st.state());
    return waitUntil([&] { return !seam.stateLoading() && !seam.stateReloadWanted(); });
}

// Waits until a room talking to the double has finished starting: channel up, presence and
// seats loaded, and the voice attempt over (joined, or the default client's failure in the
// banner); then clears the banner, so no start-up report lands in the middle of a test.
inline void settleStartUp(RoomClient &client)
{
    VoiceRoomState &st = *client.state;
    RoomTestSeam seam(st);
    if (!waitUntil([&] {
            return client.channel->isConnected() && !seam.refreshing() && !seam.presenceLoading() &&
                   !seam.stateLoading() &&
                   (st.voice().connected() || !st.banners().errorText().isEmpty());
        }))
        qWarning("the room did not settle after connecting");
    seam.clearBanner();
}

// A room on a fake channel with nothing listening for REST: the seat state and the voice
// token fail into the banner at start-up. Returns once both have landed and the banner is
// cleared, so neither lands in the middle of a test.
inline std::unique_ptr<RoomClient> offlineRoom(const QString &me, VoiceRoomConfig config)
{
    config.pollInterval = std::chrono::seconds(60);
    auto client = RoomClient::onFakeChannel(SessionInfo(QJsonObject{{"id", me}, {"token", "t"}}),
                                            RoomInfo(QJsonObject{{"id", 1}}), std::move(config));
    RoomTestSeam seam = client->seam();
    auto banner = [&] {
        return client->state->banners().errorText();
    };
    if (!waitUntil([&] {
            return client->channel->isConnected() && !seam.refreshing() && !seam.stateLoading() &&
                   !banner().isEmpty();
        }))
        qWarning("the room did not settle");
    // The second failure has no flag of its own: wait for a quiet spell after each report.
    for (int spells = 0; spells < 4 && !banner().isEmpty(); ++spells) {
        seam.clearBanner();
        QTest::qWait(250);
    }
    seam.clearBanner();
    return client;
}

inline PresenceUser presenceUser(const QString &id, const QString &nickname,
                                 const QString &role = QStringLiteral("visitor"),
                                 QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("nickname", nickname);
    extra.insert("role", role);
    return PresenceUser(extra);
}

inline SeatEntry seatEntry(int number, const std::optional<QString> &sessionId = std::nullopt,
                           QJsonObject extra = {})
{
    extra.insert("seat_no", number);
    extra.insert("session_id", sessionId ? QJsonValue(*sessionId) : QJsonValue(QJsonValue::Null));
    if (!extra.contains("locked"))
        extra.insert("locked", false);
    if (!extra.contains("muted"))
        extra.insert("muted", false);
    return SeatEntry(extra);
}

// A room state that never starts: no channel, no poll; the test stages it through the seam.
// The view state beside it is what a screen would hold.
struct OfflineRoom
{
    TestScreen screen;
    std::unique_ptr<VoiceRoomState> state;
    RoomViewState view;

    explicit OfflineRoom(const QString &myId = QStringLiteral("me"),
                         const QString &signInRole = QStringLiteral("visitor"),
                         QJsonObject room = QJsonObject{{"id", 1}, {"name", "Velora Lounge"}})
    {
        const SessionInfo session(QJsonObject{{"id", myId},
                                              {"token", "t"},
                                              {"nickname", "أنا"},
                                              {"avatar", 4},
                                              {"role", signInRole}});
        state = std::make_unique<VoiceRoomState>(session, RoomInfo(room), &screen, fastConfig());
    }
    VoiceRoomState *operator->() const { return state.get(); }
    RoomTestSeam seam() const { return RoomTestSeam(*state); }
};

inline QString failureOf(QCoro::Task<QJsonValue> task)
{
    try {
        tilmo::test::await(std::move(task), 20000);
    } catch (const Failure &f) {
        return f.text();
    }
    return QStringLiteral("(no failure)");
}

// The events the double received from the room clients, by name.
inline QStringList roomEvents(BackendDouble &backend, const QString &sessionId = {})
{
    QStringList names;
    for (const QJsonValue &e : backend.get(QStringLiteral("/__test/room/events")).toArray())
        if (sessionId.isEmpty() || e.toObject().value("sessionId").toString() == sessionId)
            names << e.toObject().value("event").toString();
    return names;
}

inline int requestCount(BackendDouble &backend, const QString &method, const QString &path)
{
    int n = 0;
    for (const QJsonValue &r : backend.requests())
        if (r.toObject().value("method").toString() == method &&
            r.toObject().value("path").toString() == path)
            ++n;
    return n;
}

} // namespace tilmo::test
