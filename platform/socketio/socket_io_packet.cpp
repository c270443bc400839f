#include "platform/socketio/socket_io_packet.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrlQuery>

#include <cmath>

namespace tilmo::socketio {

namespace {

const QLatin1String kPlaceholderKey("_placeholder");
const QLatin1String kNumKey("num");

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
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
        if (!p.data.isArray())
            return fail(error,
                        QStringLiteral("event data must be an array starting with the name"));
        const QJsonArray args = p.data.toArray();
        return (!args.isEmpty() && args.first().isString()) ||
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

// A finite number in (0, max].
bool inRange(const QJsonValue &v, double min, double max)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d >= min && d <= max;
}

std::optional<QString> placeholdersIn(const QJsonValue &value, int count, int depth)
{
    // The JSON parser stops far earlier; this only guards hand-built values.
    if (depth > 2048)
        return QStringLiteral("attachment data nested too deeply");
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            if (auto why = placeholdersIn(v, count, depth + 1))
                return why;
        return std::nullopt;
    }
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue marker = o.value(kPlaceholderKey);
    if (marker.isBool() && marker.toBool()) {
        const QJsonValue num = o.value(kNumKey);
        const double n = num.toDouble(-1);
        if (!num.isDouble() || !std::isfinite(n) || n < 0 || n >= count || n != std::floor(n))
            return QStringLiteral("attachment placeholder out of range");
        return std::nullopt;
    }
    for (auto it = o.begin(); it != o.end(); ++it)
        if (auto why = placeholdersIn(it.value(), count, depth + 1))
            return why;
    return std::nullopt;
}

QByteArray compactJson(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument only writes objects and arrays: write [value] and take the inside.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

QJsonObject attachmentPlaceholder(int index)
{
    return QJsonObject{{kPlaceholderKey, true}, {kNumKey, index}};
}

std::optional<QString> checkPlaceholders(const QJsonValue &data, int count)
{
    return placeholdersIn(data, count, 0);
}

// ---- Engine.IO ------------------------------------------------------------------------------

std::optional<EnginePacket> decodeEnginePacket(QStringView frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    const QChar c = frame.front();
    if (c < QLatin1Char('0') || c > QLatin1Char('6'))
        return std::nullopt;
    return EnginePacket{EngineType(c.unicode() - '0'), frame.mid(1)};
}

QString encodeEnginePacket(EngineType type, QStringView data)
{
    QString frame = QString::number(int(type));
    frame.append(data);
    return frame;
}

std::optional<EngineHandshake> parseEngineHandshake(QStringView data, QString *error)
{
    auto refuse = [error](const QString &why) -> std::optional<EngineHandshake> {
        fail(error, why);
        return std::nullopt;
    };
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    const QJsonValue sid = o.value(QLatin1String("sid"));
    const QJsonValue interval = o.value(QLatin1String("pingInterval"));
    const QJsonValue timeout = o.value(QLatin1String("pingTimeout"));
    const QJsonValue maxPayload = o.value(QLatin1String("maxPayload"));
    if (!sid.isString() || sid.toString().isEmpty())
        return refuse(QStringLiteral("no sid"));
    // Above 0 and at most a day; the smallest positive value still counts as 1 ms.
    auto validTime = [](const QJsonValue &v) {
        return inRange(v, 0, kMaxPingMs) && v.toDouble() > 0;
    };
    if (!validTime(interval))
        return refuse(QStringLiteral("pingInterval out of range"));
    if (!validTime(timeout))
        return refuse(QStringLiteral("pingTimeout out of range"));
    const bool noLimit = maxPayload.isUndefined() || maxPayload.isNull();
    if (!noLimit && !inRange(maxPayload, 1, kMaxPayloadBytes))
        return refuse(QStringLiteral("maxPayload out of range"));

    EngineHandshake h;
    h.sid = sid.toString();
    h.pingInterval = std::chrono::milliseconds(qint64(std::ceil(interval.toDouble())));
    h.pingTimeout = std::chrono::milliseconds(qint64(std::ceil(timeout.toDouble())));
    h.maxPayload = noLimit ? 0 : qint64(std::floor(maxPayload.toDouble()));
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

// ---- Socket.IO ------------------------------------------------------------------------------

void PacketCodec::appendJson(const QJsonValue &value)
{
    utf8_.append(compactJson(value));
}

QString PacketCodec::finish()
{
    lastBytes_ = utf8_.size();
    // Into the kept string: its capacity survives from frame to frame. One still held by the
    // last caller is left to it rather than copied on detaching.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const qsizetype room = decoder.requiredSpace(utf8_.size());
    if (text_.isDetached())
        text_.resize(room);
    else
        text_ = QString(room, Qt::Uninitialized);
    QChar *end = decoder.appendToBuffer(text_.data(), utf8_);
    text_.truncate(end - text_.constData());
    return text_;
}

void PacketCodec::begin()
{
    if (utf8_.isDetached())
        utf8_.resize(0);
    else
        utf8_ = QByteArray();
}

QString PacketCodec::encode(const Packet &packet)
{
    begin();
    utf8_.append(char('0' + int(packet.type)));
    if (isBinary(packet.type)) {
        utf8_.append(QByteArray::number(packet.attachments));
        utf8_.append('-');
    }
    if (!packet.nsp.isEmpty() && packet.nsp != QLatin1String("/")) {
        utf8_.append(packet.nsp.toUtf8());
        utf8_.append(',');
    }
    if (packet.id)
        utf8_.append(QByteArray::number(*packet.id));
    if (!packet.data.isUndefined())
        appendJson(packet.data);
    return finish();
}

QString PacketCodec::encodeEvent(const QString &name, const QJsonArray &args,
                                 std::optional<qint64> id, int attachments, bool engineMessage)
{
    begin();
    if (engineMessage)
        utf8_.append(char('0' + int(EngineType::Message)));
    if (attachments > 0) {
        utf8_.append(char('0' + int(PacketType::BinaryEvent)));
        utf8_.append(QByteArray::number(attachments));
        utf8_.append('-');
    } else {
        utf8_.append(char('0' + int(PacketType::Event)));
    }
    if (id)
        utf8_.append(QByteArray::number(*id));
    utf8_.append('[');
    appendJson(name);
    for (const QJsonValue &arg : args) {
        utf8_.append(',');
        appendJson(arg);
    }
    utf8_.append(']');
    return finish();
}

QString PacketCodec::encodeAck(qint64 id, const QJsonArray &args, int attachments,
                               bool engineMessage)
{
    begin();
    if (engineMessage)
        utf8_.append(char('0' + int(EngineType::Message)));
    if (attachments > 0) {
        utf8_.append(char('0' + int(PacketType::BinaryAck)));
        utf8_.append(QByteArray::number(attachments));
        utf8_.append('-');
    } else {
        utf8_.append(char('0' + int(PacketType::Ack)));
    }
    utf8_.append(QByteArray::number(id));
    appendJson(args);
    return finish();
}

std::optional<QJsonValue> PacketCodec::parseJson(QStringView text, QString *error)
{
    // QJsonDocument takes only objects and arrays at the top: a lone value is read as the
    // single element of an array around it. Objects and arrays (every event and ack) are
    // converted straight into the kept buffer, without a wrapped copy.
    const bool container = text.front() == QLatin1Char('[') || text.front() == QLatin1Char('{');
    QStringEncoder encoder(QStringEncoder::Utf8);
    const qsizetype room = encoder.requiredSpace(text.size()) + 2;
    if (utf8_.isDetached())
        utf8_.resize(room);
    else
        utf8_ = QByteArray(room, Qt::Uninitialized);
    char *out = utf8_.data();
    if (!container)
        *out++ = '[';
    out = encoder.appendToBuffer(out, text);
    if (!container)
        *out++ = ']';
    utf8_.truncate(out - utf8_.constData());

    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(utf8_, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, QStringLiteral("invalid JSON data: ") + parseError.errorString());
        return std::nullopt;
    }
    if (container)
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    const QJsonArray wrapped = doc.array();
    if (wrapped.size() != 1) {
        fail(error, QStringLiteral("invalid JSON data: not one value"));
        return std::nullopt;
    }
    return wrapped.first();
}

std::optional<Packet> PacketCodec::decode(QStringView text, QString *error)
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
        std::optional<QJsonValue> data = parseJson(text.mid(i), error);
        if (!data)
            return std::nullopt;
        p.data = std::move(*data);
    }

    if (!validShape(p, error))
        return std::nullopt;
    if (isBinary(p.type)) {
        if (const std::optional<QString> why = checkPlaceholders(p.data, p.attachments)) {
            fail(error, *why);
            return std::nullopt;
        }
    }
    return p;
}

void PacketCodec::trim()
{
    if (utf8_.capacity() > kKeptScratchBytes)
        utf8_ = QByteArray();
    if (text_.capacity() * qsizetype(sizeof(QChar)) > kKeptScratchBytes)
        text_ = QString();
}

QString encodePacket(const Packet &packet)
{
    PacketCodec codec;
    return codec.encode(packet);
}

std::optional<Packet> decodePacket(QStringView text, QString *error)
{
    PacketCodec codec;
    return codec.decode(text, error);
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
