#pragma once

#include "admin/admin_panel_state.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"

#include <QJsonDocument>
#include <QMap>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace tilmo::test {

// A scripted backend for the panel's state: replies by path, failures by path, and a log of
// what was asked. Replies may be delayed so a test can close the panel in mid-flight; a reply
// holds what the backend had when it was asked, however late it arrives.
struct FakeAdminBackend
{
    QMap<QString, QJsonValue> replies;
    QMap<QString, QString> failures;   // path -> failure text (a refusal)
    std::map<QString, Failure> thrown; // path -> a failure of any kind
    int delayMs = 0;
    QMap<QString, QList<int>> delaysOf; // path -> the delays of its next calls, in order
    QStringList log;                    // "GET /x" or "POST /x {json}"
    QList<QJsonObject> bodies;          // the bodies of the POSTs, in order
    QStringList emits;                  // event names
    QList<QJsonObject> payloads;

    static QCoro::Task<QJsonValue> answer(std::shared_ptr<FakeAdminBackend> self, QString path,
                                          std::optional<QJsonObject> data)
    {
        self->log.append((data ? QStringLiteral("POST ") : QStringLiteral("GET ")) + path);
        if (data)
            self->bodies.append(*data);
        const QJsonValue reply = self->replies.value(path, QJsonObject());
        const std::optional<QString> refusal = self->failures.contains(path)
                                                   ? std::optional(self->failures.value(path))
                                                   : std::nullopt;
        const auto failure = self->thrown.find(path);
        const std::optional<Failure> other =
            failure != self->thrown.end() ? std::optional(failure->second) : std::nullopt;
        QList<int> &queued = self->delaysOf[path];
        const int wait = queued.isEmpty() ? self->delayMs : queued.takeFirst();
        if (wait > 0)
            co_await delay(std::chrono::milliseconds(wait));
        if (refusal)
            throw Failure(QStringLiteral("Exception: ") + *refusal, FailureKind::ServerRefusal);
        if (other)
            throw *other;
        co_return reply;
    }

    static QCoro::Task<QJsonValue> ack(std::shared_ptr<FakeAdminBackend> self, QString name,
                                       QJsonObject payload)
    {
        self->emits.append(name);
        self->payloads.append(payload);
        if (self->delayMs > 0)
            co_await delay(std::chrono::milliseconds(self->delayMs));
        if (self->failures.contains(name))
            throw Failure(self->failures.value(name));
        co_return QJsonObject{{QStringLiteral("ok"), true}};
    }

    static admin::AdminPanelConfig config(const std::shared_ptr<FakeAdminBackend> &self,
                                          QString roomId = QStringLiteral("1"))
    {
        admin::AdminPanelConfig c;
        c.call = [self](QString path, std::optional<QJsonObject> data) {
            return answer(self, std::move(path), std::move(data));
        };
        c.event = [self](QString name, QJsonObject payload) {
            return ack(self, std::move(name), std::move(payload));
        };
        c.roomId = std::move(roomId);
        return c;
    }
};

inline QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace tilmo::test
