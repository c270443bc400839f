#pragma once

// What the chat tests share: a room on a fake channel whose answers a test sets per event
// (held back, delayed or refused), messages built by hand, and a composer without a screen.

#include "room/state/chat_composer.h"
#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace tilmo::test {

inline QJsonObject chatMessage(const QString &id, const QString &senderId, const QString &createdAt,
                               QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("sender_id", senderId);
    extra.insert("created_at", createdAt);
    if (!extra.contains("kind"))
        extra.insert("kind", "text");
    if (!extra.contains("body"))
        extra.insert("body", "رسالة " + id);
    if (!extra.contains("nickname"))
        extra.insert("nickname", "ضيف " + senderId);
    return extra;
}

inline QStringList idsOf(const QList<RoomChatMessage> &messages)
{
    QStringList ids;
    for (const RoomChatMessage &m : messages)
        ids << m.id();
    return ids;
}

// The composer's text and what the logic asked of it.
struct TestComposer : ChatComposer
{
    QString text;
    int focusRequests = 0;
    int publicChatRequests = 0;

    QString composerText() const override { return text; }
    void setComposerText(const QString &t) override { text = t; }
    void focusComposer() override { ++focusRequests; }
    void showPublicChat() override { ++publicChatRequests; }
};

// A room on a fake channel. Every event is acknowledged {ok, data} with `answers[event]` (an
// empty answer of its shape by default) after `delays[event]` ms; `refusals[event]` answers
// {ok: false, error} instead; `hold` keeps the answers of an event until release().
struct ChatRoom
{
    std::unique_ptr<RoomClient> client;
    QHash<QString, QJsonValue> answers;
    QHash<QString, int> delays;
    QHash<QString, QString> refusals;
    QString hold;
    QList<std::function<void()>> held;

    explicit ChatRoom(const QString &me = QStringLiteral("me"),
                      VoiceRoomConfig config = fastConfig(), QJsonObject session = {})
    {
        config.pollInterval = std::chrono::seconds(60);
        if (!me.isEmpty())
            session.insert("id", me);
        if (!session.contains("token"))
            session.insert("token", "t");
        if (!session.contains("nickname"))
            session.insert("nickname", "أنا");
        client = RoomClient::onFakeChannel(SessionInfo(session),
                                           RoomInfo(QJsonObject{{"id", 1}, {"name", "Lounge"}}),
                                           std::move(config));
        client->channel->responder = [this](const QString &event, const QJsonObject &,
                                            socketio::SocketChannel::AckCallback callback) {
            QJsonArray ack = FakeChannel::ok(answers.value(event, FakeChannel::emptyAnswer(event)));
            if (refusals.contains(event))
                ack = QJsonArray{QJsonObject{{"ok", false}, {"error", refusals.value(event)}}};
            auto answer = [this, callback, ack, delay = delays.value(event)] {
                answerLater(client->channel, callback, ack, delay);
            };
            if (event == hold)
                held << answer;
            else
                answer();
        };
        // The start-up's own reload and loads, and the seat state and the voice token failing
        // into the banner (no seat server here, no voice server anywhere); then a clean slate.
        waitUntil([&] {
            return client->channel->isConnected() && !seam().refreshing() &&
                   !seam().presenceLoading() && !seam().stateLoading() &&
                   !state().banners().errorText().isEmpty();
        });
        for (int spells = 0; spells < 4 && !state().banners().errorText().isEmpty(); ++spells) {
            seam().clearBanner();
            QTest::qWait(150);
        }
        seam().clearBanner();
        client->channel->emitted.clear();
        client->channel->payloads.clear();
    }

    // A visitor signed in on the double, so the room's REST requests carry a real session.
    ChatRoom(BackendDouble &backend, const QString &nickname, VoiceRoomConfig config = fastConfig())
        : ChatRoom(QString(), std::move(config), backend.signInVisitor(1, nickname))
    {
    }

    VoiceRoomState &state() const { return *client->state; }
    VoiceRoomState *operator->() const { return client->state.get(); }
    TestScreen &screen() const { return client->screen; }
    FakeChannel &channel() const { return *client->channel; }
    RoomTestSeam seam() const { return RoomTestSeam(*client->state); }

    void release()
    {
        const auto answers = std::exchange(held, {});
        for (const auto &a : answers)
            a();
    }
    // The payload of the last emit of `event`.
    QJsonObject lastPayload(const QString &event) const
    {
        for (qsizetype i = channel().emitted.size() - 1; i >= 0; --i)
            if (channel().emitted[i] == event)
                return channel().payloads.value(i);
        return {};
    }
    // Reloads the chat and waits for the pass to end.
    void reload() { await(state().refresh()); }
};

} // namespace tilmo::test
