#pragma once

#include "room/chat/chat_row_model.h"
#include "room/state/room_event_records.h"

#include <QCache>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QJsonValue>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace tilmo {

struct TilmoVipPalette;

// Sizes of one layout's chat rows. Two instances: the standard rows and the desktop list.
struct ChatRowStyle
{
    bool welcomeCard;  // the welcome card may lead the list
    bool roleChip;     // staff without a VIP tier carry a role chip
    bool visitorSlate; // a visitor's name is dark slate on a light theme
    bool systemIcon;   // join and leave lines carry an icon and their time
    qreal sidePad;     // list margin left and right
    qreal rowGap;      // space under each message row
    qreal avatarBox;   // the avatar column
    qreal plainRadius; // built-in avatar radius
    qreal plainRing;   // its ring
    qreal vipAvatar;   // framed avatar side
    qreal avatarGap;   // avatar to column
    qreal nameSize;
    qreal timeSize;
    qreal nameLine;  // height of the name line
    qreal bubbleGap; // name line to bubble
    qreal textPadX;
    qreal textPadY;
    qreal plainRingWidth; // text bubble border, no tier
    qreal visitorRingWidth;
    qreal vipRingWidth;
    qreal vipBubbleOpacity;
    quint32 vipBubbleEnd;
    qreal vipGlowOpacity;
    qreal emojiOne;  // emoji size for one emoji
    qreal emojiMany; // for two to four
    qreal emojiBorderAlpha;
    qreal emojiRing; // the emoji box's border
    qreal emojiRadius;
    int emojiGlowAlpha; // its glow in the name colour (0: none)
    qreal emojiGlowBlur;
    int avatarGlowAlpha; // the plain avatar's glow in the name colour (0: none)
    qreal avatarGlowBlur;
    qreal systemHeight;
    qreal systemTextSize;
    qreal systemRadius;
    int systemFillAlpha; // the pill's fill and border: its colour at these alphas
    int systemEdgeAlpha;
    qreal systemTimeSize; // the time after the line, when it carries one
};

extern const ChatRowStyle kStandardChatRows;
extern const ChatRowStyle kDesktopChatRows;

// What the rows read besides their message.
struct ChatRowContext
{
    QHash<QString, PresenceUser> presence; // by session id
    QJsonValue theme;
    bool lightBubbles = false; // the layout's light test, already applied
    bool privateMode = false;
    double fontSize = 19;
    QString mySessionId;
    // The whole chat, for quoted replies.
    std::function<std::optional<RoomChatMessage>(const QString &id)> findMessage;
};

// The values a message row's parts share.
struct ChatRowLook
{
    std::optional<PresenceUser> sender;
    QString role;
    QColor nameColor;
    QString tier;
    const TilmoVipPalette *palette = nullptr;
    QString time;
    QColor textColor;
    QJsonValue avatar;
    QString customAvatarUrl;
    std::optional<QString> accountId;
};

ChatRowLook chatRowLook(const RoomChatMessage &message, const ChatRowContext &context);
// A sender's own name colour: "#" and exactly six hexadecimal digits, else white.
QColor chatOwnColor(const QJsonValue &color);
// The text colour of a message: its own when it reads, else the default for the background.
QColor chatTextColor(const QJsonValue &textColor, bool light);
// The time of a message on the reader's clock; a stamp that does not read as a date shows
// its time part as it stands.
QString chatRowTime(const QString &createdAt);
// The name line's text: the nickname, marked when the message is private; and a join or leave
// line's text. Both as right-to-left lines with the nickname kept whole.
QString chatRowNameText(const RoomChatMessage &message);
QString systemLineText(const RoomChatMessage &line);
// Where "@name" tokens stand in a text: (start, length) pairs.
QList<std::pair<int, int>> mentionSpans(const QString &text);

// Lays a message's text out at `width`, then, where it wraps, again at the width its longest
// line needs, so its bubble hugs it; the text's size. The layout keeps its shaped glyphs for
// the draw.
QSizeF layOutHugging(QTextLayout &layout, qreal width);

enum class ChatHit { None, Row, Avatar, Image };

// Paints the rows of one chat list. Row heights and text layouts are worked out once per
// row and width and kept; everything that only changes colours is read at paint time.
class ChatRowDelegate
{
public:
    explicit ChatRowDelegate(const ChatRowStyle &style);
    ~ChatRowDelegate();

    const ChatRowStyle &style() const { return style_; }
    // What a new context changes: nothing drawn, the look of the rows, or their heights too
    // (the text size), so the view measures its rows again.
    enum class ContextChange { None, Look, Heights };
    ContextChange setContext(ChatRowContext context);
    const ChatRowContext &context() const { return context_; }

    int heightFor(const ChatRow &row, int width) const;
    // A guess from the text's length for the rows whose height needs their text laid out
    // (measuredByLayout), exact for the others; no text layout is made.
    int estimatedHeight(const ChatRow &row, int width) const;
    static bool measuredByLayout(const ChatRow &row);
    // `phase`: the emoji's back-and-forth (0 … 1), `elapsedMs` the frame clock. The row whole:
    // its still part, then what moves over it.
    void paint(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl, double phase,
               qint64 elapsedMs) const;
    // What stays as it is from frame to frame, from the row's kept picture (made on the first
    // paint); nothing for a row that moves whole.
    void paintStill(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl,
                    qint64 elapsedMs) const;
    // The still part of a row as drawn on a clear picture of the row, cut to what it inks (on
    // whole logical pixels), and where the cut stands in the row (logical). The kept picture;
    // else one drawn now, kept when `keep`, or else drawn into a buffer that the next row is
    // drawn into (valid until then). Null for a row that inks nothing or moves whole.
    struct Still
    {
        QImage image;
        QPoint offset;
    };
    Still still(const QRect &rect, const ChatRow &row, bool rtl, qint64 elapsedMs, qreal dpr,
                bool keep) const;
    // Lets the buffer rows are drawn into go when it is larger than rows usually are.
    void releaseBuffer() const;
    // What moves over the still part: the animated emoji, or the whole row while its picture
    // loads (its spinner turns).
    void paintMoving(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl, double phase,
                     qint64 elapsedMs) const;
    // A row drawn whole on every frame: a picture still loading.
    bool movesWhole(const ChatRow &row) const;
    ChatHit hitTest(const ChatRow &row, const QRect &rect, bool rtl, QPoint pos) const;
    // Where the row's animated emoji are drawn (widget coordinates).
    QList<QRectF> emojiBoxes(const ChatRow &row, const QRect &rect, bool rtl) const;
    // All that the row's moving emoji can paint (their glow reaches past their boxes); empty
    // for a row without them.
    QRect emojiReach(const ChatRow &row, const QRect &rect, bool rtl) const;
    // How far past its row an emoji row's moving emoji can paint, at most.
    int emojiReachPad() const;
    // The picture address of an image row (resolved against the backend); empty when the
    // row has none or names a host it may not load from.
    static QString imageUrl(const ChatRow &row);
    // An image row whose address is on a host chat pictures may not load from.
    static bool imageRefused(const ChatRow &row);
    // Whether the quote of an answer row reads otherwise than when the row was last painted
    // (its message left the chat, say); rows never painted have nothing to repaint.
    bool answerChanged(const ChatRow &row) const;
    // Quoted messages are looked up again when next painted.
    void forgetAnswers() const { answers_.clear(); }
    // The answer rows whose quote now takes another number of lines than when they were
    // measured (the quoted message changed or left): their heights are out of date.
    QSet<QString> quotesReflowed() const;
    void dropLayouts() const;
    // Rows that left the list: their layouts and pictures go, so a chat that streams past
    // keeps no memory for what is gone.
    void forgetRows(const QSet<QString> &rowKeys) const;
    // Keeps the layouts and pictures of these rows only (the rows in and near the view).
    void keepRows(const QSet<QString> &rowKeys) const;
    int cachedTextCount() const { return int(texts_.count()); }

private:
    struct Text;
    struct Geometry;
    // `estimate`: the text's size is guessed instead of laid out.
    Geometry geometry(const ChatRow &row, const QRect &rect, bool rtl, bool estimate = false) const;
    int heightOf(const ChatRow &row, const Geometry &g) const;
    QSizeF estimatedTextSize(const ChatRow &row, qreal width) const;
    std::shared_ptr<Text> textFor(const ChatRow &row, qreal width) const;
    QFont textFont(const RoomChatMessage &message) const;
    void paintWelcome(QPainter &p, const QRectF &box, const ChatRow &row) const;
    void paintSystem(QPainter &p, const QRectF &box, const ChatRow &row) const;
    // `emoji`: draw the animated emoji too (they are left out of the cached row picture).
    void paintMessage(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl, double phase,
                      qint64 elapsedMs, bool emoji) const;
    void paintStatic(QPainter &p, const QRect &rect, const ChatRow &row, bool rtl, qint64 elapsedMs,
                     bool emoji) const;
    std::optional<RoomChatMessage> answered(const QJsonValue &replyId) const;
    // What the quote of an answer row shows, as part of its picture's key.
    QString answerState(const ChatRow &row) const;
    void paintReply(QPainter &p, const QRectF &box, const QJsonValue &replyId, bool rtl) const;
    // The quoted message's text on one line, or the stand-in for a quote without one.
    QString quotedBody(const QJsonValue &replyId) const;
    // The quote's box: the name and one line of the message, or two when it runs longer.
    qreal quoteHeight(const ChatRow &row, qreal width) const;
    // A sender's name cut to fit `room` (logical pixels) in `font`, and its width.
    std::pair<QString, qreal> fittedName(const QString &name, const QFont &font, qreal room) const;

    const ChatRowStyle &style_;
    ChatRowContext context_;
    // Laid-out texts keyed by row and width; only rows near the view stay.
    mutable QCache<QString, std::shared_ptr<Text>> texts_;
    // Each row drawn once into a picture per width and look, cut to what it paints (the
    // transparent rest of the row costs a blend each frame and memory for nothing); a frame
    // blits it at its place in the row.
    // The row drawn into the buffer, cut without a copy.
    Still drawStill(const QRect &rect, const ChatRow &row, bool rtl, qint64 elapsedMs,
                    qreal dpr) const;
    // What a row's picture is kept under: its place, the look, and what it shows.
    QString pictureKey(const QRect &rect, const ChatRow &row, bool rtl, qreal dpr) const;
    mutable QCache<QString, Still> pictures_;
    mutable QImage scratch_;   // where a row is drawn before it is cut
    mutable QRect scratchInk_; // the part of it that may hold ink; clear everywhere else
    // Answered messages looked up since the last context (the chat may have changed).
    mutable QHash<QString, std::optional<RoomChatMessage>> answers_;
    // The quote each answer row was last painted with, by row key.
    mutable QHash<QString, QString> paintedAnswers_;
    // How each answer row's quote was measured, by row key.
    struct Quote
    {
        QJsonValue replyId;
        QString body;
        qreal width = -1;
        int lines = 1;
        qreal lineHeight = 0;
    };
    mutable QHash<QString, Quote> quotes_;
    quint64 generation_ = 0;
    mutable QHash<QString, std::pair<QString, qreal>> fittedNames_;
    mutable std::optional<QFontMetricsF> plainMetrics_;
    mutable std::optional<QFontMetricsF> boldMetrics_;
};

} // namespace tilmo
