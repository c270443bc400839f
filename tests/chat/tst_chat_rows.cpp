// The chat's rows: the row model applying new lists by message id, the values a row derives
// from its message and the room, the menus offered by role and ownership, and the emoji
// sheet's most-used order.

#include "platform/ui/fonts.h"
#include "room/chat/chat_menus.h"
#include "room/chat/chat_row_delegate.h"
#include "room/chat/chat_row_model.h"
#include "room/chat/chat_style_dialog.h"
#include "room/chat/emoji_sheet.h"
#include "room/room_view_state.h"
#include "shell/emoji_helpers.h"
#include "tests/chat/chat_fixture.h"
#include "tests/support/test_env.h"
#include "vip/animated_emoji.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include <ctime>
#include <memory>

using namespace tilmo;
using namespace tilmo::test;

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so the message list is
// declared to it before a data table can hold one. The macro specialises a Qt template and has to
// stay at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(QList<RoomChatMessage>)

namespace {
// The range is half open: range(0, 100, {40}) gives the ids 0 to 99 without 40, which is 99
// messages. The id and the stamp come from i alone, so two calls that cover the same number give
// the same message, and a test can tell a kept message from a changed one by its id and content.
QList<RoomChatMessage> range(int from, int to, QList<int> skip = {})
{
    QList<RoomChatMessage> out;
    for (int i = from; i < to; ++i)
        if (!skip.contains(i))
            out << RoomChatMessage(
                chatMessage(QString::number(i), "s1",
                            QStringLiteral("2026-01-01T10:%1").arg(i, 4, 10, QChar('0'))));
    return out;
}

// Compared with idsOf() on the applied list, this checks both which rows stand and their order.
// The two agree only while no welcome card is up, since the card is a row of its own with no
// message behind it.
QStringList keysOf(const ChatRowModel &m)
{
    QStringList keys;
    for (int i = 0; i < m.size(); ++i)
        keys << m.row(i).key;
    return keys;
}

// Counts the rows the model inserted and removed while applying one list.
struct Changes
{
    int inserted = 0;
    int removed = 0;
    // Build it after the list that serves as the starting point is applied, or those rows are
    // counted too. The lambdas hold this object's address while the connections live as long as
    // the model, so the counter must still exist whenever the model is given another list, and it
    // must not be copied.
    explicit Changes(ChatRowModel &m)
    {
        // Qt reports the first and last row of a block, both included, hence the + 1: one signal
        // for rows 0 to 49 counts as 50. Summing over signals makes the totals independent of how
        // the model groups its changes.
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, &m,
                         [this](const QModelIndex &, int f, int l) { inserted += l - f + 1; });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, &m,
                         [this](const QModelIndex &, int f, int l) { removed += l - f + 1; });
    }
};

// A message text set up as the rows set it up, not yet laid out.
std::unique_ptr<QTextLayout> messageText(const QString &body, int weight)
{
    auto layout = std::make_unique<QTextLayout>(body, ui::cairo(19, weight));
    QTextOption option(Qt::AlignLeading);
    // Without the "anywhere" part a token with no space in it, such as a long address, would run
    // past the line width instead of breaking.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::RightToLeft);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    // Mentions are set heavier than the rest, which makes them wider. The formats therefore have
    // to be in place before any line is laid out, as they take part in where lines break and in
    // the natural widths that are measured.
    for (const auto &[start, length] : mentionSpans(body)) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = length;
        range.format.setFontWeight(900);
        formats.append(range);
    }
    layout->setFormats(formats);
    return layout;
}

// The text laid out twice: at `width`, then again at the width its longest line needs.
QSizeF layOutTwice(QTextLayout &layout, qreal width)
{
    // Lays the whole text out from the start and returns its longest line's natural width with the
    // total height. beginLayout() drops the lines of an earlier pass, and createLine() gives an
    // invalid line once the text is used up, which ends the loop. Each line has to be given its
    // width before its height and natural width are read.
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
    // The inner pass runs first, at the width offered; the outer one replaces its lines, so the
    // layout is left holding the second pass. Rounding up matters: a longest line of 120.3 is laid
    // out again at 121, while 120 would be too narrow for it and could push its last word to
    // another line.
    return lay(std::ceil(lay(width).width()));
}

QImage drawn(const QTextLayout &layout, QSizeF size)
{
    // The image is 8 larger each way and the text starts at 4,4, which leaves a margin of 4 on all
    // sides for glyphs that reach outside their line box. Without it such ink would be cut off and
    // a difference there could go unnoticed.
    QImage image((size + QSizeF(8, 8)).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::white);
    layout.draw(&p, QPointF(4, 4));
    return image;
}

// The nickname and the account id are derived from the id: user("king", ...) has the account
// "aking", which rowLook expects to find again. The tier key is left out altogether when no tier
// is given, so an absent tier is not the same as an empty one.
PresenceUser user(const QString &id, const QString &role, const QString &tier = {})
{
    QJsonObject u{{"id", id}, {"nickname", "N" + id}, {"role", role}, {"account_id", "a" + id}};
    if (!tier.isEmpty())
        u.insert("vip_tier", tier);
    return PresenceUser(u);
}
} // namespace

class TestChatRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    // Each case: the rows before, the list applied, and how many rows may come and go. A new
    // message in a long chat is one insertion; nothing else is rebuilt.
    void appliesChangesById_data()
    {
        QTest::addColumn<QList<RoomChatMessage>>("before");
        QTest::addColumn<QList<RoomChatMessage>>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        // The last two columns are exact counts, not limits. They follow from comparing the ids:
        // going from 0-499 to 3-501 loses 0, 1 and 2 and gains 500 and 501, so 2 come and 3 go.
        // With no id in common, as between two conversations, all 20 old rows go and 5 new ones
        // come.
        QTest::newRow("first load") << QList<RoomChatMessage>() << range(0, 50) << 50 << 0;
        QTest::newRow("one new at the end") << range(0, 500) << range(0, 501) << 1 << 0;
        QTest::newRow("oldest dropped, two new") << range(0, 500) << range(3, 502) << 2 << 3;
        QTest::newRow("deleted in the middle") << range(0, 100) << range(0, 100, {40}) << 0 << 1;
        QTest::newRow("deleted and a new one") << range(0, 100) << range(0, 101, {40}) << 1 << 1;
        QTest::newRow("same list") << range(0, 100) << range(0, 100) << 0 << 0;
        QTest::newRow("cleared") << range(0, 30) << QList<RoomChatMessage>() << 0 << 30;
        QTest::newRow("another conversation") << range(0, 20) << range(100, 105) << 5 << 20;
    }
    void appliesChangesById()
    {
        QFETCH(QList<RoomChatMessage>, before);
        QFETCH(QList<RoomChatMessage>, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        ChatRowModel model;
        model.apply(before);
        // The counter is attached between the two lists, so it sees only what the second one
        // causes. The keys are compared as well as the counts, because the right number of
        // insertions in the wrong place would pass on counts alone.
        Changes changes(model);
        model.apply(after);
        QCOMPARE(keysOf(model), idsOf(after));
        QCOMPARE(changes.inserted, inserted);
        QCOMPARE(changes.removed, removed);
    }

    // A message that reads otherwise under the id it had (edited, say) changes its own row
    // and no other, whether the list also grew or not, wherever it stands in a long chat
    // (the records are compared in runs: first and last of a run, and the very last).
    void anEditedMessageChangesItsRow_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("added");
        QTest::newRow("alone") << 100 << 60 << 0;
        QTest::newRow("with a new message") << 100 << 60 << 1;
        QTest::newRow("first of all") << 600 << 0 << 1;
        // These positions sit on the edges of blocks of 256: 255 ends the first, 256 opens the
        // second and 511 ends that one. If the length of a run changes in the model, move them
        // with it, or the cases will still pass without touching an edge.
        QTest::newRow("last of a run") << 600 << 255 << 0;
        QTest::newRow("first of the next") << 600 << 256 << 1;
        QTest::newRow("last of another") << 600 << 511 << 0;
        QTest::newRow("the last") << 600 << 599 << 1;
    }
    void anEditedMessageChangesItsRow()
    {
        QFETCH(int, count);
        QFETCH(int, at);
        QFETCH(int, added);
        QList<RoomChatMessage> list = range(0, count);
        ChatRowModel model;
        model.apply(list);
        // Only the body is replaced, so the id stays and the model has to notice the change by
        // content. The new body is a lone emoji on purpose: it turns a text row into an emoji row,
        // which shows that the values derived from the message are worked out again along with the
        // text.
        QJsonObject edited = list[at].json();
        edited.insert("body", QStringLiteral("😂"));
        list[at] = RoomChatMessage(edited);
        list << range(count, count + added);
        // The spy is created after the first list so that it starts empty. With added at 0 the
        // range appended above is empty too, and the edit is then the sole difference between the
        // two lists.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        Changes changes(model);
        model.apply(list);
        QCOMPARE(keysOf(model), idsOf(list));
        QCOMPARE(model.row(at).message.body(), QStringLiteral("😂"));
        QCOMPARE(model.row(at).kind, ChatRowKind::Emoji);
        // One signal is required, and its first and last index must both be the edited row. A
        // model that reported a wider span, or reset itself, would give the right rows in the end
        // and still fail here.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), at);
        QCOMPARE(changed[0][1].toModelIndex().row(), at);
        QCOMPARE(changes.inserted, added);
        QCOMPARE(changes.removed, 0);
    }

    void welcomeCardLeadsAndGoes()
    {
        ChatRowModel model;
        // The card takes row 0 and pushes the messages down by one, so 3 messages make 4 rows and
        // a message's index in the list is no longer its row. Applying a longer list with the same
        // text keeps the card in front, and applying one without a text removes it, leaving rows
        // and messages in step again.
        model.apply(range(0, 3), QStringLiteral("أهلاً"));
        QCOMPARE(model.size(), 4);
        QCOMPARE(model.row(0).kind, ChatRowKind::Welcome);
        model.apply(range(0, 4), QStringLiteral("أهلاً"));
        QCOMPARE(model.size(), 5);
        QCOMPARE(model.row(0).kind, ChatRowKind::Welcome);
        model.apply(range(0, 4));
        QCOMPARE(keysOf(model), idsOf(range(0, 4)));
    }

    void rowKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        // Kinds go through the table as int, so the enum needs no meta-type of its own. The emoji
        // column holds how many separate emoji the row keeps: up to four in a body of emoji alone
        // make an emoji row, while a fifth, or any text beside them, makes it plain text with that
        // list empty.
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("emojis");
        QTest::newRow("text") << "text"
                              << "مرحبا" << int(ChatRowKind::Text) << 0;
        QTest::newRow("one emoji") << "text"
                                   << "😂" << int(ChatRowKind::Emoji) << 1;
        QTest::newRow("four emoji") << "text"
                                    << "😂🔥👑✨" << int(ChatRowKind::Emoji) << 4;
        QTest::newRow("five emoji") << "text"
                                    << "😂🔥👑✨💯" << int(ChatRowKind::Text) << 0;
        QTest::newRow("emoji with text") << "text"
                                         << "😂 ok" << int(ChatRowKind::Text) << 0;
        QTest::newRow("picture") << "image"
                                 << "/u/1.png" << int(ChatRowKind::Image) << 0;
        QTest::newRow("join line") << "system"
                                   << "دخل" << int(ChatRowKind::System) << 0;
    }
    void rowKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, body);
        QFETCH(int, expected);
        QFETCH(int, emojis);
        const ChatRow row = ChatRowModel::rowFor(
            RoomChatMessage(QJsonObject{{"id", 1}, {"kind", kind}, {"body", body}}));
        QCOMPARE(int(row.kind), expected);
        QCOMPARE(int(row.emojis.size()), emojis);
    }

    // Name colour, tier and the presence entry winning over the message's own keys.
    void rowLook()
    {
        // The presence entries are keyed by sender id. A message from "gone" finds none of them,
        // so its look has to come from its own keys, and that is how the cases below separate the
        // two sources.
        ChatRowContext ctx;
        ctx.presence.insert("admin", user("admin", "admin"));
        ctx.presence.insert("king", user("king", "visitor", "king"));
        ctx.presence.insert("promoted", user("promoted", "admin"));
        auto look = [&](QJsonObject m) {
            return chatRowLook(RoomChatMessage(m), ctx);
        };

        // Role colours beat the message's own colour; a role without one takes the message's.
        QCOMPARE(look({{"sender_id", "admin"}, {"color", "#00FF00"}}).nameColor,
                 QColor::fromRgba(0xFF2196FF));
        QCOMPARE(look({{"sender_id", "gone"}, {"role", "member"}, {"color", "#00FF00"}}).nameColor,
                 QColor(0, 255, 0));
        // Anything but "#" and six hexadecimal digits is white, never a half-read colour.
        for (const char *bad : {"#FFF", "00FF00", "#GG0000", "#00FF0000", ""})
            QCOMPARE(look({{"sender_id", "gone"}, {"role", "member"}, {"color", bad}}).nameColor,
                     QColor(Qt::white));
        // The message says queen and the presence entry says king, so the result shows which one
        // wins. The account id "aking" can only have come from the entry, as the message has none.
        const ChatRowLook king =
            look({{"sender_id", "king"}, {"vip_tier", "queen"}, {"role", "visitor"}});
        QCOMPARE(king.tier, QStringLiteral("king"));
        QCOMPARE(king.accountId, std::optional<QString>("aking"));
        QCOMPARE(look({{"sender_id", "promoted"}, {"role", "visitor"}}).role,
                 QStringLiteral("admin"));
        // An account id sent as a number is turned into text. Where neither the room nor the
        // message has one, the result is an empty optional rather than an empty string, so callers
        // have to test for it before using it.
        QCOMPARE(look({{"sender_id", "gone"}, {"sender_account_id", 7}}).accountId,
                 std::optional<QString>("7"));
        QVERIFY(!look({{"sender_id", "gone"}}).accountId);
    }

    void textColour_data()
    {
        // The column holds a raw JSON value because the function must cope with whatever the
        // message carries, including a number or nothing at all.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("light");
        QTest::addColumn<quint32>("expected");
        // Six hexadecimal digits are read with or without the "#", unlike a sender's name colour,
        // which needs it. Anything else falls back to EEF0FF; the number 16777215 is not read as
        // white although it equals FFFFFF. On light bubbles both white and that default become the
        // dark 111827, since they would hardly show there, while other colours are kept.
        QTest::newRow("own colour") << QJsonValue("#ffd56b") << false << 0xFFFFD56Bu;
        QTest::newRow("without #") << QJsonValue("35D9FF") << true << 0xFF35D9FFu;
        QTest::newRow("white on light") << QJsonValue("FFFFFF") << true << 0xFF111827u;
        QTest::newRow("default on light") << QJsonValue("#EEF0FF") << true << 0xFF111827u;
        QTest::newRow("white on dark") << QJsonValue("#FFFFFF") << false << 0xFFFFFFFFu;
        QTest::newRow("short text") << QJsonValue("#FFF") << false << 0xFFEEF0FFu;
        QTest::newRow("not hex") << QJsonValue("#ZZZZZZ") << false << 0xFFEEF0FFu;
        QTest::newRow("not a text") << QJsonValue(16777215) << false << 0xFFEEF0FFu;
        QTest::newRow("missing, light") << QJsonValue() << true << 0xFF111827u;
    }
    void textColour()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, light);
        QFETCH(quint32, expected);
        QCOMPARE(chatTextColor(value, light).rgba(), expected);
    }

    void times()
    {
        const QString stamp = QStringLiteral("2026-03-04T17:05:09.123Z");
        const QString local = QDateTime::fromString(stamp, Qt::ISODateWithMs)
                                  .toLocalTime()
                                  .toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(chatRowTime(stamp), local);
        // In a zone whose clock changes: the local time of stamps just before and after each
        // change, and before 1970, as the toolkit gives it.
        const QByteArray zone = qgetenv("TZ");
        // tzset() makes the C library read TZ again; setting the variable alone is not enough for
        // code that has already looked the zone up. In this zone the clock jumps from 01:59:59 to
        // 03:00:00 at 01:00 UTC on 29 March, and on 25 October it goes back, so 00:59:30 UTC reads
        // 02:59:30 and 01:00:01 UTC reads 02:00:01.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        for (const char *at : {"2026-03-29T00:59:59.900Z", "2026-03-29T01:00:00.000Z",
                               "2026-10-25T00:59:30.000Z", "2026-10-25T01:00:01.000Z",
                               "1969-12-31T23:59:59.000Z", "2026-06-01T23:30:00.250+02:00"}) {
            const QString when = QString::fromLatin1(at);
            QCOMPARE(chatRowTime(when), QDateTime::fromString(when, Qt::ISODateWithMs)
                                            .toLocalTime()
                                            .toString(QStringLiteral("HH:mm:ss")));
        }
        // A null value means TZ was not set at all, which differs from being set to an empty text,
        // so it is removed again instead of being written back. The second tzset() brings the old
        // zone into force for the tests that follow in this process.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
        // A stamp with no date has no zone to convert from: its clock time is kept as written and
        // only the fraction is cut off.
        QCOMPARE(chatRowTime(QStringLiteral("10:20:30.5")), QStringLiteral("10:20:30"));
        QCOMPARE(chatRowTime(QString()), QString());
    }

    // A message's text hugs its longest line: its lines break, stand and draw exactly as in two
    // fresh layouts, the second at the width the first one's longest line needs.
    void aTextHugsItsLongestLine_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("weight");
        const QList<std::pair<const char *, const char *>> texts{
            {"one word", "مرحبا"},
            {"one line", "مساء الخير على الجميع"},
            {"emoji inside", "أهلاً وسهلاً بكم في الغرفة، نورتوا المكان والله ✨"},
            {"latin", "Good evening everyone, how is the music tonight?"},
            {"mention", "@ضيف_3 تعال المايك نسمع صوتك"},
            {"mixed directions", "الأغنية Blinding Lights رائعة جداً 100%"},
            {"wraps", "هذه رسالة أطول قليلاً حتى تلتف على سطرين أو ثلاثة في عرض الشات العادي، "
                      "ومعها كلام إضافي عن الأغنية التي تعمل الآن وعن المسابقة القادمة"},
            {"line breaks", "سطر أول\nسطر ثانٍ أطول من الأول\nثالث"},
            {"trailing spaces", "نص بمسافات في آخره    "},
            {"one long token", "https://example.com/a/very/long/address/that/cannot/break/at/"
                               "a/space/anywhere/in/it"},
        };
        // Ten texts at two weights give twenty cases. The weight is part of the case because it
        // alters glyph widths, and with them the places where lines break.
        for (const auto &[name, body] : texts)
            for (int weight : {500, 800})
                QTest::addRow("%s, weight %d", name, weight) << QString::fromUtf8(body) << weight;
    }
    void aTextHugsItsLongestLine()
    {
        QFETCH(QString, body);
        QFETCH(int, weight);
        // Each case tries 37 widths, from 41 up to just under 880. The step is not a whole number,
        // so most widths have a fraction and the rounding between the two passes is put to the
        // test as well.
        for (qreal width = 41; width < 900; width += 23.3) {
            // Laying out changes a QTextLayout in place, so each side needs an object of its own
            // built from the same text. The first goes through the function under test, the second
            // through the plain two passes that serve as the reference.
            const auto once = messageText(body, weight);
            const auto twice = messageText(body, weight);
            const QSizeF size = layOutHugging(*once, width);
            QCOMPARE(size, layOutTwice(*twice, width));
            QCOMPARE(once->lineCount(), twice->lineCount());
            for (int i = 0; i < once->lineCount(); ++i) {
                const QTextLine a = once->lineAt(i);
                const QTextLine b = twice->lineAt(i);
                QCOMPARE(a.textStart(), b.textStart());
                QCOMPARE(a.textLength(), b.textLength());
                QCOMPARE(a.position(), b.position());
                QCOMPARE(a.naturalTextWidth(), b.naturalTextWidth());
                // A line that holds the whole text keeps the first width: nothing draws by it.
                if (once->lineCount() > 1)
                    QCOMPARE(a.width(), b.width());
            }
            // Equal line figures do not prove equal ink, so the pixels are compared too. Both are
            // drawn into images of the same size, and the width is put in the message because one
            // case covers many of them.
            QVERIFY2(drawn(*once, size) == drawn(*twice, size), qPrintable(QString::number(width)));
        }
    }

    // Rows are drawn in one shared buffer before they are cut to their ink: each one, drawn
    // after rows taller or wider than itself, shows as it does drawn by a delegate of its own.
    void aRowDrawnAfterOthersShowsAsDrawnAlone()
    {
        const QString wraps = QStringLiteral("هذه رسالة أطول قليلاً حتى تلتف على سطرين أو ثلاثة "
                                             "في عرض الشات العادي، ومعها كلام إضافي عن الأغنية");
        QList<ChatRow> rows;
        int n = 0;
        auto add = [&](QJsonObject extra) {
            const QString id = QStringLiteral("r%1").arg(n++);
            rows << ChatRowModel::rowFor(
                RoomChatMessage(chatMessage(id, "s1", "2026-01-01T10:00:00", std::move(extra))));
        };
        // The long bold text comes first so that the shorter rows after it are drawn where more
        // ink has already been. If something of an earlier row were left in the buffer, it would
        // show around the small ones.
        add({{"body", wraps}, {"text_bold", true}});
        add({{"body", QStringLiteral("😂🔥")}});
        add({{"body", QStringLiteral("مرحبا")}});
        add({{"kind", "system"}, {"sys_type", "join"}, {"body", QStringLiteral("دخل ضيف")}});
        add({{"body", QStringLiteral("@ضيف_3 تعال المايك")}, {"nickname", QStringLiteral("ن")}});
        auto drawn = [](const ChatRowDelegate &delegate, const ChatRow &row, int width) {
            const int height = delegate.heightFor(row, width);
            QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            delegate.paint(p, QRect(0, 0, width, height), row, true, 0, 0);
            return image;
        };
        // This delegate lives through all widths and rows, while the one it is compared with is
        // made anew for each drawing and has nothing from before. Both get the same empty context,
        // so the history of the delegate is the one thing that differs.
        ChatRowDelegate shared(kStandardChatRows);
        shared.setContext({});
        // The order matters: 330 after 560 draws narrow rows once wide ones have been through, and
        // 600 then asks for more width than any row so far.
        for (int width : {560, 330, 600}) {
            for (const ChatRow &row : rows) {
                ChatRowDelegate alone(kStandardChatRows);
                alone.setContext({});
                QVERIFY2(drawn(shared, row, width) == drawn(alone, row, width),
                         qPrintable(row.key + QLatin1Char(' ') + QString::number(width)));
            }
        }
    }

    // A quote shows the answered message on one line, or on two when it runs longer, never
    // more; a quote that finds nothing takes one line.
    void aQuoteShowsAtMostTwoLines_data()
    {
        QTest::addColumn<QString>("quoted");
        QTest::addColumn<int>("lines");
        const QString sentence = QStringLiteral("هذه رسالة طويلة عن الأغنية التي تعمل الآن ");
        QTest::newRow("short") << QStringLiteral("نعم") << 1;
        // The line break inside the quoted message is expected to be joined into the line and not
        // to start a second one. The last case passes an empty text, which heightWith() turns into
        // a lookup that finds nothing.
        QTest::newRow("lines joined") << QStringLiteral("سطر\nوسطر") << 1;
        QTest::newRow("two lines") << sentence.repeated(2) << 2;
        QTest::newRow("many lines") << sentence.repeated(8) << 2;
        QTest::newRow("latin, many lines")
            << QStringLiteral("a quoted latin line ").repeated(12) << 2;
        QTest::newRow("not found") << QString() << 1;
    }
    void aQuoteShowsAtMostTwoLines()
    {
        QFETCH(QString, quoted);
        QFETCH(int, lines);
        // Returns the height of one fixed answer, 420 wide, in which only the quoted text varies.
        // The lookup is handed in through the context and knows the single id "q"; the body is
        // captured by value, so the function stays valid after the argument is gone.
        auto heightWith = [](const QString &body) {
            ChatRowDelegate delegate(kStandardChatRows);
            ChatRowContext context;
            context.findMessage = [body](const QString &id) -> std::optional<RoomChatMessage> {
                if (id != QLatin1String("q") || body.isEmpty())
                    return std::nullopt;
                return RoomChatMessage(
                    chatMessage("q", "s2", "2026-01-01T09:00:00", {{"body", body}}));
            };
            delegate.setContext(context);
            const ChatRow row = ChatRowModel::rowFor(
                RoomChatMessage(chatMessage("a", "s1", "2026-01-01T10:00:00",
                                            {{"body", QStringLiteral("رد")}, {"reply_id", "q"}})));
            return delegate.heightFor(row, 420);
        };
        const qreal line = QFontMetricsF(ui::cairo(12, 500)).height();
        // Subtracting the height with a one-line quote cancels the rest of the row, so what
        // remains is the quote's extra lines. One line should leave 0 and two should leave one
        // line height. Row heights are whole numbers and a line height need not be, so 22.5 may
        // come out as 22 or 23, which is why a difference of up to 1 is allowed.
        const int extra = heightWith(quoted) - heightWith(QStringLiteral("نعم"));
        QVERIFY2(std::abs(extra - (lines - 1) * line) <= 1,
                 qPrintable(QStringLiteral("%1 more than one line").arg(extra)));
    }

    // The desktop rows' plain avatar and emoji box glow in the sender's colour; the standard
    // rows' do not.
    void desktopAvatarAndEmojiGlow_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("standard") << false;
        QTest::newRow("desktop") << true;
    }
    void desktopAvatarAndEmojiGlow()
    {
        QFETCH(bool, desktop);
        const ChatRowStyle &style = desktop ? kDesktopChatRows : kStandardChatRows;
        ChatRowDelegate delegate(style);
        delegate.setContext({});
        const int width = 520;
        auto drawn = [&](const ChatRow &row) {
            const int height = delegate.heightFor(row, width);
            QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            // Without the moving emoji: their own glow would cover the box's.
            delegate.paintStill(p, QRect(0, 0, width, height), row, true, 0);
            return image;
        };
        const QJsonObject red{{"color", "#FF3030"}, {"role", "visitor"}};
        QJsonObject fields = red;
        fields.insert("body", QStringLiteral("😂"));
        const ChatRow emoji = ChatRowModel::rowFor(
            RoomChatMessage(chatMessage("e", "s1", "2026-01-01T10:00:00", fields)));
        QCOMPARE(int(emoji.kind), int(ChatRowKind::Emoji));
        const QImage e = drawn(emoji);
        e.save(QStringLiteral("/tmp/i35-emoji-%1.png").arg(desktop));
        qDebug() << e.pixelColor(QPoint(
            int(delegate.emojiBoxes(emoji, QRect(0, 0, width, e.height()), true)
                    .first()
                    .center()
                    .x()),
            int(delegate.emojiBoxes(emoji, QRect(0, 0, width, e.height()), true).first().bottom()) +
                9));
        // Just below the emoji box, in the gap to the next row.
        const QList<QRectF> boxes =
            delegate.emojiBoxes(emoji, QRect(0, 0, width, e.height()), true);
        QVERIFY(!boxes.isEmpty());
        // The sample is taken at the middle of the box's width, 9 pixels under its lower edge. It
        // must still lie inside the row's image, which the next check makes sure of, as a pixel
        // outside it has no colour to judge.
        const QPoint belowBox(int(boxes.first().center().x()), int(boxes.first().bottom()) + 6 + 3);
        QVERIFY(belowBox.y() < e.height());
        // The image starts out transparent, so any alpha at this point is glow. Comparing with the
        // flag tests both looks in one go: some cover for the desktop rows and exactly none for
        // the standard ones.
        QCOMPARE(e.pixelColor(belowBox).alpha() > 0, desktop);

        // Just outside the avatar's ring, between it and the avatar column's edge.
        const qreal centreX = width - style.sidePad - style.avatarBox / 2;
        const qreal centreY = style.avatarBox / 2;
        // The avatar is at the right end and the top of the row. The point lies straight below its
        // centre, 2 pixels past the radius and the ring, so the ring's own ink is not taken for a
        // glow.
        const QPoint outside(int(centreX), int(centreY + style.plainRadius + style.plainRing + 2));
        QCOMPARE(e.pixelColor(outside).alpha() > 0, desktop);
    }

    // An emoji drawn without its animation: a violet glow all round its circle and a soft
    // shadow falling below it, so it stands lifted off the row.
    void anEmojiWithoutItsAnimationGlowsAndCastsAShadow()
    {
        // Centred in the 240 square, the glyph spans 91 to 149, which leaves 91 pixels on each
        // side for glow and shadow. The samples are taken 5 pixels outside it: at 86 above, at 154
        // below and at 154 to the side.
        const qreal size = 58;
        QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            paintTilmo3DEmojiGlyph(p, QRectF(120 - size / 2, 120 - size / 2, size, size),
                                   QStringLiteral("😂"), 0.5);
        }
        auto at = [&](qreal dy) {
            return image.pixelColor(120, int(120 + dy));
        };
        const QColor above = at(-(size / 2 + 5));
        const QColor below = at(size / 2 + 5);
        const QColor beside = image.pixelColor(int(120 + size / 2 + 5), 120);
        // The glow is violet around the circle.
        QVERIFY2(beside.alpha() > 20 && beside.blue() > beside.green(),
                 qPrintable(beside.name(QColor::HexArgb)));
        // Below, the shadow darkens it: more cover and less light than above.
        QVERIFY2(below.alpha() > above.alpha(),
                 qPrintable(below.name(QColor::HexArgb) + " " + above.name(QColor::HexArgb)));
        // Over the glow a shadow can show as a darker colour or as more cover, so either is
        // accepted. Where the colour is no darker, the alpha has to exceed the one above by more
        // than 10, a clearer margin than the check before asks for.
        QVERIFY(qGray(below.rgb()) < qGray(above.rgb()) || below.alpha() > above.alpha() + 10);
    }

    void mentionTokens()
    {
        using Spans = QList<std::pair<int, int>>;
        QCOMPARE(mentionSpans("بدون منشن"), Spans());
        QCOMPARE(mentionSpans("@Ali hi @Sara"), (Spans{{0, 4}, {8, 5}}));
        QCOMPARE(mentionSpans("mail me at a@b.c"), (Spans{{12, 4}}));
        QCOMPARE(mentionSpans("@@ @"), Spans());
    }

    void messageMenus_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("items");
        // The expected lists are compared in order, so they fix where an item stands in the menu
        // and not just whether it is there.
        const QStringList common{"copy",  "copy_both", "copy_name", "paste",
                                 "pause", "hide_self", "clear_self"};
        const QJsonObject other{{"id", 1}, {"sender_id", "s2"}, {"nickname", "Ali"}, {"body", "x"}};
        QJsonObject mine = other;
        mine.insert("sender_id", "me");
        QJsonObject privateOther = other;
        privateOther.insert("recipient_id", "me");
        QJsonObject nameless = other;
        nameless.remove("nickname");
        const QStringList staffRights{"text.delete", "text.clear"};
        // The visitor holds both rights here and still gets neither deletion: a right counts only
        // together with a staff role, and the case of staff without rights shows the other half. A
        // sender may delete their own message with no right at all, but cannot mention themselves.
        QTest::newRow("visitor, someone else's") << other << int(RoomRole::Visitor) << staffRights
                                                 << QStringList{"reply", "mention"} + common;
        QTest::newRow("visitor, own") << mine << int(RoomRole::Visitor) << QStringList()
                                      << QStringList{"reply"} + common + QStringList{"delete_all"};
        QTest::newRow("staff with rights")
            << other << int(RoomRole::Admin) << staffRights
            << QStringList{"reply", "mention"} + common + QStringList{"delete_all", "clear_all"};
        QTest::newRow("staff without rights") << other << int(RoomRole::Admin) << QStringList()
                                              << QStringList{"reply", "mention"} + common;
        // A message sent to the viewer alone offers no mention and no deletion, even to the owner
        // with every right listed. Without a nickname, the items that need a name go: mention,
        // copy_both and copy_name.
        QTest::newRow("private, someone else's")
            << privateOther << int(RoomRole::Owner) << staffRights << QStringList{"reply"} + common;
        QTest::newRow("no nickname")
            << nameless << int(RoomRole::Visitor) << QStringList()
            << QStringList{"reply", "copy", "paste", "pause", "hide_self", "clear_self"};
    }
    void messageMenus()
    {
        QFETCH(QJsonObject, message);
        QFETCH(int, role);
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, items);
        const ChatMenuViewer viewer{"me", RoomRole(role), permissions, false};
        QStringList values;
        for (const ChatMenuItem &i : messageMenuItems(RoomChatMessage(message), viewer))
            values << i.value;
        QCOMPARE(values, items);
    }

    void menuLabels()
    {
        const ChatMenuViewer paused{"me", RoomRole::Visitor, {}, true};
        QJsonObject image{{"id", 1}, {"sender_id", "me"}, {"kind", "image"}, {"nickname", "أنا"}};
        const QList<ChatMenuItem> items = messageMenuItems(RoomChatMessage(image), paused);
        // The index relies on the order for one's own message: reply, three copy items and paste
        // come first, so pause is at 5. Its label changes while the chat is paused. The last item
        // is the deletion, worded here for one's own picture. An item added before them would
        // shift the index.
        QCOMPARE(items[5].label, QStringLiteral("استئناف النص"));
        QCOMPARE(items.last().label, QStringLiteral("حذف صورتي للجميع"));
        QStringList area;
        for (const ChatMenuItem &i :
             chatAreaMenuItems({"me", RoomRole::Admin, {"text.clear"}, false}))
            area << i.value;
        QCOMPARE(area, (QStringList{"paste", "pause", "clear_self", "clear_all"}));
        area.clear();
        for (const ChatMenuItem &i :
             chatAreaMenuItems({"me", RoomRole::Visitor, {"text.clear"}, false}))
            area << i.value;
        QCOMPARE(area, (QStringList{"paste", "pause", "clear_self"}));
    }

    // The counts live for the run, so this one test walks them in order.
    void mostUsedEmoji()
    {
        // Read before anything is picked in this process, the list holds the seeds alone. A test
        // added to this class that picks an emoji earlier would break these expectations, since
        // the counts are shared and not reset.
        const QStringList seeds = recentEmojis();
        QCOMPARE(seeds.size(), 12);
        QCOMPARE(seeds.first(), QStringLiteral("\u2764\uFE0F"));
        RoomViewState view;
        view.setComposerText(QStringLiteral("هلا "));
        // A pick does two things: it appends the emoji to the composer's text and it adds to its
        // count. Two picks against one decide the order of the first two places, and the heart
        // that led the seeds comes right after them.
        pickEmoji(view, QStringLiteral("😂"));
        pickEmoji(view, QStringLiteral("😂"));
        pickEmoji(view, QStringLiteral("🔥"));
        QCOMPARE(view.composerText(), QStringLiteral("هلا 😂😂🔥"));
        QStringList recent = recentEmojis();
        QCOMPARE(recent.mid(0, 2), (QStringList{"😂", "🔥"}));
        QCOMPARE(recent.mid(2, 3), (QStringList{"\u2764\uFE0F", "👑", "😍"}));
        // A newcomer goes after the seeds of its count.
        pickEmoji(view, QStringLiteral("🦋"));
        QCOMPARE(recentEmojis().last(), QStringLiteral("🦋"));
        // The flame heart is one cluster of four code points.
        const QString flame = emojisOf("hearts").at(10);
        // A heart, a variation selector, a joiner and a flame make up one visible sign. Code that
        // cut the text at code points would insert or count only a part of it, so the composer is
        // emptied first and must then hold exactly this sequence.
        QCOMPARE(flame.toUcs4(), (QList<uint>{0x2764, 0xFE0F, 0x200D, 0x1F525}));
        view.setComposerText(QString());
        pickEmoji(view, flame);
        QCOMPARE(view.composerText(), flame);
        // Forty faces on top of what has been counted go well past the limit, so the list has to
        // stop at 32.
        for (const QString &e : emojisOf("faces").mid(0, 40))
            tilmoEmojiCounts().add(e);
        QCOMPARE(recentEmojis().size(), 32);
        QVERIFY(emojisOf("unknown").isEmpty());
        // The sizes are indexed by category, so a category added later needs an entry here. The
        // zero only fills the place of the first one, which the loop skips.
        const QList<int> sizes{0, 64, 28, 28, 28, 24, 24, 32};
        for (int i = 1; i < emojiCategories().size(); ++i)
            QCOMPARE(int(emojiCategories()[i].emojis.size()), sizes[i]);
    }

    void styleColours()
    {
        QCOMPARE(chatPalette().size(), 18);
        // The label leaves the alpha out, uses capital letters and keeps leading zeros, so black
        // has all six digits.
        QCOMPARE(chatColorLabel(QColor::fromRgba(0xFFEEF0FF)), QStringLiteral("#EEF0FF"));
        QCOMPARE(chatColorLabel(QColor::fromRgba(0xFF000000)), QStringLiteral("#000000"));
        // Out of white or a dark grey the hue gives a vivid colour.
        const QColor fromWhite = chatColorWithHue(Qt::white, 120);
        QCOMPARE(fromWhite.hsvHue(), 120);
        // White has no saturation, so changing its hue alone would leave it white; it is raised to
        // 85 percent. The grey has a value of about 24 percent and is lifted to 100, while a
        // colour already at 50 and 70 percent keeps both and only turns its hue. The percentages
        // are rounded because QColor stores its parts as integers and does not return the exact
        // fraction.
        QCOMPARE(qRound(fromWhite.hsvSaturationF() * 100), 85);
        QCOMPARE(qRound(fromWhite.valueF() * 100), 100);
        const QColor fromGrey = chatColorWithHue(QColor(60, 60, 60), 240);
        QCOMPARE(qRound(fromGrey.valueF() * 100), 100);
        const QColor keeps = chatColorWithHue(QColor::fromHsvF(0.1f, 0.5f, 0.7f), 200);
        QCOMPARE(qRound(keeps.hsvSaturationF() * 100), 50);
        QCOMPARE(qRound(keeps.valueF() * 100), 70);
    }
};

QTEST_MAIN(TestChatRows)
#include "tst_chat_rows.moc"
