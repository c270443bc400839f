/*
 * Measures, draws and hit-tests the rows of a chat list: text, picture and emoji messages, system
 * lines and a welcome card. One function, geometry, places a row's boxes for measuring, painting
 * and hit tests alike, so what is seen and what is clicked agree. Painting has two halves: a still
 * picture, drawn into a shared scratch buffer, cut to its ink and cached, and the moving part
 * drawn over it each frame. setContext brings in the room's data and drops the caches that data
 * outdates. The caches are filled from const methods and keyed by row key, not by content, so a
 * row that changes under the same key must go through forgetRows before it is measured or drawn
 * again.
 */
#include "room/chat/chat_row_delegate.h"

#include "platform/base/bidi_text.h"
#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "room/chat/chat_image_bubble.h"
#include "room/state/chat_rules.h"
#include "room/state/room_roles.h"
#include "shell/look_helpers.h"
#include "vip/animated_emoji.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <cstring>

namespace tilmo {

// Colours are 0xAARRGGBB, the fields named Alpha run from 0 to 255 and those named Opacity from 0
// to 1. With systemIcon off, paintMessage fills plain bubbles with one flat colour, and the glow
// alphas of 0 skip the shadows of avatars and emoji boxes.
const ChatRowStyle kStandardChatRows{
    .welcomeCard = true,
    .roleChip = true,
    .visitorSlate = true,
    .systemIcon = false,
    .sidePad = 8,
    .rowGap = 8,
    .avatarBox = 46,
    .plainRadius = 17,
    .plainRing = 2,
    .vipAvatar = 46,
    .avatarGap = 8,
    .nameSize = 14.5,
    .timeSize = 10.5,
    .nameLine = 24,
    .bubbleGap = 3,
    .textPadX = 12,
    .textPadY = 8,
    .plainRingWidth = 1.1,
    .visitorRingWidth = 1.1,
    .vipRingWidth = 1.4,
    .vipBubbleOpacity = 0.94,
    .vipBubbleEnd = 0xE6090B16,
    .vipGlowOpacity = 0.28,
    .emojiOne = 52,
    .emojiMany = 40,
    .emojiBorderAlpha = 205,
    .emojiRing = 1.4,
    .emojiRadius = 14,
    .emojiGlowAlpha = 0,
    .emojiGlowBlur = 0,
    .avatarGlowAlpha = 0,
    .avatarGlowBlur = 0,
    .systemHeight = 30,
    .systemTextSize = 12,
    .systemRadius = 14,
    .systemFillAlpha = 30,
    .systemEdgeAlpha = 110,
    .systemTimeSize = 10.5,
};

// Here systemIcon does more than put an icon in the system pill: it adds the time to the pill, and
// paintMessage takes it as the sign for the gradient bubble with a glow. Switching it changes all
// three.
const ChatRowStyle kDesktopChatRows{
    .welcomeCard = false,
    .roleChip = false,
    .visitorSlate = false,
    .systemIcon = true,
    .sidePad = 14,
    .rowGap = 8,
    .avatarBox = 48,
    .plainRadius = 19,
    .plainRing = 2.2,
    .vipAvatar = 48,
    .avatarGap = 10,
    .nameSize = 14,
    .timeSize = 11,
    .nameLine = 24,
    .bubbleGap = 3,
    .textPadX = 14,
    .textPadY = 8,
    .plainRingWidth = 1.7,
    .visitorRingWidth = 1.3,
    .vipRingWidth = 1.5,
    .vipBubbleOpacity = 0.95,
    .vipBubbleEnd = 0xE8090B16,
    .vipGlowOpacity = 0.3,
    .emojiOne = 58,
    .emojiMany = 44,
    .emojiBorderAlpha = 180,
    .emojiRing = 1.5,
    .emojiRadius = 16,
    .emojiGlowAlpha = 45,
    .emojiGlowBlur = 8,
    .avatarGlowAlpha = 110,
    .avatarGlowBlur = 9,
    .systemHeight = 32,
    .systemTextSize = 12.5,
    .systemRadius = 18,
    .systemFillAlpha = 0x22,
    .systemEdgeAlpha = 115,
    .systemTimeSize = 10.5,
};

namespace chatrow {
constexpr quint32 kDefaultTextDark = 0xFFEEF0FF;
constexpr quint32 kDefaultTextLight = 0xFF111827;
constexpr quint32 kTime = 0xFF9C95BD;
constexpr quint32 kSlateName = 0xFF1E293B;
constexpr quint32 kMention = palette::kGold;
constexpr quint32 kMentionFill = palette::kGoldHaze;
constexpr quint32 kJoin = palette::kSuccess;
constexpr quint32 kLeave = 0xFFFF6B81;
constexpr quint32 kSystemTime = 0x8AFFFFFF; // white at 54 %
constexpr qreal kSystemTimeGap = 6;
constexpr qreal kSystemPadX = 14;
constexpr qreal kSystemMargin = 4;
constexpr qreal kSystemIcon = 14;
constexpr quint32 kWelcomeText = 0xFFFFF0C2;
constexpr quint32 kWelcomeFrom = 0x443B2509;
constexpr quint32 kWelcomeTo = 0x551A1207;
constexpr quint32 kWelcomeEdge = palette::kGoldEdge;
constexpr qreal kWelcomeSize = 12.5;
constexpr qreal kWelcomeRadius = 16;
constexpr qreal kWelcomePad = 12;
constexpr qreal kWelcomeGap = 8;
constexpr const char *kWelcomeMark = "✨ ";
constexpr qreal kTextRadius = 14;
constexpr qreal kVipTextRadius = 15;
constexpr quint32 kLightFill = 0xF6FFFFFF;
constexpr quint32 kVisitorLightRing = 0xFFCBD5E1;
constexpr int kPlainFillAlpha = 175;
constexpr int kLightRingAlpha = 190;
constexpr int kDarkRingAlpha = 135;
constexpr qreal kChipSize = 9.5;
constexpr qreal kChipGap = 5;
constexpr qreal kChipPadX = 6;
constexpr qreal kChipHeight = 16;
constexpr qreal kChipRadius = 6;
constexpr int kChipFillAlpha = 30;
constexpr int kChipEdgeAlpha = 140;
constexpr qreal kBadgeGap = 6;
constexpr qreal kTimeGap = 6;
constexpr const char *kPrivateName = "%1 (خاص)";
// Floor for the bubble and also for the column it stands in, so a very narrow list lets a row
// stick out instead of giving it a negative width.
constexpr qreal kMinBubble = 44;
constexpr qreal kBubbleShare = 0.92; // of the column
constexpr quint32 kEmojiFill = 0x661A0C36;
constexpr qreal kEmojiGap = 6;
constexpr qreal kEmojiPad = 6;
// Height of a quote whose body fits on one line; quoteHeight adds one line height when the body
// needs two.
constexpr qreal kReplyHeight = 48;
constexpr qreal kReplyGap = 5;
constexpr qreal kReplyBar = 3;
constexpr qreal kReplyRadius = 8;
constexpr qreal kReplyPad = 8;
constexpr quint32 kReplyFill = 0x55000000;
constexpr quint32 kReplyName = palette::kAccent;
constexpr quint32 kReplyBody = 0xFFE0E0E0;
constexpr qreal kReplyNameSize = 11;
constexpr qreal kReplyBodySize = 12;
constexpr const char *kReplyUnknown = "رسالة سابقة";
constexpr const char *kReplyNoBody = "...";
constexpr qreal kGlowStep = 2.5; // the cheap glow: two soft rings
constexpr int kTextCacheRows = 600;
constexpr int kKnownTimes = 2000; // stamps read to times, about the rows near a view
constexpr int kFittedNames = 1000;
constexpr int kPictureCacheKb = 48 * 1024;
// At four bytes a pixel this is 262144 pixels, such as 512 by 512; releaseBuffer lets a larger
// buffer go.
constexpr qint64 kScratchKeptBytes = 1024 * 1024;
constexpr int kDrawnAt = 64; // where a row is drawn as standing, for every picture of it
} // namespace chatrow

using namespace chatrow;

namespace {
// Replaces the alpha, 0 to 255, whatever the colour had before; it does not scale it.
QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Takes the digits without their '#', in either case, and gives an opaque colour: FF8800 becomes
// 0xFFFF8800. The pattern has vetted the digits before toUInt reads them, so the conversion needs
// no check of its own.
QColor hexColor(const QString &digits, bool *ok)
{
    static const QRegularExpression six(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    *ok = six.match(digits).hasMatch();
    return *ok ? QColor::fromRgba(0xFF000000u | digits.toUInt(nullptr, 16)) : QColor();
}

// Two outlines that touch without overlapping. With a pen of 2.5 the first is centred 1.25 outside
// the box and the second 3.75, covering 0 to 2.5 and 2.5 to 5; an alpha of 48 gives them 24 and
// 16. It leaves its own pen and an empty brush on the painter, so callers set theirs afterwards.
void paintGlow(QPainter &p, const QRectF &box, qreal radius, const QColor &color)
{
    if (color.alpha() == 0)
        return;
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2; ++i) {
        p.setPen(QPen(alpha(color, color.alpha() / (i + 1)), kGlowStep));
        const qreal d = kGlowStep * i - kGlowStep / 2;
        p.drawRoundedRect(box.adjusted(-d, -d, d, d), radius + d, radius + d);
    }
}
} // namespace

// Needs the form #RRGGBB. A value that is no string, lacks the '#' or has other digits gives
// white.
QColor chatOwnColor(const QJsonValue &color)
{
    QString t = color.isString() ? color.toString() : QString();
    if (!t.startsWith(QLatin1Char('#')))
        return Qt::white;
    bool ok = false;
    const QColor c = hexColor(t.mid(1), &ok);
    return ok ? c : QColor(Qt::white);
}

// Unlike chatOwnColor this takes the digits with or without '#'. On light bubbles the two listed
// near-white values give way to the default dark text, on which "#ffffff" becomes
// kDefaultTextLight; any other colour is used as it is.
QColor chatTextColor(const QJsonValue &textColor, bool light)
{
    const QColor fallback = QColor::fromRgba(light ? kDefaultTextLight : kDefaultTextDark);
    if (!textColor.isString())
        return fallback;
    QString t = textColor.toString();
    t.remove(QLatin1Char('#'));
    // The comparison below is made against capitals, while hexColor would take either case.
    t = t.toUpper();
    if (t.isEmpty() || (light && (t == QLatin1String("EEF0FF") || t == QLatin1String("FFFFFF"))))
        return fallback;
    bool ok = false;
    const QColor c = hexColor(t, &ok);
    return ok ? c : fallback;
}

QString chatRowNameText(const RoomChatMessage &message)
{
    if (!message.isPrivate())
        return bidi::rtlLine(bidi::isolated(message.nickname()));
    return bidi::rtlArgs(QString::fromUtf8(kPrivateName), {message.nickname()});
}

QString systemLineText(const RoomChatMessage &line)
{
    // The room wrote the line as the nickname and its own words.
    const QString nickname = line.nickname();
    const QString body = line.body();
    // startsWith is true for an empty prefix, hence the test for an empty nickname first. A line
    // that does not begin with the nickname is shown whole, with nothing isolated.
    if (!nickname.isEmpty() && body.startsWith(nickname))
        return bidi::rtlLine(bidi::isolated(nickname) + body.mid(nickname.size()));
    return bidi::rtlLine(body);
}

// Gives local HH:mm:ss for a full stamp. Text that does not parse, or a bare date without a 'T',
// is cut as text instead: what follows the last 'T', up to the first dot, so "12:30:45.123" gives
// "12:30:45" and an empty stamp stays empty. The static caches have no lock, so calls belong on
// one thread.
QString chatRowTime(const QString &createdAt)
{
    // Reading a stamp and turning it to the local clock costs about what drawing the row's
    // name does, and rows are measured and drawn again and again.
    static QCache<QString, QString> known(kKnownTimes);
    if (const QString *hit = known.object(createdAt))
        return *hit;
    QString time;
    QDateTime when = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (when.isValid() && createdAt.contains(QLatin1Char('T'))) {
        // The local clock's offset is asked of the system once for each minute of stamps (it
        // reads the system's zone each time); a zone changes its offset on a whole minute.
        static QHash<qint64, int> offsets;
        const qint64 secs = when.toSecsSinceEpoch();
        // Rounds down for times before the epoch too: -1 second falls in minute -1, where plain
        // division would put it in minute 0 together with the seconds after the epoch.
        const qint64 minute = secs >= 0 ? secs / 60 : (secs - 59) / 60;
        auto offset = offsets.constFind(minute);
        if (offset == offsets.constEnd()) {
            if (offsets.size() >= kKnownTimes)
                offsets.clear();
            offset =
                offsets.insert(minute, QDateTime::fromSecsSinceEpoch(minute * 60).offsetFromUtc());
        }
        const qint64 local = secs + *offset;
        // The remainder of a negative number is negative, so a day is added and taken off again:
        // -3600 becomes 82800, which is 23:00:00.
        const int inDay = int(((local % 86400) + 86400) % 86400);
        time =
            QTime(inDay / 3600, inDay / 60 % 60, inDay % 60).toString(QStringLiteral("HH:mm:ss"));
    } else {
        time = createdAt.mid(createdAt.lastIndexOf(QLatin1Char('T')) + 1);
        const int dot = int(time.indexOf(QLatin1Char('.')));
        if (dot >= 0)
            time.truncate(dot);
    }
    // The cache owns the heap copy and may delete it at a later insert, so the caller gets the
    // local string.
    known.insert(createdAt, new QString(time));
    return time;
}

// A mention is '@' and at least one character that is neither a space nor another '@'. In "hi
// @aa@bbb" the spans are (3, 3) and (6, 4); a lone '@' gives none. Starts and lengths count UTF-16
// units, the same units QTextLayout's format ranges use.
QList<std::pair<int, int>> mentionSpans(const QString &text)
{
    QList<std::pair<int, int>> spans;
    if (!text.contains(QLatin1Char('@')))
        return spans;
    static const QRegularExpression token(QStringLiteral("@[^\\s@]+"));
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        spans.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    return spans;
}

// Merges two sources field by field: the sender's presence entry where it has the field, else what
// the message itself carries, so a sender who is not in the presence list still gets a full look.
// The name colour and text colour of the message are read from the message alone.
ChatRowLook chatRowLook(const RoomChatMessage &message, const ChatRowContext &context)
{
    ChatRowLook look;
    if (const auto it = context.presence.constFind(message.senderId());
        it != context.presence.constEnd())
        look.sender = *it;
    // Points into look.sender, so that optional must not be reassigned while pick is still in use.
    const PresenceUser *s = look.sender ? &*look.sender : nullptr;
    auto pick = [&](const char *key) {
        const QString k = QString::fromLatin1(key);
        return s && s->has(k) ? s->value(k) : message.value(k);
    };
    look.role = jsonText(pick("role"));
    // A role that has a colour of its own overrides the colour sent with the message.
    const std::optional<QColor> roleColor = roomRoleColors.value(roomRoleFromCode(look.role));
    look.nameColor = roleColor ? *roleColor : chatOwnColor(message.value(QStringLiteral("color")));
    look.tier = parseTilmoVipTier(pick("vip_tier"), QJsonValue(look.role));
    // Just the address is kept, so the palette has to outlive the look.
    look.palette = &vipPaletteFor(look.tier);
    look.time = chatRowTime(message.createdAt());
    look.textColor =
        chatTextColor(message.value(QStringLiteral("text_color")), context.lightBubbles);
    look.avatar = pick("avatar");
    look.customAvatarUrl = jsonText(pick("custom_avatar_url"));
    if (s && s->accountId())
        look.accountId = s->accountId();
    else if (message.has(QStringLiteral("sender_account_id")))
        look.accountId = jsonText(message.senderAccountId());
    return look;
}

// ---- layouts --------------------------------------------------------------------------

struct ChatRowDelegate::Text
{
    // The lines are already broken and placed from (0, 0), so drawing needs just the corner of the
    // text box. The struct is handed out by shared pointer: one in use survives being evicted from
    // texts_.
    QTextLayout layout;
    // The lines alone, without the bubble's padding. For a message the width is that of the widest
    // line, for the welcome card the full width it was given.
    QSizeF size;
};

// The boxes of one row in the coordinates of the rect passed in, already mirrored for right to
// left. Those the row's kind does not use stay null, and paintMessage reads a null reply as "no
// quote".
struct ChatRowDelegate::Geometry
{
    QRectF avatar;
    QRectF name;
    QRectF bubble;
    QRectF reply;
    QRectF text;
    QList<QRectF> emojis;
    QRectF box; // welcome card or system pill
};

// The two caches count differently: an entry of texts_ costs 1, so its limit is a number of
// layouts, while an entry of pictures_ costs its size in kilobytes.
ChatRowDelegate::ChatRowDelegate(const ChatRowStyle &style)
    : style_(style)
    , texts_(kTextCacheRows)
    , pictures_(kPictureCacheKb)
{
}

ChatRowDelegate::~ChatRowDelegate() = default;

// Returns the strongest effect of the new context: Heights when rows must be measured again, Look
// when they need just a repaint, None otherwise. findMessage is not part of the comparison, so a
// new chat alone gives None; answerChanged and quotesReflowed then tell which rows it touches
// through their quotes.
ChatRowDelegate::ContextChange ChatRowDelegate::setContext(ChatRowContext context)
{
    const bool heights = context.fontSize != context_.fontSize;
    // With equal sizes, finding each entry of one side in the other is enough: there is no room
    // left for an extra one.
    auto samePresence = [](const QHash<QString, PresenceUser> &a,
                           const QHash<QString, PresenceUser> &b) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
            const auto other = b.constFind(it.key());
            if (other == b.constEnd() || other->json() != it->json())
                return false;
        }
        return true;
    };
    const bool look =
        heights || !samePresence(context.presence, context_.presence) ||
        context.theme != context_.theme || context.lightBubbles != context_.lightBubbles ||
        context.privateMode != context_.privateMode || context.mySessionId != context_.mySessionId;
    // The move empties the argument, so it has to come after the comparisons above.
    context_ = std::move(context);
    // Dropped even when nothing else differs, since these were looked up through the previous
    // findMessage.
    answers_.clear();
    // The key of a cached layout does not name the font size, so layouts of the old size would be
    // found again if they stayed. Quotes and fitted names are left alone, as their fonts do not
    // follow this size.
    if (heights) {
        texts_.clear();
        plainMetrics_.reset();
        boldMetrics_.reset();
    }
    if (look) {
        // The number is part of each picture's key, so a picture made for the old look cannot
        // match a row drawn with the new one.
        ++generation_;
        pictures_.clear();
    }
    return heights ? ContextChange::Heights : look ? ContextChange::Look : ContextChange::None;
}

// Drops what was shaped and drawn, and leaves the looked-up answers, quote measures, fitted names
// and font metrics as they are.
void ChatRowDelegate::dropLayouts() const
{
    texts_.clear();
    pictures_.clear();
}

namespace {
// Every cache key starts with its row's key and a '|'.
template<typename Cache> void dropWhere(Cache &cache, const QSet<QString> &rowKeys, bool listed)
{
    // keys() returns a list of its own, so entries can be removed from the cache while it is
    // walked.
    const QStringList keys = cache.keys();
    // With `listed` true the rows in the set go, with false the rows outside it. The row key is
    // read up to the first '|', so a row key must not contain that character itself.
    for (const QString &key : keys)
        if (rowKeys.contains(key.left(key.indexOf(QLatin1Char('|')))) == listed)
            cache.remove(key);
}
} // namespace

// For rows that are gone or whose message has changed. The text key is made of row key, width and
// kind, so without this call an edited message would keep its old layout and height.
void ChatRowDelegate::forgetRows(const QSet<QString> &rowKeys) const
{
    if (rowKeys.isEmpty())
        return;
    dropWhere(texts_, rowKeys, true);
    dropWhere(pictures_, rowKeys, true);
    for (const QString &key : rowKeys) {
        paintedAnswers_.remove(key);
        quotes_.remove(key);
    }
}

// The reverse of forgetRows: entries of rows outside the set are dropped. An empty set therefore
// empties these caches, where forgetRows with an empty set does nothing.
void ChatRowDelegate::keepRows(const QSet<QString> &rowKeys) const
{
    dropWhere(texts_, rowKeys, false);
    dropWhere(pictures_, rowKeys, false);
    // erase already returns the next entry, so the loop header has no step of its own.
    for (auto it = paintedAnswers_.begin(); it != paintedAnswers_.end();)
        it = rowKeys.contains(it.key()) ? std::next(it) : paintedAnswers_.erase(it);
}

// Looks up the message a reply quotes and remembers the outcome, a miss included. A quoted message
// that turns up later is therefore found after the next setContext, which clears these answers.
std::optional<RoomChatMessage> ChatRowDelegate::answered(const QJsonValue &replyId) const
{
    const QString id = jsonText(replyId);
    if (const auto it = answers_.constFind(id); it != answers_.constEnd())
        return *it;
    std::optional<RoomChatMessage> found;
    if (context_.findMessage)
        found = context_.findMessage(id);
    answers_.insert(id, found);
    return found;
}

// Nickname and body are joined by a control character so that "ab" with "c" differs from "a" with
// "bc". It also keeps a found message from being mistaken for "-", which stands for one not found.
QString ChatRowDelegate::answerState(const ChatRow &row) const
{
    const auto a = answered(row.message.replyId());
    return a ? a->nickname() + QLatin1Char('\x1f') + a->body() : QStringLiteral("-");
}

// True when the quote would now read differently from the one last drawn. pictureKey records what
// was drawn; a row it has not recorded has no outdated picture, so the answer for it is false.
bool ChatRowDelegate::answerChanged(const ChatRow &row) const
{
    const auto it = paintedAnswers_.constFind(row.key);
    return it != paintedAnswers_.constEnd() && *it != answerState(row);
}

QFont ChatRowDelegate::textFont(const RoomChatMessage &message) const
{
    return ui::cairo(context_.fontSize, message.textBold() ? 800 : 500);
}

// Returns the row's shaped text for a width, from the cache if it can. The width is cut to whole
// pixels, so 279.6 and 279.2 share one layout. Measuring and painting must ask for the same width,
// or the text is shaped twice and the drawn lines may differ from the measured ones.
std::shared_ptr<ChatRowDelegate::Text> ChatRowDelegate::textFor(const ChatRow &row,
                                                                qreal width) const
{
    const int w = int(std::floor(width));
    const QString key = row.key + QLatin1Char('|') + QString::number(w) + QLatin1Char('|') +
                        QString::number(int(row.kind));
    if (std::shared_ptr<Text> *hit = texts_.object(key))
        return *hit;
    auto text = std::make_shared<Text>();
    const bool welcome = row.kind == ChatRowKind::Welcome;
    // The text as typed: never read as markup.
    const QString body =
        welcome ? QString::fromUtf8(kWelcomeMark) + row.welcome.trimmed() : row.message.body();
    text->layout.setText(body);
    text->layout.setFont(welcome ? ui::cairo(kWelcomeSize, 700) : textFont(row.message));
    QTextOption option(welcome ? Qt::AlignHCenter : Qt::AlignLeading);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::RightToLeft);
    text->layout.setTextOption(option);
    // Shaped once: the layouts and the draw into the row's picture share the glyphs.
    text->layout.setCacheEnabled(true);
    if (!welcome) {
        QList<QTextLayout::FormatRange> formats;
        // A format's own foreground wins over the painter's pen, so mentions keep their colour
        // whatever text colour paintMessage sets.
        for (const auto &[start, length] : mentionSpans(body)) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = length;
            range.format.setForeground(QColor::fromRgba(kMention));
            range.format.setBackground(QColor::fromRgba(kMentionFill));
            range.format.setFontWeight(900);
            formats.append(range);
        }
        // Has to be set before the lines are broken: the heavier weight makes a mention wider and
        // can move the breaks.
        text->layout.setFormats(formats);
    }
    if (welcome) {
        qreal y = 0;
        text->layout.beginLayout();
        for (QTextLine line = text->layout.createLine(); line.isValid();
             line = text->layout.createLine()) {
            // A list narrower than its paddings gives a width of zero or less; the line still gets
            // one pixel, so the loop can place text and come to its end.
            line.setLineWidth(std::max(w, 1));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        text->layout.endLayout();
        // The card spans the row and its lines are centred in it, so the full width is reported,
        // not that of the widest line.
        text->size = QSizeF(w, y);
    } else {
        text->size = layOutHugging(text->layout, w);
    }
    // The cache owns the small heap object and may delete it at any later insert. The caller's
    // shared pointer keeps the text itself alive.
    texts_.insert(key, new std::shared_ptr<Text>(text));
    return text;
}

// Breaks the text at `width`, then again at the width of its widest line, so that the bubble can
// close around it. With 300 to fill and a widest line of 262.4 the second pass runs at 263. Text,
// font, option and formats must already be set; afterwards the layout is ready to draw.
QSizeF layOutHugging(QTextLayout &layout, qreal width)
{
    layout.setCacheEnabled(true);
    auto lay = [&](qreal lineWidth) {
        qreal y = 0;
        qreal widest = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return QSizeF(widest, y);
    };
    const QSizeF first = lay(std::max<qreal>(width, 1));
    // A text that fits on one line breaks nowhere at its own width either, and the lines are
    // drawn from their start whatever their width: the second pass, which shapes the text
    // again, only matters where lines wrap.
    if (layout.lineCount() <= 1)
        return first;
    // Rounded up: a fraction less than the widest line needs would push its last word to the next
    // line.
    return lay(std::ceil(first.width()));
}

QString ChatRowDelegate::imageUrl(const ChatRow &row)
{
    return chatImageAddress(row.message.body());
}

bool ChatRowDelegate::imageRefused(const ChatRow &row)
{
    return row.kind == ChatRowKind::Image &&
           !chatPictureAddress(backendBaseUrl(), row.message.body());
}

// A guess without shaping: characters times the average width. 100 characters at 7 pixels make
// 700, which is 3 lines in a width of 300, plus one line for each line break; an empty text counts
// as one line. The metrics are kept for plain and bold, and setContext drops them when the font
// size changes.
QSizeF ChatRowDelegate::estimatedTextSize(const ChatRow &row, qreal width) const
{
    std::optional<QFontMetricsF> &metrics = row.message.textBold() ? boldMetrics_ : plainMetrics_;
    if (!metrics)
        metrics.emplace(textFont(row.message));
    const QString body = row.message.body();
    const qreal advance = qreal(body.size()) * metrics->averageCharWidth();
    const qreal lines = std::max<qreal>(1, std::ceil(advance / std::max<qreal>(width, 1))) +
                        qreal(body.count(QLatin1Char('\n')));
    return QSizeF(std::min(advance, width), lines * metrics->height());
}

// Places the boxes of one row. It reads the rect's left, right and top but not its height, so a
// row can be measured with a height of zero. `estimate` replaces the shaped text by
// estimatedTextSize and affects text messages alone.
ChatRowDelegate::Geometry ChatRowDelegate::geometry(const ChatRow &row, const QRect &rect, bool rtl,
                                                    bool estimate) const
{
    Geometry g;
    const QRectF content = QRectF(rect).adjusted(style_.sidePad, 0, -style_.sidePad, 0);
    // Logical boxes run from the reading start; this turns them into widget coordinates.
    auto place = [&](qreal x, qreal y, qreal w, qreal h) {
        // With content from 8 to 392, a box at x 54 and 100 wide starts at 62 from left to right,
        // and at 392 - 54 - 100 = 238 from right to left.
        const qreal left = rtl ? content.right() - x - w : content.left() + x;
        return QRectF(left, content.top() + y, w, h);
    };
    if (row.kind == ChatRowKind::Welcome) {
        const auto text = textFor(row, content.width() - 2 * kWelcomePad);
        g.box = place(0, 0, content.width(), text->size.height() + 2 * kWelcomePad);
        g.text = g.box.adjusted(kWelcomePad, kWelcomePad, -kWelcomePad, -kWelcomePad);
        return g;
    }
    if (row.kind == ChatRowKind::System) {
        const QFont font = ui::cairo(style_.systemTextSize, 800);
        qreal w =
            QFontMetricsF(font).horizontalAdvance(systemLineText(row.message)) + 2 * kSystemPadX;
        // Has to add up the same pieces that paintSystem draws: icon, half a pad, line, gap and
        // time. A piece drawn but not counted here would take its room from the line, which would
        // then be cut.
        if (style_.systemIcon) {
            w += kSystemIcon + kSystemPadX / 2;
            const QString time = chatRowTime(row.message.createdAt());
            if (!time.isEmpty())
                w += kSystemTimeGap +
                     QFontMetricsF(ui::cairo(style_.systemTimeSize, 600)).horizontalAdvance(time);
        }
        // A line too long for the row is held to the row's width, and paintSystem elides it. The
        // pill is centred, so the reading direction makes no difference to its place.
        w = std::min(w, content.width());
        g.box = place((content.width() - w) / 2, kSystemMargin, w, style_.systemHeight);
        return g;
    }
    g.avatar = place(0, 0, style_.avatarBox, style_.avatarBox);
    const qreal columnX = style_.avatarBox + style_.avatarGap;
    const qreal column = std::max<qreal>(content.width() - columnX, kMinBubble);
    g.name = place(columnX, 0, column, style_.nameLine);
    const qreal top = style_.nameLine + style_.bubbleGap;
    switch (row.kind) {
    case ChatRowKind::Image: {
        const QSizeF size = chatImageBubbleSize(row.message.body(), column, kMinBubble);
        g.bubble = place(columnX, top, std::min(size.width(), column), size.height());
        break;
    }
    case ChatRowKind::Emoji: {
        const qreal side = row.emojis.size() == 1 ? style_.emojiOne : style_.emojiMany;
        const qreal n = qreal(row.emojis.size());
        // Three emojis at 40 take 3 * 40 + 2 * 6 between them + 2 * 6 of padding = 144, in a
        // bubble 52 high. A single one uses emojiOne instead.
        const qreal w = n * side + (n - 1) * kEmojiGap + 2 * kEmojiPad;
        g.bubble = place(columnX, top, w, side + 2 * kEmojiPad);
        for (int i = 0; i < row.emojis.size(); ++i)
            g.emojis.append(
                place(columnX + kEmojiPad + i * (side + kEmojiGap), top + kEmojiPad, side, side));
        break;
    }
    default: {
        // paintMessage works out this same width again to find the layout cached here, so the two
        // formulas must change together. In a standard row 400 wide the content is 384, the column
        // 330, and 330 * 0.92 - 24 leaves 279.6 for the text.
        const qreal inner = column * kBubbleShare - 2 * style_.textPadX;
        const QSizeF textSize =
            estimate ? estimatedTextSize(row, inner) : textFor(row, inner)->size;
        const bool reply = row.message.has(QStringLiteral("reply_id"));
        const qreal quoteH = reply ? quoteHeight(row, inner) : 0;
        const qreal replyH = reply ? quoteH + kReplyGap : 0;
        // A quote stretches the bubble to the full inner width, however short the answer below it
        // is.
        const qreal w = std::max(textSize.width(), reply ? inner : 0.0) + 2 * style_.textPadX;
        const qreal h = textSize.height() + replyH + 2 * style_.textPadY;
        g.bubble = place(columnX, top, std::max(w, kMinBubble), h);
        const QRectF inside =
            g.bubble.adjusted(style_.textPadX, style_.textPadY, -style_.textPadX, -style_.textPadY);
        if (reply)
            g.reply = QRectF(inside.left(), inside.top(), inside.width(), quoteH);
        // When the quote or the minimum width makes the bubble wider than its text, the text keeps
        // to the side where reading starts.
        const qreal tx = rtl ? inside.right() - textSize.width() : inside.left();
        g.text = QRectF(tx, inside.top() + replyH, textSize.width(), textSize.height());
        break;
    }
    }
    return g;
}

// The kind whose estimatedHeight may differ from heightFor; for the others the two agree.
bool ChatRowDelegate::measuredByLayout(const ChatRow &row)
{
    return row.kind == ChatRowKind::Text;
}

// The cheap height, for rows that have not been laid out yet. The direction is passed as right to
// left merely because one is needed: mirroring moves boxes sideways and leaves heights alone.
int ChatRowDelegate::estimatedHeight(const ChatRow &row, int width) const
{
    if (row.kind == ChatRowKind::System)
        return heightOf(row, {});
    return heightOf(row, geometry(row, QRect(0, 0, width, 0), true, measuredByLayout(row)));
}

// The exact height; for a text row this shapes the text and leaves the layout cached for painting.
// System rows skip geometry, since their height comes from the style alone.
int ChatRowDelegate::heightFor(const ChatRow &row, int width) const
{
    if (row.kind == ChatRowKind::System)
        return heightOf(row, {});
    return heightOf(row, geometry(row, QRect(0, 0, width, 0), true));
}

// Uses the bottoms of the boxes as heights, so the geometry must come from a rect whose top is 0.
// In the standard style, text 26 high gives a bubble from 27 to 69, below the avatar's 46, and
// with the row gap a row of 77.
int ChatRowDelegate::heightOf(const ChatRow &row, const Geometry &g) const
{
    switch (row.kind) {
    case ChatRowKind::Welcome:
        return int(std::ceil(g.box.height() + kWelcomeGap));
    case ChatRowKind::System:
        return int(std::ceil(style_.systemHeight + 2 * kSystemMargin));
    default:
        return int(std::ceil(std::max(g.avatar.bottom(), g.bubble.bottom()) + style_.rowGap));
    }
}

// ---- painting -------------------------------------------------------------------------

void ChatRowDelegate::paintStatic(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl,
                                  qint64 elapsedMs, bool emoji) const
{
    // The paint functions below change pen, brush and font as they go and put nothing back; this
    // pair of save and restore shields the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
    case ChatRowKind::Welcome:
        paintWelcome(p, geometry(row, rect, rtl).box, row);
        break;
    case ChatRowKind::System:
        paintSystem(p, geometry(row, rect, rtl).box, row);
        break;
    default:
        // Phase 0 matters just for emojis drawn here. Still pictures are made with `emoji` false,
        // and paintMoving lays the animated ones on top.
        paintMessage(p, rect, row, rtl, 0, elapsedMs, emoji);
        break;
    }
    p.restore();
}

// While this is true the row has no still picture: still returns nothing and paintMoving draws the
// entire row. Both halves ask here, so a row is not drawn twice or left out.
bool ChatRowDelegate::movesWhole(const ChatRow &row) const
{
    if (row.kind != ChatRowKind::Image)
        return false;
    return chatImageLoading(row.message.body());
}

// Names what the picture depends on: size, context generation, direction, scale, and the state of
// the image or the quote. The position is left out, because drawStill draws each row at one fixed
// place. Anything new that changes how a row looks has to enter this key or raise the generation.
QString ChatRowDelegate::pictureKey(const QRect &rect, const ChatRow &row, bool rtl,
                                    qreal dpr) const
{
    QString state;
    // A refused, a failed and a loaded image look different, so each state gets its own picture,
    // and a failure replaces what was cached before.
    if (row.kind == ChatRowKind::Image) {
        const QString url = imageUrl(row);
        const NetworkImages &images = NetworkImages::instance();
        state = imageRefused(row)                        ? QStringLiteral("r")
                : images.hasFailed(url) || url.isEmpty() ? QStringLiteral("x")
                                                         : QStringLiteral("ok");
    }
    if (row.message.has(QStringLiteral("reply_id"))) {
        const QString answer = answerState(row);
        // Recorded while the key is made, so answerChanged has it whether the picture is then
        // drawn or taken from the cache.
        paintedAnswers_.insert(row.key, answer);
        state += answer;
    }
    return row.key + QLatin1Char('|') + QString::number(rect.width()) + QLatin1Char('|') +
           QString::number(rect.height()) + QLatin1Char('|') + QString::number(generation_) +
           (rtl ? QLatin1Char('r') : QLatin1Char('l')) + QString::number(dpr) + state;
}

void ChatRowDelegate::paint(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl,
                            double phase, qint64 elapsedMs) const
{
    paintStill(p, rect, row, rtl, elapsedMs);
    paintMoving(p, rect, row, rtl, phase, elapsedMs);
}

void ChatRowDelegate::paintStill(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl,
                                 qint64 elapsedMs) const
{
    const Still s = still(rect, row, rtl, elapsedMs, p.device()->devicePixelRatioF(), true);
    // The image is null for a row that is still loading or inked nothing. The offset is in logical
    // pixels, measured from the row's top left.
    if (!s.image.isNull())
        p.drawImage(rect.topLeft() + s.offset, s.image);
}

// Returns the row's cached picture or draws it. With `keep` false a newly drawn picture is a view
// into scratch_, valid just until the next row is drawn there or releaseBuffer runs; with `keep`
// true the result owns its pixels.
ChatRowDelegate::Still ChatRowDelegate::still(const QRect &rect, const ChatRow &row, bool rtl,
                                              qint64 elapsedMs, qreal dpr, bool keep) const
{
    if (movesWhole(row))
        return {};
    const QString key = pictureKey(rect, row, rtl, dpr);
    if (const Still *kept = pictures_.object(key))
        return *kept;
    Still drawn = drawStill(rect, row, rtl, elapsedMs, dpr);
    if (!keep)
        return drawn;
    // The deep copy parts the picture from the scratch buffer. Without it the cached picture would
    // change as soon as the next row is drawn.
    auto *made = new Still{drawn.image.copy(), drawn.offset};
    made->image.setDevicePixelRatio(dpr);
    // Taken before the insert, after which `made` may already be deleted.
    const Still result = *made;
    // A picture under one kilobyte still costs 1; at 0 it would not count towards the cache's
    // limit.
    const int kb = std::max(1, int(made->image.sizeInBytes() / 1024));
    pictures_.insert(key, made, kb); // one too big for the cache is drawn and let go
    // Comes after the copy, because `drawn` still points into the buffer that may be freed here.
    releaseBuffer();
    return result;
}

// Frees a buffer that one large row has blown up, and keeps a small one for the next row.
// scratchInk_ may outlast the buffer; drawStill sets it afresh when it allocates a new one.
void ChatRowDelegate::releaseBuffer() const
{
    if (qint64(scratch_.width()) * scratch_.height() * 4 > kScratchKeptBytes)
        scratch_ = QImage();
}

// The part drawn each frame over the still picture. Text, welcome and system rows add nothing
// here, nor does a picture that is no longer loading.
void ChatRowDelegate::paintMoving(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl,
                                  double phase, qint64 elapsedMs) const
{
    // A picture still loading draws its spinner each frame.
    if (movesWhole(row)) {
        paintStatic(p, rect, row, rtl, elapsedMs, true);
        return;
    }
    if (row.kind != ChatRowKind::Emoji)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Needs the same rect and direction as the still picture, or the emojis would land beside the
    // bubble drawn there.
    const Geometry g = geometry(row, rect, rtl);
    for (int i = 0; i < row.emojis.size(); ++i)
        paintTilmo3DEmoji(p, g.emojis[i], row.emojis[i], phase, elapsedMs);
    p.restore();
}

// Draws the row without its emojis and returns the inked part with its offset from the row's top
// left. The image is a view into scratch_ and copies nothing, so it must be used or copied before
// the buffer is touched again.
ChatRowDelegate::Still ChatRowDelegate::drawStill(const QRect &rect, const ChatRow &row, bool rtl,
                                                  qint64 elapsedMs, qreal dpr) const
{
    const QSize size = (QSizeF(rect.size()) * dpr).toSize();
    if (size.isEmpty())
        return {};
    // One buffer for every row drawn (only its top left corner is used), so a new row costs
    // no fresh pages. Only what the last row inked is cleared: the rest of it is still clear.
    if (scratch_.width() < size.width() || scratch_.height() < size.height()) {
        // Grows to the larger of old and new in both directions, so a wide row followed by a tall
        // one does not make the buffer swing between two sizes.
        scratch_ = QImage(size.expandedTo(scratch_.size()), QImage::Format_ARGB32_Premultiplied);
        // A new QImage starts with undefined pixels, so the whole of it counts as inked and is
        // cleared below.
        scratchInk_ = scratch_.rect();
    }
    const qsizetype stride = scratch_.bytesPerLine();
    uchar *bits = scratch_.bits();
    for (int y = scratchInk_.top(); y <= scratchInk_.bottom(); ++y)
        std::memset(bits + y * stride + qsizetype(scratchInk_.left()) * 4, 0,
                    std::size_t(scratchInk_.width()) * 4);
    // Wraps the buffer's top left corner as an image of the row's size. It keeps the stride of the
    // whole buffer, since its lines lie that far apart in memory.
    QImage canvas(bits, size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    {
        // Drawn as if it stood a little below the top of what it is drawn on, wherever it
        // stands: a name whose line starts at or near the top (or above it) is set a pixel
        // higher, so the picture would differ with the place where it was made.
        QPainter q(&canvas);
        // Takes back the distance at which the row is placed below, so that it lands at the top of
        // the canvas.
        q.translate(0, -kDrawnAt);
        paintStatic(q, QRect(QPoint(0, kDrawnAt), rect.size()), row, rtl, elapsedMs, false);
    }
    // The painter ended with the block above, so the pixels are complete when they are read.
    QRect used = ui::inkedBounds(canvas);
    // Kept before the cut is widened below: the widening adds just pixels that are still clear.
    scratchInk_ = used;
    if (used.isEmpty())
        return {};
    // Cut on whole logical pixels so the picture lands on the pixels it was drawn on; at a
    // fractional scale the row stays whole.
    const int step = int(dpr);
    if (qreal(step) != dpr) {
        // The cut then starts at 0, so the offset needs no rounding to whole logical pixels.
        used = canvas.rect();
    } else if (step > 1) {
        // At a scale of 2, ink from 5 to 10 becomes 4 to 11: the left edge goes down to an even
        // pixel, and the right edge goes out to the end of its pair unless the canvas ends first.
        used.setLeft(used.left() / step * step);
        used.setTop(used.top() / step * step);
        used.setRight(std::min(size.width(), (used.right() / step + 1) * step) - 1);
        used.setBottom(std::min(size.height(), (used.bottom() / step + 1) * step) - 1);
    }
    QImage cut(bits + used.top() * stride + qsizetype(used.left()) * 4, used.width(), used.height(),
               stride, QImage::Format_ARGB32_Premultiplied);
    cut.setDevicePixelRatio(dpr);
    return {cut, QPoint(int(used.left() / dpr), int(used.top() / dpr))};
}

void ChatRowDelegate::paintWelcome(QPainter &p, const QRectF &box, const ChatRow &row) const
{
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, QColor::fromRgba(kWelcomeFrom));
    fill.setColorAt(1, QColor::fromRgba(kWelcomeTo));
    p.setBrush(fill);
    p.setPen(QPen(QColor::fromRgba(kWelcomeEdge), 1.1));
    p.drawRoundedRect(box, kWelcomeRadius, kWelcomeRadius);
    // The box is as wide as the content, so this is the width geometry used, and the layout comes
    // from the cache.
    const auto text = textFor(row, box.width() - 2 * kWelcomePad);
    p.setPen(QColor::fromRgba(kWelcomeText));
    text->layout.draw(&p, box.topLeft() + QPointF(kWelcomePad, kWelcomePad));
}

void ChatRowDelegate::paintSystem(QPainter &p, const QRectF &box, const ChatRow &row) const
{
    // Any type other than "join" is shown as a departure, with that colour and icon.
    const bool join = row.message.sysType() == QLatin1String("join");
    const QColor color = QColor::fromRgba(join ? kJoin : kLeave);
    p.setBrush(alpha(color, style_.systemFillAlpha));
    p.setPen(QPen(alpha(color, style_.systemEdgeAlpha), 1.1));
    p.drawRoundedRect(box, style_.systemRadius, style_.systemRadius);
    // The pill reads right to left whatever the list's direction: icon, line, then its time.
    qreal start = box.right() - kSystemPadX;
    const qreal end = box.left() + kSystemPadX;
    QString time;
    if (style_.systemIcon) {
        const QRectF icon(start - kSystemIcon, box.center().y() - kSystemIcon / 2, kSystemIcon,
                          kSystemIcon);
        ui::drawIcon(p, icon, join ? QStringLiteral("login") : QStringLiteral("logout"), color);
        start = icon.left() - kSystemPadX / 2;
        time = chatRowTime(row.message.createdAt());
    }
    const QFont timeFont = ui::cairo(style_.systemTimeSize, 600);
    const qreal timeW = time.isEmpty() ? 0 : QFontMetricsF(timeFont).horizontalAdvance(time);
    // The time keeps its full width and the line gets what remains, down to nothing, so it is the
    // line that is cut in a narrow pill.
    const qreal room = std::max<qreal>(0, start - end - (timeW > 0 ? timeW + kSystemTimeGap : 0));
    const QFont font = ui::cairo(style_.systemTextSize, 800);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(systemLineText(row.message), Qt::ElideRight, room);
    const qreal lineW = std::min(metrics.horizontalAdvance(shown), room);
    // As wide as the text shown, not the room it had, so the time placed to its left follows right
    // after the words.
    const QRectF line(start - lineW, box.top(), lineW, box.height());
    p.setFont(font);
    p.setPen(color);
    // AlignAbsolute keeps Qt from swapping left and right when the painter's layout direction is
    // right to left.
    p.drawText(line, Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute | Qt::TextSingleLine,
               shown);
    if (timeW > 0) {
        p.setFont(timeFont);
        p.setPen(QColor::fromRgba(kSystemTime));
        p.drawText(QRectF(line.left() - kSystemTimeGap - timeW, box.top(), timeW, box.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute | Qt::TextSingleLine, time);
    }
}

// Draws one message from the row and the current context: avatar, name line, then the bubble. The
// result usually ends up in a cached picture, so a change in the context shows after setContext
// has raised the generation.
void ChatRowDelegate::paintMessage(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl,
                                   double phase, qint64 elapsedMs, bool emoji) const
{
    const Geometry g = geometry(row, rect, rtl);
    const ChatRowLook look = chatRowLook(row.message, context_);
    const bool vip = look.tier != QLatin1String("none");
    const bool light = context_.lightBubbles;

    // Avatar.
    if (vip) {
        VipAvatarLook avatar;
        avatar.tier = look.tier;
        avatar.avatar = tilmoAvatarNumber(look.avatar);
        avatar.customAvatarUrl = look.customAvatarUrl;
        avatar.baseUrl = backendBaseUrl();
        avatar.size = style_.vipAvatar;
        const QPointF corner(g.avatar.center().x() - style_.vipAvatar / 2,
                             g.avatar.center().y() - style_.vipAvatar / 2);
        TilmoVipAvatar::paint(p, corner, avatar);
    } else {
        const QPointF centre = g.avatar.center();
        // The shadow comes first so that the picture and its ring cover its middle.
        if (style_.avatarGlowAlpha > 0) {
            QPainterPath disc;
            disc.addEllipse(centre, style_.plainRadius, style_.plainRadius);
            ui::drawShadow(p, disc, alpha(look.nameColor, style_.avatarGlowAlpha),
                           style_.avatarGlowBlur);
        }
        // The cached round picture: a frame only blits it.
        p.drawPixmap(QPointF(centre.x() - style_.plainRadius, centre.y() - style_.plainRadius),
                     tilmoAvatar(look.avatar, style_.plainRadius, p.device()->devicePixelRatioF()));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(look.nameColor, style_.plainRing));
        p.drawEllipse(centre, style_.plainRadius, style_.plainRadius);
    }

    // Name line: name, then the badge or the role chip, then the time.
    QColor nameColor = vip ? look.palette->lightText : look.nameColor;
    if (!vip && style_.visitorSlate && look.role == QLatin1String("visitor") && light)
        nameColor = QColor::fromRgba(kSlateName);
    const QFont nameFont = ui::cairo(style_.nameSize, 900);
    const QFont timeFont = ui::cairo(style_.timeSize, 500);
    const QFontMetricsF timeMetrics(timeFont);
    const QString name = chatRowNameText(row.message);
    QString chip;
    QSizeF badge;
    if (vip)
        badge = TilmoVipBadge::pillSize(look.tier, VipBadgeVariant::Compact);
    else if (style_.roleChip && !look.role.isEmpty() && look.role != QLatin1String("visitor"))
        chip = staffRoleTitles.value(roomRoleFromCode(look.role)).value_or(look.role);
    const QFont chipFont = ui::cairo(kChipSize, 800);
    const qreal chipW = chip.isEmpty() ? 0 : ui::textAdvance(chip, chipFont) + 2 * kChipPadX;
    const qreal timeW = timeMetrics.horizontalAdvance(look.time);
    // Badge or chip and time are measured first and the name gets what is left, at least 20
    // pixels. In a column of 330, a time 50 wide and its gap of 6 leave 274 for the name, so a
    // long name is cut and the rest stays whole.
    const qreal extras = (vip ? badge.width() + kBadgeGap : 0) +
                         (chip.isEmpty() ? 0 : chipW + kChipGap) + timeW + kTimeGap;
    const auto [shownName, nameW] =
        fittedName(name, nameFont, std::max<qreal>(g.name.width() - extras, 20));
    qreal x = 0; // logical, from the name line's start
    // Hands out boxes one after another along the name line and moves x on, so the order of calls
    // is the order in which things are read. The gaps are added to x by hand between the calls.
    auto span = [&](qreal w) {
        const qreal left = rtl ? g.name.right() - x - w : g.name.left() + x;
        x += w;
        return QRectF(left, g.name.top(), w, g.name.height());
    };
    p.setFont(nameFont);
    p.setPen(nameColor);
    p.drawText(span(nameW), Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, shownName);
    if (vip && !badge.isEmpty()) {
        x += kBadgeGap;
        const QRectF b = span(badge.width());
        TilmoVipBadge::paint(p, QPointF(b.left(), b.center().y() - badge.height() / 2), look.tier,
                             VipBadgeVariant::Compact);
    } else if (!chip.isEmpty()) {
        x += kChipGap;
        const QRectF c = span(chipW);
        const QRectF pill(c.left(), c.center().y() - kChipHeight / 2, chipW, kChipHeight);
        p.setBrush(alpha(look.nameColor, kChipFillAlpha));
        p.setPen(QPen(alpha(look.nameColor, kChipEdgeAlpha), 0.9));
        p.drawRoundedRect(pill, kChipRadius, kChipRadius);
        p.setFont(chipFont);
        p.setPen(look.nameColor);
        p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, chip);
    }
    x += kTimeGap;
    p.setFont(timeFont);
    p.setPen(QColor::fromRgba(kTime));
    p.drawText(span(timeW), Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, look.time);

    // Bubble.
    const QRectF bubble = g.bubble;
    if (row.kind == ChatRowKind::Image) {
        paintChatImageBubble(p, bubble, row.message.body(), look.nameColor, elapsedMs);
        return;
    }
    if (row.kind == ChatRowKind::Emoji) {
        if (style_.emojiGlowAlpha > 0) {
            QPainterPath box;
            box.addRoundedRect(bubble, style_.emojiRadius, style_.emojiRadius);
            ui::drawShadow(p, box, alpha(look.nameColor, style_.emojiGlowAlpha),
                           style_.emojiGlowBlur);
        }
        p.setBrush(QColor::fromRgba(kEmojiFill));
        p.setPen(QPen(alpha(look.nameColor, int(style_.emojiBorderAlpha)), style_.emojiRing));
        p.drawRoundedRect(bubble, style_.emojiRadius, style_.emojiRadius);
        for (int i = 0; emoji && i < row.emojis.size(); ++i)
            paintTilmo3DEmoji(p, g.emojis[i], row.emojis[i], phase, elapsedMs);
        return;
    }

    const bool visitor = look.role == QLatin1String("visitor");
    const RoomThemeSpec theme = roomThemeSpec(context_.theme);
    qreal radius = kTextRadius;
    if (vip) {
        radius = kVipTextRadius;
        // Goes first because it lies under the bubble and because it overwrites pen and brush,
        // which are set after it.
        paintGlow(p, bubble, radius, ui::withAlpha(look.palette->glow, style_.vipGlowOpacity));
        QLinearGradient fill(bubble.topLeft(), bubble.topRight());
        fill.setColorAt(0, ui::withAlpha(look.palette->cardBg(), style_.vipBubbleOpacity));
        fill.setColorAt(1, QColor::fromRgba(style_.vipBubbleEnd));
        p.setBrush(fill);
        p.setPen(QPen(ui::withAlpha(look.palette->accent, 0.85), style_.vipRingWidth));
    } else if (style_.systemIcon) {
        // The desktop bubble: a gradient of the theme's tones with a glow.
        QLinearGradient fill(bubble.topLeft(), bubble.topRight());
        if (light) {
            fill.setColorAt(0, QColor::fromRgba(0xFAFFFFFF));
            fill.setColorAt(1, QColor::fromRgba(0xF0F1F5F9));
        } else {
            fill.setColorAt(0, alpha(ui::lerpColor(theme.mid, look.nameColor, 0.1), 235));
            fill.setColorAt(1, alpha(theme.deep, 235));
        }
        paintGlow(p, bubble, radius,
                  light ? QColor::fromRgba(0x18000000) : alpha(look.nameColor, 48));
        p.setBrush(fill);
        const QColor ring = light ? (visitor ? QColor::fromRgba(0xFF94A3B8) : look.nameColor)
                                  : alpha(look.nameColor, visitor ? 190 : 215);
        p.setPen(QPen(ring, visitor ? style_.visitorRingWidth : style_.plainRingWidth));
    } else {
        p.setBrush(light ? QColor::fromRgba(kLightFill) : alpha(theme.mid, kPlainFillAlpha));
        const QColor ring = light ? (visitor ? QColor::fromRgba(kVisitorLightRing)
                                             : alpha(look.nameColor, kLightRingAlpha))
                                  : alpha(look.nameColor, kDarkRingAlpha);
        p.setPen(QPen(ring, style_.plainRingWidth));
    }
    p.drawRoundedRect(bubble, radius, radius);
    if (!g.reply.isNull())
        paintReply(p, g.reply, row.message.replyId(), rtl);
    // g.name is as wide as the column, so this is the `inner` of geometry, and the layout found is
    // the one the bubble was sized for.
    const auto text = textFor(row, (g.name.width()) * kBubbleShare - 2 * style_.textPadX);
    p.setPen(look.textColor);
    text->layout.draw(&p, g.text.topLeft());
}

// Returns the name cut to the room and the width of what is shown, by which the name line places
// whatever follows. Seventeen digits write a double without loss, so two different widths do not
// share an entry.
std::pair<QString, qreal> ChatRowDelegate::fittedName(const QString &name, const QFont &font,
                                                      qreal room) const
{
    // The same senders write row after row: their names are fitted once per room to fit in.
    const QString key =
        name + QLatin1Char('|') + QString::number(room, 'g', 17) + QLatin1Char('|') + font.key();
    if (const auto it = fittedNames_.constFind(key); it != fittedNames_.constEnd())
        return *it;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, room);
    // Emptied before the insert, so that the new entry is still there to be returned.
    if (fittedNames_.size() >= kFittedNames)
        fittedNames_.clear();
    return *fittedNames_.insert(key, {shown, metrics.horizontalAdvance(shown)});
}

// The single source of a quote's text for quoteHeight, quotesReflowed and paintReply, so that they
// measure and draw the same words. simplified turns line breaks and runs of spaces into single
// spaces. A message not found and one without text both give kReplyNoBody, so the result is not
// empty.
QString ChatRowDelegate::quotedBody(const QJsonValue &replyId) const
{
    const std::optional<RoomChatMessage> target = answered(replyId);
    const QString body = target ? target->body().simplified() : QString();
    return body.isEmpty() ? QString::fromUtf8(kReplyNoBody) : body;
}

// An inner width of 279.6 leaves 263.6 between the pads. A body 300 wide then needs two lines, and
// at a line height of 20 the quote is 48 + 20 = 68 high. The measure is stored under the row's
// key, where quotesReflowed compares it with later text.
qreal ChatRowDelegate::quoteHeight(const ChatRow &row, qreal width) const
{
    const QString body = quotedBody(row.message.replyId());
    const qreal room = width - 2 * kReplyPad;
    Quote &q = quotes_[row.key];
    // Measured again just when the quoted text or its room has changed. The font has a fixed size,
    // so a new chat text size does not matter here.
    if (q.body != body || q.width != room) {
        const QFontMetricsF metrics(ui::cairo(kReplyBodySize, 500));
        q.replyId = row.message.replyId();
        q.body = body;
        q.width = room;
        q.lines = metrics.horizontalAdvance(body) > room ? 2 : 1;
        q.lineHeight = metrics.height();
    }
    return kReplyHeight + (q.lines - 1) * q.lineHeight;
}

// Keys of the rows whose quote has gone from one line to two or back, so that their height is out
// of date. A new body with the same number of lines needs just a repaint, which answerChanged
// reports. Ask after setContext and before measuring, since quoteHeight overwrites the stored
// lines this compares with.
QSet<QString> ChatRowDelegate::quotesReflowed() const
{
    QSet<QString> keys;
    for (auto it = quotes_.cbegin(); it != quotes_.cend(); ++it) {
        const QString body = quotedBody(it->replyId);
        if (body == it->body)
            continue;
        const QFontMetricsF metrics(ui::cairo(kReplyBodySize, 500));
        if ((metrics.horizontalAdvance(body) > it->width ? 2 : 1) != it->lines)
            keys.insert(it.key());
    }
    return keys;
}

void ChatRowDelegate::paintReply(QPainter &p, const QRectF &box, const QJsonValue &replyId,
                                 bool rtl) const
{
    const std::optional<RoomChatMessage> target = answered(replyId);
    QString name = target ? target->nickname() : QString();
    if (name.isEmpty())
        name = QString::fromUtf8(kReplyUnknown);
    const QString body = quotedBody(replyId);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kReplyFill));
    p.drawRoundedRect(box, kReplyRadius, kReplyRadius);
    p.setBrush(QColor::fromRgba(kReplyName));
    const QRectF bar = rtl ? QRectF(box.right() - kReplyBar, box.top(), kReplyBar, box.height())
                           : QRectF(box.left(), box.top(), kReplyBar, box.height());
    p.drawRect(bar);
    const QRectF inside = box.adjusted(kReplyPad, 4, -kReplyPad, -4);
    const Qt::Alignment start = ui::startAlignment(rtl);
    const QFont nameFont = ui::cairo(kReplyNameSize, 900);
    const QFont bodyFont = ui::cairo(kReplyBodySize, 500);
    const qreal nameH = QFontMetricsF(nameFont).height();
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(kReplyName));
    p.drawText(QRectF(inside.left(), inside.top(), inside.width(), nameH),
               start | Qt::TextSingleLine,
               QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, inside.width()));
    p.setFont(bodyFont);
    p.setPen(QColor::fromRgba(kReplyBody));
    // At most two lines: the first as it breaks, the rest cut on the second.
    const QFontMetricsF bodyMetrics(bodyFont);
    const qreal lineH = bodyMetrics.height();
    QString first = body;
    QString rest;
    // The same test that quoteHeight makes, so a second line is drawn where room was kept for it.
    if (bodyMetrics.horizontalAdvance(body) > inside.width()) {
        QTextLayout layout(body, bodyFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // One line is laid out just to learn where it breaks; what follows is cut by elidedText
        // and needs no layout.
        line.setLineWidth(inside.width());
        const int end = line.isValid() ? line.textStart() + line.textLength() : int(body.size());
        layout.endLayout();
        first = body.left(end).trimmed();
        rest = body.mid(end).trimmed();
    }
    qreal y = inside.top() + nameH;
    // A body that fits leaves `rest` empty, and the loop ends after one line.
    for (const QString &text : {first, rest}) {
        if (text.isEmpty())
            break;
        p.drawText(QRectF(inside.left(), y, inside.width(), lineH), start | Qt::TextSingleLine,
                   bodyMetrics.elidedText(text, Qt::ElideRight, inside.width()));
        y += lineH;
    }
}

// Rect and direction must be those the row was painted with. The avatar is tested first, then the
// bubble of a picture row; anything else inside the rect, text and emoji bubbles included, counts
// as Row.
ChatHit ChatRowDelegate::hitTest(const ChatRow &row, const QRect &rect, bool rtl, QPoint pos) const
{
    if (row.kind == ChatRowKind::Welcome || row.kind == ChatRowKind::System)
        return ChatHit::None;
    const Geometry g = geometry(row, rect, rtl);
    if (g.avatar.contains(pos))
        return ChatHit::Avatar;
    if (row.kind == ChatRowKind::Image && g.bubble.contains(pos))
        return ChatHit::Image;
    return rect.contains(pos) ? ChatHit::Row : ChatHit::None;
}

QList<QRectF> ChatRowDelegate::emojiBoxes(const ChatRow &row, const QRect &rect, bool rtl) const
{
    if (row.kind != ChatRowKind::Emoji)
        return {};
    return geometry(row, rect, rtl).emojis;
}

// The area the emojis may draw on, which can differ from their boxes. Each part is rounded
// outwards to whole pixels, so a repaint of this area leaves no edge behind; a row of another kind
// gives a null rect.
QRect ChatRowDelegate::emojiReach(const ChatRow &row, const QRect &rect, bool rtl) const
{
    QRect reach;
    for (const QRectF &box : emojiBoxes(row, rect, rtl))
        reach |= tilmo3DEmojiReach(box).toAlignedRect();
    return reach;
}

// How much larger than its box the biggest emoji can draw, as the total for both sides together: a
// reach of 80 for a box of 58 would give 22.
int ChatRowDelegate::emojiReachPad() const
{
    const qreal side = std::max(style_.emojiOne, style_.emojiMany);
    const QRectF reach = tilmo3DEmojiReach(QRectF(0, 0, side, side));
    return int(std::ceil(std::max(reach.width(), reach.height()) - side));
}

} // namespace tilmo
