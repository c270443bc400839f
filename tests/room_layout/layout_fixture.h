#pragma once

// What the layout tests share: records built by hand, a room state that is never started (its
// fields are set directly), and the room screen in a window, backed by the backend double,
// with scripted voice clients that report speakers.

#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "platform/voice/voice_room_client.h"
#include "room/standard/standard_room_view.h"
#include "room/voice_room.h"
#include "room/state/voice_room_state.h"
#include "tests/room/room_fixture.h"
#include "tests/support/scripted_voice_client.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace tilmo::test {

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

// A room state that never starts: no channel, no poll; the test sets its fields.
struct OfflineRoom
{
    TestScreen screen;
    std::unique_ptr<VoiceRoomState> state;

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
};

// The voice clients the rooms of this run made, in order.
inline std::vector<QPointer<ScriptedVoiceClient>> &scriptedClients()
{
    static std::vector<QPointer<ScriptedVoiceClient>> clients;
    return clients;
}

inline void installScriptedVoice()
{
    voice::setVoiceRoomClientFactory(
        [](QObject *parent) -> std::unique_ptr<voice::VoiceRoomClient> {
            auto client = std::make_unique<ScriptedVoiceClient>(parent);
            scriptedClients().push_back(client.get());
            return client;
        });
}

// The room screen in a window, pushed over a stand-in lobby.
struct RoomWindow
{
    std::unique_ptr<ui::AppFrame> frame;
    QPointer<VoiceRoom> room;
    QPointer<ScriptedVoiceClient> voice;
    std::shared_ptr<std::optional<QVariant>> result = std::make_shared<std::optional<QVariant>>();

    explicit RoomWindow(QSize size)
    {
        frame = std::make_unique<ui::AppFrame>();
        frame->resize(size);
        frame->show();
        frame->navigator()->pushRoute(new QLabel(QStringLiteral("lobby")), ui::Transition::none());
    }

    ~RoomWindow()
    {
        while (frame->navigator()->depth() > 0)
            frame->navigator()->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.reset();
    }

    // Opens the room and waits for its first presence and seat-state loads.
    VoiceRoom *open(const SessionInfo &session, const RoomInfo &info, bool waitForLoads = true)
    {
        return push(new VoiceRoom(session, info), waitForLoads);
    }

    VoiceRoom *push(VoiceRoom *r, bool waitForLoads = true)
    {
        room = r;
        voice = scriptedClients().empty() ? nullptr : scriptedClients().back().data();
        detach([](ui::Navigator *nav, VoiceRoom *route,
                  std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
            *out = co_await nav->push(route, ui::Transition::none());
        }(frame->navigator(), r, result));
        if (waitForLoads &&
            !waitUntil([&] { return state()->presenceReady && state()->requestsLoadedOnce; }))
            qWarning("the room did not come up: %s", qPrintable(state()->errorText));
        settle();
        return r;
    }

    VoiceRoomState *state() const { return room->roomState(); }
    StandardRoomView *view() const { return room->view(); }
    ui::Overlay *overlay() const { return frame->overlay(); }

    void resize(QSize size)
    {
        frame->resize(size);
        settle();
    }

    // Lets the coalesced redraw and the layout run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        QTest::qWait(10);
    }

    // Stops the poll so fields set by hand stay as set.
    void holdStill() const
    {
        if (state()->pollTimer)
            state()->pollTimer->stop();
    }
};

// A press and release at a point of a widget.
inline void clickAt(QWidget *w, QPointF pos)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, pos.toPoint());
}

// A press held past the long-press time, then released.
inline void longPressAt(QWidget *w, QPointF pos, int holdMs = 650)
{
    QTest::mousePress(w, Qt::LeftButton, {}, pos.toPoint());
    QTest::qWait(holdMs);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos.toPoint());
}

} // namespace tilmo::test
