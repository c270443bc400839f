#pragma once

// What the layout tests share: the room screen in a window, backed by the backend double, with
// scripted voice clients that report speakers, and the pointer gestures.

#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "platform/voice/voice_room_client.h"
#include "room/standard/standard_room_view.h"
#include "room/state/voice_room_state.h"
#include "room/voice_room.h"
#include "tests/support/room_fixture.h"
#include "tests/support/scripted_voice_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace tilmo::test {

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
        if (waitForLoads && !waitUntil([&] {
                return state()->presence().ready() && state()->seats().requestsLoadedOnce();
            }))
            qWarning("the room did not come up: %s", qPrintable(state()->banners().errorText()));
        if (waitForLoads)
            waitForQuietPresence();
        settle();
        return r;
    }

    // Start-up can bring a second presence snapshot (the room corrects the server's record of
    // its microphone and the server answers with a fresh list, contest included); what a test
    // stages must come after it, or the snapshot overwrites it.
    void waitForQuietPresence() const
    {
        QElapsedTimer sinceChange;
        sinceChange.start();
        QElapsedTimer total;
        total.start();
        const QMetaObject::Connection c = QObject::connect(
            &state()->presence(), &RoomTopic::changed, [&] { sinceChange.restart(); });
        while (sinceChange.elapsed() < 250 && total.elapsed() < 4000)
            QTest::qWait(20);
        QObject::disconnect(c);
    }

    VoiceRoomState *state() const { return room->roomState(); }
    StandardRoomView *view() const { return room->view(); }
    ui::Overlay *overlay() const { return frame->overlay(); }

    void resize(QSize size)
    {
        frame->resize(size);
        settle();
    }

    // Lets the coalesced refreshes and the layout run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        QTest::qWait(10);
    }

    RoomViewState *viewState() const { return room->viewState(); }
    RoomTestSeam seam() const { return RoomTestSeam(*state()); }
    // Stops the poll and lets the loads it already sent land, and the voice attempt end: an
    // answer or a failure banner that came after the test staged something would otherwise
    // overwrite it.
    void holdStill() const
    {
        const RoomTestSeam s = seam();
        s.holdStill();
        // Generous limits: each returns as soon as its event came, and one that came after
        // the wait would land in the middle of the test.
        if (!waitUntil([&] { return !s.stateLoading() && !s.presenceLoading(); }, 30000))
            qWarning("a room load did not land");
        if (!waitUntil([&] { return s.voiceSettled(); }, 30000))
            qWarning("the voice attempt did not end");
        settle();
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
    // On a busy machine the wait can end before the widget's hold timer, due by now, had its
    // turn; without it the release would be a tap.
    QCoreApplication::processEvents();
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos.toPoint());
}

} // namespace tilmo::test
