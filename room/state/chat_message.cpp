#include "room/state/chat_message.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace tilmo {

namespace {
// The keys a message usually carries, each kept in a slot of its own.
enum Key : int {
    Id,
    Kind,
    Body,
    Nickname,
    Role,
    Avatar,
    VipTier,
    CustomAvatarUrl,
    SenderId,
    SenderAccountId,
    RecipientId,
    ReplyId,
    TextColor,
    TextBold,
    CreatedAt,
    Color,
    SysType,
    RoomId,
    KeyCount
};

const std::array<QLatin1StringView, KeyCount> kKeyNames{
    QLatin1StringView("id"),           QLatin1StringView("kind"),
    QLatin1StringView("body"),         QLatin1StringView("nickname"),
    QLatin1StringView("role"),         QLatin1StringView("avatar"),
    QLatin1StringView("vip_tier"),     QLatin1StringView("custom_avatar_url"),
    QLatin1StringView("sender_id"),    QLatin1StringView("sender_account_id"),
    QLatin1StringView("recipient_id"), QLatin1StringView("reply_id"),
    QLatin1StringView("text_color"),   QLatin1StringView("text_bold"),
    QLatin1StringView("created_at"),   QLatin1StringView("color"),
    QLatin1StringView("sysType"),      QLatin1StringView("room_id"),
};

// Keys whose values repeat from message to message (the sender's, the kind): one text each.
constexpr quint32 kShared = 1u << Kind | 1u << Nickname | 1u << Role | 1u << Avatar |
                            1u << VipTier | 1u << CustomAvatarUrl | 1u << SenderId |
                            1u << SenderAccountId | 1u << RecipientId | 1u << TextColor |
                            1u << Color | 1u << SysType | 1u << RoomId;

// What a slot holds, three bits a key.
enum Type : quint64 { Absent, Null, False, True, Text, Integer, Double, Elsewhere };
constexpr int kTypeBits = 3;

int keyIndex(QStringView key)
{
    for (int k = 0; k < KeyCount; ++k)
        if (key == kKeyNames[size_t(k)])
            return k;
    return -1;
}

// The texts of the keys in kShared that one message has, in key order: the sender's, which
// every message of that sender repeats, so one record serves them all.
struct SharedTexts : QSharedData
{
    QList<QString> texts;
};

// What the messages of one reply share: the texts, and the records of them (one record serves
// every message with those texts in that order, whichever keys they stand under).
struct Pool
{
    QSet<QString> strings;
    QHash<QList<QString>, QExplicitlySharedDataPointer<SharedTexts>> records;

    QString pooled(QString text) { return *strings.insert(std::move(text)); }
};

QExplicitlySharedDataPointer<SharedTexts> sharedRecord(Pool &pool, QList<QString> texts)
{
    QExplicitlySharedDataPointer<SharedTexts> &record = pool.records[texts];
    if (!record) {
        record.reset(new SharedTexts);
        record->texts = std::move(texts);
    }
    return record;
}
} // namespace

struct RoomChatMessage::Data : QSharedData
{
    quint64 types = 0;    // kTypeBits per key
    quint32 textMask = 0; // keys whose value is a text, in `texts` or in `shared`
    bool isMap = true;
    // The text of each such key, in key order: all of them for a message read alone, those
    // outside kShared for one read with its reply (the others are in `shared`).
    QList<QString> texts;
    QExplicitlySharedDataPointer<SharedTexts> shared;
    QJsonObject rest; // any other key, and a known key holding a list or a map

    Type type(int k) const { return Type((types >> (k * kTypeBits)) & 7); }
    const QString &textOf(int k) const
    {
        const quint32 before = textMask & ((1u << k) - 1);
        if (!shared)
            return texts[std::popcount(before)];
        if (kShared & (1u << k))
            return shared->texts[std::popcount(before & kShared)];
        return texts[std::popcount(before & ~kShared)];
    }
    // The same texts under the same keys (`other` has the same types).
    bool sameTexts(const Data &other) const
    {
        if (!shared == !other.shared) {
            if (texts != other.texts)
                return false;
            return shared == other.shared || shared->texts == other.shared->texts;
        }
        for (int k = 0; k < KeyCount; ++k)
            if (textMask & (1u << k) && textOf(k) != other.textOf(k))
                return false;
        return true;
    }
    QJsonValue valueOf(int k) const
    {
        switch (type(k)) {
        case Absent:
            return QJsonValue(QJsonValue::Undefined);
        case Null:
            return QJsonValue(QJsonValue::Null);
        case False:
            return false;
        case True:
            return true;
        case Text:
            return textOf(k);
        case Integer:
            return textOf(k).toLongLong();
        case Double:
            return textOf(k).toDouble();
        case Elsewhere:
            break;
        }
        return rest.value(kKeyNames[size_t(k)]);
    }
    // The text form of a key as jsonText gives it, without building a value for a text.
    QString jsonTextOf(int k) const
    {
        const Type t = type(k);
        if (t == Text || t == Integer || t == Double)
            return textOf(k);
        if (t == Elsewhere || t == False || t == True)
            return jsonText(valueOf(k));
        return QString();
    }
    void read(const QJsonObject &json, Pool *pool);
};

void RoomChatMessage::Data::read(const QJsonObject &json, Pool *pool)
{
    std::array<QJsonValue, KeyCount> known;
    known.fill(QJsonValue(QJsonValue::Undefined));
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const int k = keyIndex(it.key());
        if (k < 0) {
            rest.insert(it.key(), it.value());
            continue;
        }
        known[size_t(k)] = it.value();
    }
    // Read alone, a message keeps every text itself: a record of its own would cost more.
    qsizetype own = 0;
    qsizetype common = 0;
    for (int k = 0; k < KeyCount; ++k)
        if (known[size_t(k)].isString() || known[size_t(k)].isDouble())
            ++(pool && (kShared & (1u << k)) ? common : own);
    texts.reserve(own);
    QList<QString> sharedTexts;
    sharedTexts.reserve(common);
    for (int k = 0; k < KeyCount; ++k) {
        const QJsonValue &v = known[size_t(k)];
        Type t = Absent;
        QString text;
        switch (v.type()) {
        case QJsonValue::Undefined:
            break;
        case QJsonValue::Null:
            t = Null;
            break;
        case QJsonValue::Bool:
            t = v.toBool() ? True : False;
            break;
        case QJsonValue::String:
            t = Text;
            text = v.toString();
            break;
        case QJsonValue::Double: {
            const double d = v.toDouble();
            if (!std::isfinite(d) || std::fabs(d) >= 9.0e15) {
                // Beyond what a double holds whole: the value as it came.
                t = Elsewhere;
                rest.insert(kKeyNames[size_t(k)], v);
                break;
            }
            // Kept as jsonText reads it; the text gives the same number back.
            text = jsonText(v);
            t = d == std::floor(d) ? Integer : Double;
            break;
        }
        case QJsonValue::Array:
        case QJsonValue::Object:
            t = Elsewhere;
            rest.insert(kKeyNames[size_t(k)], v);
            break;
        }
        types |= quint64(t) << (k * kTypeBits);
        if (t == Text || t == Integer || t == Double) {
            textMask |= 1u << k;
            if (pool && (kShared & (1u << k)))
                sharedTexts.append(pool->pooled(std::move(text)));
            else
                texts.append(std::move(text));
        }
    }
    if (!sharedTexts.isEmpty())
        shared = sharedRecord(*pool, std::move(sharedTexts));
}

namespace {
const QExplicitlySharedDataPointer<RoomChatMessage::Data> &emptyData()
{
    static const QExplicitlySharedDataPointer<RoomChatMessage::Data> empty(
        new RoomChatMessage::Data);
    return empty;
}
} // namespace

RoomChatMessage::RoomChatMessage()
    : d_(emptyData())
{
}

RoomChatMessage::RoomChatMessage(QExplicitlySharedDataPointer<Data> d)
    : d_(std::move(d))
{
}

RoomChatMessage::RoomChatMessage(const QJsonObject &json)
    : d_(new Data)
{
    d_->read(json, nullptr);
}

RoomChatMessage::~RoomChatMessage() = default;
RoomChatMessage::RoomChatMessage(const RoomChatMessage &other) = default;
RoomChatMessage &RoomChatMessage::operator=(const RoomChatMessage &other) = default;

RoomChatMessage RoomChatMessage::from(const QJsonValue &value)
{
    RoomChatMessage m(value.toObject());
    m.d_->isMap = value.isObject();
    return m;
}

QList<RoomChatMessage> RoomChatMessage::listFrom(const QJsonArray &array,
                                                 const QList<RoomChatMessage> &previous)
{
    QList<RoomChatMessage> out;
    out.reserve(array.size());
    Pool pool;
    // The reload sends the chat again as it was plus what is new: the previous message with an
    // id is looked for where the last match leaves off.
    qsizetype next = 0;
    for (const QJsonValue &v : array) {
        QExplicitlySharedDataPointer<Data> d(new Data);
        d->isMap = v.isObject();
        d->read(v.toObject(), &pool);
        RoomChatMessage m(std::move(d));
        if (!previous.isEmpty()) {
            const QString id = m.id();
            qsizetype at = -1;
            for (qsizetype i = next; i < previous.size(); ++i)
                if (previous[i].id() == id) {
                    at = i;
                    break;
                }
            if (at >= 0) {
                next = at + 1;
                if (previous[at] == m) {
                    out.append(previous[at]);
                    continue;
                }
            }
        }
        out.append(std::move(m));
    }
    return out;
}

QJsonObject RoomChatMessage::json() const
{
    QJsonObject out = d_->rest;
    for (int k = 0; k < KeyCount; ++k) {
        const Type t = d_->type(k);
        if (t != Absent && t != Elsewhere)
            out.insert(kKeyNames[size_t(k)], d_->valueOf(k));
    }
    return out;
}

bool RoomChatMessage::isMap() const
{
    return d_->isMap;
}

QJsonValue RoomChatMessage::value(const QString &key) const
{
    const int k = keyIndex(key);
    return k < 0 ? d_->rest.value(key) : d_->valueOf(k);
}

bool RoomChatMessage::contains(const QString &key) const
{
    const int k = keyIndex(key);
    return k < 0 ? d_->rest.contains(key) : d_->type(k) != Absent;
}

bool RoomChatMessage::has(const QString &key) const
{
    const int k = keyIndex(key);
    if (k >= 0)
        return d_->type(k) != Absent && d_->type(k) != Null;
    const QJsonValue v = d_->rest.value(key);
    return !v.isUndefined() && !v.isNull();
}

bool RoomChatMessage::operator==(const RoomChatMessage &other) const
{
    if (d_ == other.d_)
        return true;
    const Data &a = *d_;
    const Data &b = *other.d_;
    if (a.types != b.types || a.isMap != b.isMap || !a.sameTexts(b))
        return false;
    // Integers are kept by their text and a double of another text is another number.
    return a.rest == b.rest;
}

QJsonValue RoomChatMessage::idValue() const
{
    return d_->valueOf(Id);
}

QString RoomChatMessage::id() const
{
    return d_->jsonTextOf(Id);
}

QString RoomChatMessage::kind() const
{
    return d_->jsonTextOf(Kind);
}

QString RoomChatMessage::body() const
{
    return d_->jsonTextOf(Body);
}

QString RoomChatMessage::nickname() const
{
    return d_->jsonTextOf(Nickname);
}

RoomRole RoomChatMessage::role() const
{
    return roomRoleFromCode(d_->jsonTextOf(Role));
}

QJsonValue RoomChatMessage::avatar() const
{
    return d_->valueOf(Avatar);
}

QJsonValue RoomChatMessage::vipTier() const
{
    return d_->valueOf(VipTier);
}

QString RoomChatMessage::customAvatarUrl() const
{
    return d_->jsonTextOf(CustomAvatarUrl);
}

QString RoomChatMessage::senderId() const
{
    return d_->jsonTextOf(SenderId);
}

QJsonValue RoomChatMessage::senderAccountId() const
{
    return d_->valueOf(SenderAccountId);
}

bool RoomChatMessage::isPrivate() const
{
    const Type t = d_->type(RecipientId);
    return t != Absent && t != Null;
}

QString RoomChatMessage::recipientId() const
{
    return d_->jsonTextOf(RecipientId);
}

QJsonValue RoomChatMessage::replyId() const
{
    return d_->valueOf(ReplyId);
}

bool RoomChatMessage::hasReply() const
{
    const Type t = d_->type(ReplyId);
    return t != Absent && t != Null;
}

bool RoomChatMessage::textBold() const
{
    return d_->type(TextBold) == True;
}

QString RoomChatMessage::createdAt() const
{
    return d_->jsonTextOf(CreatedAt);
}

QString RoomChatMessage::sysType() const
{
    return d_->jsonTextOf(SysType);
}

} // namespace tilmo
