#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>

#include <memory>

namespace tilmo::test {

// The Node.js backend double, started in test mode on a loopback port for one test
// executable. Its control calls are synchronous.
class BackendDouble
{
public:
    BackendDouble();
    ~BackendDouble();

    // Starts on `port` (0: a free one). Points backendBaseUrl at it.
    bool start(int port = 0);
    void stop();
    // Stops and starts again on the same port (a server restart in mid-session).
    bool restart();

    int port() const { return port_; }
    QString url() const;

    QJsonValue get(const QString &path);
    QJsonValue post(const QString &path, const QJsonValue &body = QJsonObject());
    QJsonValue del(const QString &path);

    // A fresh visitor session in a room: {id, token, nickname, avatar, role}.
    QJsonObject signInVisitor(const QJsonValue &roomId, const QString &nickname);
    // A member or staff session with a seeded account's credentials.
    QJsonObject signInMember(const QJsonValue &roomId, const QString &username,
                             const QString &password);

    void reset();
    // {path, method?, delayMs?, status?, body?, contentType?, times?}
    void override(const QJsonObject &rule);
    void clearOverrides();
    QJsonArray requests();
    void push(const QString &event, const QJsonValue &data = QJsonValue::Undefined,
              const QJsonObject &target = {});

private:
    QJsonValue request(const QByteArray &verb, const QString &path, const QByteArray &body);

    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

} // namespace tilmo::test
