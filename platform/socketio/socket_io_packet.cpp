#include "platform/socketio/socket_io_packet.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace tilmo::socketio {

namespace {

// Ack ids past this many digits would not fit a JSON-safe integer.
constexpr int kMaxIdDigits = 15;
// A packet that claims more binary attachments than this is not one we will wait for.
constexpr int kMaxAttachments = 1000;
// Heartbeat times above a day are treated as a broken handshake.
constexpr double kMaxPingMs = 24.0 * 3600 * 1000;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// QJsonDocument only takes objects and arrays at the top, so a lone value is read as the
// single element of an array around it.
std::optional<QJsonValue> parseJson(QStringView text, QString *error)
{
    const QByteArray wrapped = '[' + text.toUtf8() + ']';
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        if (error)
            *error =
                QStringLiteral("invalid JSON data: ") +
                (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not one value"));
        return std::nullopt;
    }
    return doc.array().first();
}

QString toJson(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    const QString wrapped =
        QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return wrapped.mid(1, wrapped.size() - 2);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool validShape(const Packet &p, QString *error)
{
    switch (p.type) {
    case PacketType::Connect:
        return p.data.isUndefined() || p.data.isObject() ||
               fail(error, QStringLiteral("connect data must be an object"));
    case PacketType::Disconnect:
        return p.data.isUndefined() || fail(error, QStringLiteral("disconnect carries no data"));
    case PacketType::ConnectError:
        return p.data.isObject() || p.data.isString() ||
               fail(error, QStringLiteral("connect error data must be an object or a text"));
    case PacketType::Event:
    case PacketType::BinaryEvent: {
        const QJsonArray args = p.data.toArray();
        return (p.data.isArray() && !args.isEmpty() && args.first().isString()) ||
               fail(error, QStringLiteral("event data must be an array starting with the name"));
    }
    case PacketType::Ack:
    case PacketType::BinaryAck:
        if (!p.id)
            return fail(error, QStringLiteral("ack without an id"));
        return p.data.isArray() || fail(error, QStringLiteral("ack data must be an array"));
    }
    return false;
}

bool isBinary(PacketType type)
{
    return type == PacketType::BinaryEvent || type == PacketType::BinaryAck;
}

} // namespace

std::optional<EnginePacket> decodeEnginePacket(QStringView frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    const QChar c = frame.front();
    if (c < QLatin1Char('0') || c > QLatin1Char('6'))
        return std::nullopt;
    return EnginePacket{EngineType(c.unicode() - '0'), frame.mid(1).toString()};
}

QString encodeEnginePacket(EngineType type, QStringView data)
{
    QString frame = QString::number(int(type));
    frame.append(data);
    return frame;
}

std::optional<EngineHandshake> parseEngineHandshake(QStringView data)
{
    const std::optional<QJsonValue> value = parseJson(data, nullptr);
    if (!value || !value->isObject())
        return std::nullopt;
    const QJsonObject o = value->toObject();
    const QJsonValue sid = o.value(QLatin1String("sid"));
    const QJsonValue interval = o.value(QLatin1String("pingInterval"));
    const QJsonValue timeout = o.value(QLatin1String("pingTimeout"));
    auto validTime = [](const QJsonValue &v) {
        return v.isDouble() && v.toDouble() > 0 && v.toDouble() <= kMaxPingMs;
    };
    if (!sid.isString() || sid.toString().isEmpty() || !validTime(interval) || !validTime(timeout))
        return std::nullopt;
    EngineHandshake h;
    h.sid = sid.toString();
    h.pingInterval = int(interval.toDouble());
    h.pingTimeout = int(timeout.toDouble());
    const double maxPayload = o.value(QLatin1String("maxPayload")).toDouble(0);
    h.maxPayload = maxPayload > 0 ? qint64(maxPayload) : 0;
    return h;
}

QUrl engineUrl(const QUrl &baseUrl)
{
    const QString scheme = baseUrl.scheme().toLower();
    QString wsScheme;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        wsScheme = QStringLiteral("ws");
    else if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        wsScheme = QStringLiteral("wss");
    if (wsScheme.isEmpty() || baseUrl.host().isEmpty())
        return {};
    QUrl url;
    url.setScheme(wsScheme);
    url.setHost(baseUrl.host());
    url.setPort(baseUrl.port());
    url.setPath(QStringLiteral("/socket.io/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    url.setQuery(query);
    return url;
}

QString encodePacket(const Packet &packet)
{
    QString out = QString::number(int(packet.type));
    if (isBinary(packet.type))
        out += QString::number(packet.attachments) + QLatin1Char('-');
    if (!packet.nsp.isEmpty() && packet.nsp != QLatin1String("/"))
        out += packet.nsp + QLatin1Char(',');
    if (packet.id)
        out += QString::number(*packet.id);
    if (!packet.data.isUndefined())
        out += toJson(packet.data);
    return out;
}

std::optional<Packet> decodePacket(QStringView text, QString *error)
{
    if (text.isEmpty()) {
        fail(error, QStringLiteral("empty packet"));
        return std::nullopt;
    }
    const QChar c = text.front();
    if (c < QLatin1Char('0') || c > QLatin1Char('6')) {
        fail(error, QStringLiteral("unknown packet type"));
        return std::nullopt;
    }
    Packet p;
    p.type = PacketType(c.unicode() - '0');
    qsizetype i = 1;
    const qsizetype n = text.size();

    if (isBinary(p.type)) {
        const qsizetype start = i;
        while (i < n && isAsciiDigit(text[i]))
            ++i;
        const qsizetype digits = i - start;
        if (digits == 0 || digits > 4 || i >= n || text[i] != QLatin1Char('-')) {
            fail(error, QStringLiteral("bad attachment count"));
            return std::nullopt;
        }
        p.attachments = text.mid(start, digits).toInt();
        if (p.attachments > kMaxAttachments) {
            fail(error, QStringLiteral("bad attachment count"));
            return std::nullopt;
        }
        ++i;
    }

    if (i < n && text[i] == QLatin1Char('/')) {
        const qsizetype start = i;
        while (i < n && text[i] != QLatin1Char(','))
            ++i;
        p.nsp = text.mid(start, i - start).toString();
        if (i < n)
            ++i; // the comma
    }

    const qsizetype idStart = i;
    while (i < n && isAsciiDigit(text[i]))
        ++i;
    if (i > idStart) {
        if (i - idStart > kMaxIdDigits) {
            fail(error, QStringLiteral("ack id out of range"));
            return std::nullopt;
        }
        p.id = text.mid(idStart, i - idStart).toLongLong();
    }

    if (i < n) {
        const std::optional<QJsonValue> data = parseJson(text.mid(i), error);
        if (!data)
            return std::nullopt;
        p.data = *data;
    }

    if (!validShape(p, error))
        return std::nullopt;
    return p;
}

Packet makePacket(PacketType type, QJsonValue data)
{
    Packet p;
    p.type = type;
    p.data = std::move(data);
    return p;
}

Packet eventPacket(const QString &name, const QJsonArray &args, std::optional<qint64> id)
{
    QJsonArray data{name};
    for (const QJsonValue &arg : args)
        data.append(arg);
    Packet p;
    p.type = PacketType::Event;
    p.id = id;
    p.data = data;
    return p;
}

} // namespace tilmo::socketio
