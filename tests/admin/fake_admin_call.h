#pragma once

#include "admin/admin_panel_state.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"

#include <QJsonDocument>
#include <QMap>
#include <QStringList>

#include <memory>

namespace tilmo::test {

// A scripted backend for the panel's state: replies by path, failures by path, and a log of
// what was asked. Replies may be delayed so a test can close the panel in mid-flight.
struct FakeAdminBackend
{
    QMap<QString, QJsonValue> replies;
    QMap<QString, QString> failures; // path -> failure text
    int delayMs = 0;
    QStringList log;           // "GET /x" or "POST /x {json}"
    QList<QJsonObject> bodies; // the bodies of the POSTs, in order
    QStringList emits;         // event names
    QList<QJsonObject> payloads;

    static QCoro::Task<QJsonValue> answer(std::shared_ptr<FakeAdminBackend> self, QString path,
                                          std::optional<QJsonObject> data)
    {
        self->log.append((data ? QStringLiteral("POST ") : QStringLiteral("GET ")) + path);
        if (data)
            self->bodies.append(*data);
        if (self->delayMs > 0)
            co_await delay(std::chrono::milliseconds(self->delayMs));
        if (self->failures.contains(path))
            throw Failure(QStringLiteral("Exception: ") + self->failures.value(path),
                          FailureKind::ServerRefusal);
        co_return self->replies.value(path, QJsonObject());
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
