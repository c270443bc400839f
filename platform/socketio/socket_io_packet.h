#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Wire formats of the room channel: Engine.IO v4 frames over a WebSocket and the
// Socket.IO v5 packets they carry. Pure functions, no I/O.
namespace tilmo::socketio {

// ---- Engine.IO v4 ---------------------------------------------------------------------------

enum class EngineType { Open = 0, Close, Ping, Pong, Message, Upgrade, Noop };

struct EnginePacket
{
    EngineType type = EngineType::Noop;
    QString data;

    bool operator==(const EnginePacket &) const = default;
};

// One text frame: the type digit, then the data. nullopt for an empty frame or an unknown type.
std::optional<EnginePacket> decodeEnginePacket(QStringView frame);
QString encodeEnginePacket(EngineType type, QStringView data = {});

// The server's open packet: {"sid", "upgrades", "pingInterval", "pingTimeout", "maxPayload"}.
struct EngineHandshake
{
    QString sid;
    int pingInterval = 0;
    int pingTimeout = 0;
    qint64 maxPayload = 0;

    bool operator==(const EngineHandshake &) const = default;
};

// nullopt when the data is not a JSON object with a text sid and positive ping times.
std::optional<EngineHandshake> parseEngineHandshake(QStringView data);

// http(s)://host[:port] → ws(s)://host[:port]/socket.io/?EIO=4&transport=websocket.
// An empty QUrl for anything that is not http, https, ws or wss with a host.
QUrl engineUrl(const QUrl &baseUrl);

// ---- Socket.IO v5 ---------------------------------------------------------------------------

enum class PacketType { Connect = 0, Disconnect, Event, Ack, ConnectError, BinaryEvent, BinaryAck };

struct Packet
{
    PacketType type = PacketType::Event;
    QString nsp = QStringLiteral("/");
    std::optional<qint64> id;                // acknowledgement id
    QJsonValue data = QJsonValue::Undefined; // Undefined: no data part
    int attachments = 0;                     // binary frames that follow (binary types only)

    bool operator==(const Packet &) const = default;
};

// The text of one Socket.IO packet (the payload of an Engine.IO message).
QString encodePacket(const Packet &packet);

// nullopt with a reason in `error` for anything that is not a well-formed packet: unknown type,
// bad attachment count or id, data that is not JSON or not the shape the type requires.
std::optional<Packet> decodePacket(QStringView text, QString *error = nullptr);

Packet makePacket(PacketType type, QJsonValue data = QJsonValue::Undefined);
// Event packet helpers: data is [name, args...].
Packet eventPacket(const QString &name, const QJsonArray &args, std::optional<qint64> id = {});

} // namespace tilmo::socketio
