/*
 * Translates between Engine.IO and Socket.IO text frames and typed values, and refuses malformed
 * input with a reason instead of a partial result. Incoming text passes through
 * decodeEnginePacket(), whose data is then read as a handshake by parseEngineHandshake() or as a
 * packet by PacketCodec::decode(), which parses left to right and checks the shape last. Outgoing
 * packets take the opposite path: begin() resets the buffer, the put functions append to it while
 * counting UTF-8 bytes, and finish() cuts it to length. Both directions reuse the codec's member
 * buffers, so one codec handles one call at a time.
 */
#include "platform/socketio/socket_io_packet.h"

#include <QJsonDocument>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace tilmo::socketio {

namespace {

const QLatin1String kPlaceholderKey("_placeholder");
const QLatin1String kNumKey("num");

// Narrower than QChar::isDigit(), which also accepts decimal digits of other scripts; counts and
// ids on the wire are ASCII.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Returns false so that a check can be written as "condition || fail(...)"; the text is dropped
// when the caller passed no error string.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Checks the data against the packet type once everything is parsed, so later code can take the
// array, the event name or the ack id for granted. The switch has no default: a type outside the
// enum reaches the final return and is refused, with no reason set.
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
    // Both bounds are inclusive, so a caller that must exclude min tests for that itself, as the
    // ping times do with 0.
    const double d = v.toDouble();
    return std::isfinite(d) && d >= min && d <= max;
}

// Walks arrays and objects depth first and returns the first reason found, so nullopt means
// success here. Parts that no placeholder refers to, and two placeholders naming the same part,
// are not reported.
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
    // Only a JSON true marks a placeholder; an object with "_placeholder": 1 is ordinary data and
    // is searched like any other. A real placeholder is not searched further.
    if (marker.isBool() && marker.toBool()) {
        const QJsonValue num = o.value(kNumKey);
        // With count 2, num 0 and 1 pass while 2, -1, 1.5 and "1" are refused. A missing num is
        // not a double and fails as well, and with count 0 no placeholder can pass.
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
    // The range test comes before the cast, so EngineType never holds a value outside its
    // enumerators. The frame 42["a"] gives Message with the data 2["a"].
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
    // Fills in the reason and yields nullopt, so each check below can refuse in a single return.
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
        // inRange() accepts 0 here, hence the second test.
        return inRange(v, 0, kMaxPingMs) && v.toDouble() > 0;
    };
    if (!validTime(interval))
        return refuse(QStringLiteral("pingInterval out of range"));
    if (!validTime(timeout))
        return refuse(QStringLiteral("pingTimeout out of range"));
    // An absent maxPayload and a null one both mean that the server named no limit.
    const bool noLimit = maxPayload.isUndefined() || maxPayload.isNull();
    if (!noLimit && !inRange(maxPayload, 1, kMaxPayloadBytes))
        return refuse(QStringLiteral("maxPayload out of range"));

    EngineHandshake h;
    h.sid = sid.toString();
    h.pingInterval = std::chrono::milliseconds(qint64(std::ceil(interval.toDouble())));
    h.pingTimeout = std::chrono::milliseconds(qint64(std::ceil(timeout.toDouble())));
    // Rounds down, unlike the times, so the limit is never taken as larger than announced: 1000.9
    // becomes 1000. Since values below 1 were refused above, the result cannot become 0, which
    // would read as no limit.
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
    // Built from scratch, so only host and port survive from the base address; its path, query and
    // user info are dropped. A missing port is -1 in QUrl and stays unset.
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

// ---- writing ---------------------------------------------------------------------------------
//
// Packets are written as JSON straight into the kept UTF-16 buffer that the WebSocket sends
// from: no UTF-8 copy to convert back, no temporary per value, and the UTF-8 size the
// server's limit is about counted on the way.

void PacketCodec::begin()
{
    // finish() hands out a string that shares this buffer. If a caller still holds it, writing
    // would first copy the old text, so the buffer is let go and a new one started; otherwise its
    // capacity is used again.
    if (!text_.isDetached())
        text_ = QString();
    used_ = 0;
    lastBytes_ = 0;
}

// Makes room for `extra` more code units after used_. The resize may move the buffer, so pointers
// from text_.data() must be fetched again after each call. Doubling keeps long runs of small
// appends cheap: with used_ 90, size 100 and extra 20, the size becomes 200 rather than 110.
void PacketCodec::reserve(qsizetype extra)
{
    const qsizetype need = used_ + extra;
    if (need <= text_.size())
        return;
    text_.resize(std::max(need, text_.size() * 2));
}

// The text must be pure ASCII: each character is then one UTF-16 unit and one UTF-8 byte, so used_
// and lastBytes_ grow by the same n.
void PacketCodec::putAscii(const char *text, qsizetype n)
{
    reserve(n);
    QChar *out = text_.data() + used_;
    for (qsizetype i = 0; i < n; ++i)
        out[i] = QLatin1Char(text[i]);
    used_ += n;
    lastBytes_ += n;
}

void PacketCodec::putNumber(qint64 n)
{
    const QByteArray digits = QByteArray::number(n);
    putAscii(digits.constData(), digits.size());
}

void PacketCodec::putString(QStringView s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Enough for the two quotes and the text when nothing needs escaping; each escape below
    // reserves again.
    reserve(s.size() + 2);
    QChar *out = text_.data() + used_;
    *out++ = QLatin1Char('"');
    // Starts with the two quotes. Units and bytes are counted apart because they differ: the text
    // a"é is written as six UTF-16 units, quotes and backslash included, but counts 7 bytes.
    qint64 bytes = 2;
    const QChar *p = s.data();
    const QChar *const end = p + s.size();
    while (p < end) {
        // A run that needs no escaping is copied as it is.
        const QChar *run = p;
        while (p < end) {
            const char16_t c = p->unicode();
            if (c < 0x80) {
                if (c < 0x20 || c == u'"' || c == u'\\')
                    break;
                bytes += 1;
            } else if (c < 0x800) {
                bytes += 2;
            } else if (QChar::isHighSurrogate(c) && p + 1 < end &&
                       QChar::isLowSurrogate(p[1].unicode())) {
                // A valid pair is two units but four UTF-8 bytes; the extra step here skips its
                // second half, which would otherwise be counted as a lone surrogate.
                bytes += 4;
                ++p;
            } else if (QChar::isSurrogate(c)) {
                bytes += 1; // a lone surrogate: the UTF-8 encoder sends '?'
            } else {
                bytes += 3;
            }
            ++p;
        }
        std::copy(run, p, out);
        out += p - run;
        if (p == end)
            break;
        // An escape: at most six characters where there was one.
        const char16_t c = p->unicode();
        // reserve() measures from used_ and may move the buffer, so the write position is saved in
        // used_ first and `out` is taken afresh afterwards. Writing on through the old pointer
        // could hit freed memory.
        const qsizetype at = out - text_.constData();
        used_ = at;
        // Covers the longest escape, the rest of the text copied plain, and the closing quote.
        reserve((end - p) + 6 + 1);
        out = text_.data() + used_;
        *out++ = QLatin1Char('\\');
        switch (c) {
        case u'"':
            *out++ = QLatin1Char('"');
            bytes += 2;
            break;
        case u'\\':
            *out++ = QLatin1Char('\\');
            bytes += 2;
            break;
        case u'\b':
            *out++ = QLatin1Char('b');
            bytes += 2;
            break;
        case u'\f':
            *out++ = QLatin1Char('f');
            bytes += 2;
            break;
        case u'\n':
            *out++ = QLatin1Char('n');
            bytes += 2;
            break;
        case u'\r':
            *out++ = QLatin1Char('r');
            bytes += 2;
            break;
        case u'\t':
            *out++ = QLatin1Char('t');
            bytes += 2;
            break;
        default:
            *out++ = QLatin1Char('u');
            *out++ = QLatin1Char('0');
            *out++ = QLatin1Char('0');
            *out++ = QLatin1Char(kHex[(c >> 4) & 0xf]);
            *out++ = QLatin1Char(kHex[c & 0xf]);
            bytes += 6;
        }
        ++p;
    }
    *out++ = QLatin1Char('"');
    used_ = out - text_.constData();
    lastBytes_ += bytes;
}

// Appends one value recursively, without spaces between tokens, which keeps the frame short.
void PacketCodec::putJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        // Undefined is written as null too, so an argument keeps its position in the array.
        putAscii("null", 4);
        return;
    case QJsonValue::Bool:
        if (value.toBool())
            putAscii("true", 4);
        else
            putAscii("false", 5);
        return;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            // JSON has no notation for NaN or infinity.
            putAscii("null", 4);
        } else if (d == std::floor(d) && std::abs(d) < 9007199254740992.0) {
            // Whole numbers below 2^53 in magnitude convert to qint64 exactly and are written
            // without fraction or exponent: 5.0 gives 5.
            putNumber(qint64(d));
        } else {
            // The fewest digits that read back as the same double, so 0.1 stays 0.1.
            const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            putAscii(text.constData(), text.size());
        }
        return;
    }
    case QJsonValue::String:
        putString(value.toString());
        return;
    case QJsonValue::Array: {
        putAscii("[", 1);
        bool first = true;
        for (const QJsonValue &v : value.toArray()) {
            if (!first)
                putAscii(",", 1);
            first = false;
            putJson(v);
        }
        putAscii("]", 1);
        return;
    }
    case QJsonValue::Object: {
        putAscii("{", 1);
        const QJsonObject o = value.toObject();
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!first)
                putAscii(",", 1);
            first = false;
            putString(it.key());
            putAscii(":", 1);
            putJson(it.value());
        }
        putAscii("}", 1);
        return;
    }
    }
}

QString PacketCodec::finish()
{
    // reserve() may have grown the string past the written part; the tail would otherwise be sent
    // along. Truncating keeps the capacity for the next frame.
    text_.truncate(used_);
    return text_;
}

// Writes the digits that lead a frame. A binary event with two parts gives 52-, or 452- with the
// Engine.IO message digit in front.
void PacketCodec::putHeader(bool engineMessage, PacketType type, int attachments)
{
    if (engineMessage)
        putAscii("4", 1);
    const char digit = char('0' + int(type));
    // A single char without a terminator, so the length has to be passed.
    putAscii(&digit, 1);
    if (type == PacketType::BinaryEvent || type == PacketType::BinaryAck) {
        putNumber(attachments);
        putAscii("-", 1);
    }
}

QString PacketCodec::encode(const Packet &packet)
{
    begin();
    putHeader(false, packet.type, packet.attachments);
    // The default namespace is left out, which decode() reads back as "/". Any other must start
    // with a slash and contain no comma, since decode() finds its start and end by these.
    if (!packet.nsp.isEmpty() && packet.nsp != QLatin1String("/")) {
        // Converted only for its UTF-8 length; the UTF-16 text itself is copied into the buffer.
        const QByteArray nsp = packet.nsp.toUtf8();
        reserve(packet.nsp.size());
        std::copy(packet.nsp.cbegin(), packet.nsp.cend(), text_.data() + used_);
        used_ += packet.nsp.size();
        lastBytes_ += nsp.size();
        putAscii(",", 1);
    }
    if (packet.id)
        putNumber(*packet.id);
    // Undefined leaves the data part out altogether, while a JSON null is written as null.
    if (!packet.data.isUndefined())
        putJson(packet.data);
    return finish();
}

// Gives the same text as encode() would for the matching packet on the default namespace. The name
// msg with the argument 1, id 7, no attachments and engineMessage set becomes 427["msg",1].
// Placeholders in `args` are not compared with `attachments`; that is up to the caller.
QString PacketCodec::encodeEvent(const QString &name, const QJsonArray &args,
                                 std::optional<qint64> id, int attachments, bool engineMessage)
{
    begin();
    putHeader(engineMessage, attachments > 0 ? PacketType::BinaryEvent : PacketType::Event,
              attachments);
    if (id)
        putNumber(*id);
    putAscii("[", 1);
    putString(name);
    for (const QJsonValue &arg : args) {
        putAscii(",", 1);
        putJson(arg);
    }
    putAscii("]", 1);
    return finish();
}

// Id 7 with the argument "ok", one attachment and engineMessage set becomes 461-7["ok"]. The args
// array is itself the data, so no name is put in front.
QString PacketCodec::encodeAck(qint64 id, const QJsonArray &args, int attachments,
                               bool engineMessage)
{
    begin();
    putHeader(engineMessage, attachments > 0 ? PacketType::BinaryAck : PacketType::Ack,
              attachments);
    putNumber(id);
    putJson(args);
    return finish();
}

// The text must not be empty, because its first character is read at once; decode() calls this
// only when something is left after the id.
std::optional<QJsonValue> PacketCodec::parseJson(QStringView text, QString *error)
{
    // QJsonDocument takes only objects and arrays at the top: a lone value is read as the
    // single element of an array around it. Objects and arrays (every event and ack) are
    // converted straight into the kept buffer, without a wrapped copy.
    const bool container = text.front() == QLatin1Char('[') || text.front() == QLatin1Char('{');
    QStringEncoder encoder(QStringEncoder::Utf8);
    // An upper bound on the UTF-8 size, plus the two brackets a lone value needs.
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
    // Cuts the unused rest of that upper bound, which would otherwise reach the parser as garbage
    // after the value.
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
    // The added brackets would let a list through: 1,2 parses as [1,2] and is refused here, as is
    // text of spaces only, which gives an empty array.
    if (wrapped.size() != 1) {
        fail(error, QStringLiteral("invalid JSON data: not one value"));
        return std::nullopt;
    }
    return wrapped.first();
}

// Reads the parts in their fixed order: type, attachment count, namespace, id, data. So
// 51-/a,12["x",{"_placeholder":true,"num":0}] is a binary event with one part, namespace /a, id 12
// and the array as data. Each optional part is recognised by its first character, so the order of
// the steps matters.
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
        // At most four digits, so the conversion cannot overflow; 1001 still gets past this test
        // and is stopped by kMaxAttachments below. A count of 0 is accepted.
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

    // Without a comma the namespace takes the whole rest of the text: 0/admin is a CONNECT without
    // id or data.
    if (i < n && text[i] == QLatin1Char('/')) {
        const qsizetype start = i;
        while (i < n && text[i] != QLatin1Char(','))
            ++i;
        p.nsp = text.mid(start, i - start).toString();
        if (i < n)
            ++i; // the comma
    }

    // Digits at this point are read as the id for every type, so data that begins with a digit
    // cannot be told from one.
    const qsizetype idStart = i;
    while (i < n && isAsciiDigit(text[i]))
        ++i;
    if (i > idStart) {
        // Tested before the conversion, which therefore cannot overflow qint64. Leading zeros
        // count as digits too.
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

    // Runs even when no data followed, since it decides which types may go without: 1 alone is a
    // valid DISCONNECT, 2 alone is refused.
    if (!validShape(p, error))
        return std::nullopt;
    if (isBinary(p.type)) {
        // Only the binary types are checked; in a plain event an object that looks like a
        // placeholder passes as ordinary data.
        if (const std::optional<QString> why = checkPlaceholders(p.data, p.attachments)) {
            fail(error, *why);
            return std::nullopt;
        }
    }
    return p;
}

// `keep` applies to each buffer on its own, so up to twice that much can remain. Assigning an
// empty object drops the allocation, which truncating would not. If a caller still holds the last
// encoded string, that memory lives until the caller lets go.
void PacketCodec::trim(qsizetype keep)
{
    if (utf8_.capacity() > keep)
        utf8_ = QByteArray();
    // Capacity is in UTF-16 units, two bytes each, while `keep` is in bytes.
    if (text_.capacity() * qsizetype(sizeof(QChar)) > keep)
        text_ = QString();
}

qsizetype PacketCodec::scratchBytes() const
{
    return utf8_.capacity() + text_.capacity() * qsizetype(sizeof(QChar));
}

// Uses a codec of its own that ends with the call, so no scratch space is carried over to the next
// packet.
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
    // Appended one by one so that the arguments become siblings of the name, as in ["name",a,b],
    // rather than one nested array.
    for (const QJsonValue &arg : args)
        data.append(arg);
    Packet p;
    p.type = PacketType::Event;
    p.id = id;
    p.data = data;
    return p;
}

} // namespace tilmo::socketio
