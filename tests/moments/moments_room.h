/*
 * Builds a signed-in room client whose channel is answered by a closure. For an event that
 * arrives, the closure starts from a default answer, taking the presence list from the struct, and
 * lets an entry in the answers map replace it. Both are read at the time of the event, so a test
 * can change them after start-up and then act on the room.
 */
#pragma once

// What the moments tests share: a room client on a fake channel whose answers a test can set,
// with REST on the backend double.

#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"

#include <QHash>
#include <QTimer>

#include <memory>

namespace tilmo::test {

struct MomentsRoom
{
    std::unique_ptr<RoomClient> holder;
    QJsonValue presence = FakeChannel::emptyAnswer("presence:list");
    // A whole ack (an array) or the data of an ok ack, by event.
    QHash<QString, QJsonValue> answers;

    VoiceRoomState *state() const { return holder->state.get(); }
    // With a unique_ptr r, r-> reaches this struct and (*r)-> reaches the room's state.
    VoiceRoomState *operator->() const { return state(); }
    TestScreen &screen() { return holder->screen; }
    RoomTestSeam seam() const { return holder->seam(); }
    FakeChannel &channel() { return *holder->channel; }
};

inline std::unique_ptr<MomentsRoom> momentsRoom(BackendDouble &backend, VoiceRoomConfig config,
                                                const QJsonValue &presence = {})
{
    auto r = std::make_unique<MomentsRoom>();
    if (!presence.isUndefined())
        r->presence = presence;
    config.pollInterval = std::chrono::seconds(60);
    QJsonObject session = signIn(backend, QStringLiteral("أنا")).json();
    session.insert("id", QStringLiteral("s-me"));
    r->holder = RoomClient::onFakeChannel(SessionInfo(session), roomOne(backend), config);
    // The responder keeps this plain pointer. The struct is on the heap, so its address holds when
    // the unique_ptr is handed to the test.
    MomentsRoom *raw = r.get();
    r->holder->channel->responder = [raw](const QString &event, const QJsonObject &,
                                          auto callback) {
        QJsonArray ack = FakeChannel::ok(event == QLatin1String("presence:list")
                                             ? raw->presence
                                             : FakeChannel::emptyAnswer(event));
        if (raw->answers.contains(event)) {
            // Data that is itself an array would be taken for a whole ack, so it has to be given
            // inside one.
            const QJsonValue a = raw->answers.value(event);
            ack = a.isArray() ? a.toArray() : FakeChannel::ok(a);
        }
        answerLater(raw->holder->channel, callback, ack);
    };
    // Comes after the responder is set, so that requests made during start-up get its answers.
    settleStartUp(*r->holder);
    return r;
}

inline QJsonObject presenceOf(const QJsonArray &users, const QString &role)
{
    return QJsonObject{{"users", users}, {"permissions", QJsonArray()}, {"role", role}};
}

} // namespace tilmo::test
