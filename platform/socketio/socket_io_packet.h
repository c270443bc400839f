#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <optional>

// Wire formats of the room channel: Engine.IO v4 frames over a WebSocket and the
// Socket.IO v5 packets they carry. Pure functions and a codec with reusable scratch space,
// no I/O.
namespace tilmo::socketio {

// Binary parts of a message. The JSON refers to part i with {"_placeholder": true, "num": i}.
using Attachments = QList<QByteArray>;
QJsonObject attachmentPlaceholder(int index);

// ---- Engine.IO v4 ---------------------------------------------------------------------------

enum class EngineType { Open = 0, Close, Ping, Pong, Message, Upgrade, Noop };

struct EnginePacket
{
    EngineType type = EngineType::Noop;
    QStringView data; // a view into the frame it was decoded from

    bool operator==(const EnginePacket &other) const
    {
        return type == other.type && data == other.data;
    }
};

// One text frame: the type digit, then the data. nullopt for an empty frame or an unknown type.
std::optional<EnginePacket> decodeEnginePacket(QStringView frame);
QString encodeEnginePacket(EngineType type, QStringView data = {});

// The server's open packet: {"sid", "upgrades", "pingInterval", "pingTimeout", "maxPayload"}.
struct EngineHandshake
{
    QString sid;
    std::chrono::milliseconds pingInterval{0};
    std::chrono::milliseconds pingTimeout{0};
    qint64 maxPayload = 0; // bytes in one WebSocket message; 0: the server named no limit

    bool operator==(const EngineHandshake &) const = default;
};

// Largest numbers a handshake may carry; anything beyond is a broken or hostile server.
inline constexpr double kMaxPingMs = 24.0 * 3600 * 1000;
inline constexpr double kMaxPayloadBytes = double(Q_INT64_C(1) << 40);

// nullopt, with the reason in `error`, when the data is not a JSON object with a text sid,
// ping times above 0 and at most a day, and a maxPayload (when present) from 1 byte to 1 TiB.
// Fractions of a millisecond round up, so a short heartbeat never becomes 0.
std::optional<EngineHandshake> parseEngineHandshake(QStringView data, QString *error = nullptr);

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

inline constexpr int kMaxAttachments = 1000;
// Ack ids past this many digits would not fit a JSON-safe integer.
inline constexpr int kMaxIdDigits = 15;

// Encodes and decodes packets through scratch buffers that keep their capacity, so a stream
// of large frames does not allocate and free a buffer of its size for every frame.
class PacketCodec
{
public:
    // The text of one Socket.IO packet (the payload of an Engine.IO message).
    QString encode(const Packet &packet);
    // An event or ack straight from its parts, without building [name, args...] first.
    // `attachments` > 0 makes it the binary type. With `engineMessage` the Engine.IO message
    // digit leads, so the result is the whole WebSocket frame.
    QString encodeEvent(const QString &name, const QJsonArray &args, std::optional<qint64> id,
                        int attachments, bool engineMessage);
    QString encodeAck(qint64 id, const QJsonArray &args, int attachments, bool engineMessage);
    // UTF-8 size of the last encoded text.
    qint64 lastEncodedBytes() const { return lastBytes_; }

    // nullopt with a reason in `error` for anything that is not a well-formed packet: unknown
    // type, bad attachment count or id, data that is not JSON or not the shape the type
    // requires.
    std::optional<Packet> decode(QStringView text, QString *error = nullptr);

    // Releases scratch space grown past `keep` bytes, so one huge frame does not pin its size
    // for the rest of the run. A stream of large frames keeps kKeptScratchBytes between frames;
    // a quiet connection can give back all but a little.
    void trim(qsizetype keep = kKeptScratchBytes);
    static constexpr qsizetype kKeptScratchBytes = 8 * 1024 * 1024;
    // Bytes the scratch buffers hold now.
    qsizetype scratchBytes() const;

private:
    void begin();
    void reserve(qsizetype extra);
    void putAscii(const char *text, qsizetype n);
    void putNumber(qint64 n);
    void putString(QStringView s);
    void putJson(const QJsonValue &value);
    void putHeader(bool engineMessage, PacketType type, int attachments);
    QString finish();
    std::optional<QJsonValue> parseJson(QStringView text, QString *error);

    QByteArray utf8_; // decoding: the frame as UTF-8 for the JSON parser
    QString text_;    // encoding: the frame being written
    qsizetype used_ = 0;
    qint64 lastBytes_ = 0;
};

// One-off forms of the codec.
QString encodePacket(const Packet &packet);
std::optional<Packet> decodePacket(QStringView text, QString *error = nullptr);

Packet makePacket(PacketType type, QJsonValue data = QJsonValue::Undefined);
// Event packet helpers: data is [name, args...].
Packet eventPacket(const QString &name, const QJsonArray &args, std::optional<qint64> id = {});

// Checks that every placeholder in `data` is {"_placeholder": true, "num": n} with an integer
// n in [0, count); nullopt when they are, the reason otherwise.
std::optional<QString> checkPlaceholders(const QJsonValue &data, int count);

} // namespace tilmo::socketio
