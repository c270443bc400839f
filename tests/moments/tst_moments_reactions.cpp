// Live reactions: the list the room keeps (limit, lifetime, echoes, bad records), what a
// received emoji may be, the seed and the path of a flight, and the layer that draws them.

#include "room/standard/reaction_tray.h"
#include "tests/moments/moments_room.h"
#include "tests/support/virtual_clock.h"
#include "vip/floating_reactions.h"
#include "vip/reaction_rules.h"
#include "vip/vip_model.h"

#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {

// Builds a room:reaction payload. An Undefined id or emoji leaves its key out, which is how the
// tests tell a missing key from an empty one: reaction("") still carries an empty "id". An empty
// clientId leaves that key out as well, so such a record looks like someone else's reaction and
// not like an echo.
QJsonObject reaction(const QJsonValue &id, const QString &clientId = {},
                     const QJsonValue &emoji = QStringLiteral("🔥"))
{
    QJsonObject o{{"nickname", "بسمة"}, {"vipTier", "none"}};
    if (!emoji.isUndefined())
        o.insert("emoji", emoji);
    if (!id.isUndefined())
        o.insert("id", id);
    if (!clientId.isEmpty())
        o.insert("clientId", clientId);
    return o;
}

// Where a picture paints, and the centre of its coverage, in device pixels.
struct Coverage
{
    QRect bounds;
    QPointF centre;
};

// Adds up the pixels with alpha 128 or more, each weighted by its alpha, and divides by the total
// weight. Taking x + 0.5 uses the middle of a pixel: a single opaque pixel at (3, 2) gives bounds
// of 1x1 at (3, 2) and centre (3.5, 2.5). With nothing that opaque, bounds stay empty and the
// centre stays (0, 0).
Coverage coverageOf(const QImage &picture)
{
    // One known 32-bit format is needed before the rows below can be read as QRgb values.
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Coverage c;
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(row[x]);
            if (a < 128)
                continue;
            // Uniting with an empty QRect yields the other rectangle, so the first covered pixel
            // starts the bounds without a special case.
            c.bounds |= QRect(x, y, 1, 1);
            sum += a;
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
        }
    }
    // A picture with no covered pixel has a zero sum and must not be divided by it.
    if (sum > 0)
        c.centre = QPointF(sx / sum, sy / sum);
    return c;
}

// What the layer repaints, paint event by paint event.
class PaintRegions : public QObject
{
public:
    QRegion painted;
    int paints = 0;

protected:
    // Returns false so that the paint event still reaches the watched widget; true would swallow
    // it and the widget would not draw.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

// Keeps the order of the room's list, so a test can check which reaction is oldest, which is
// newest, and that nothing else is there.
QStringList shownIds(const VoiceRoomState &s)
{
    QStringList ids;
    for (const FloatingReactionRecord &r : s.effects().floatingReactions())
        ids << r.id();
    return ids;
}

// Sets the reaction lifetime on top of the fast test settings. The tests below count their clock
// steps against these 2700 ms, so a change here means recomputing those steps.
VoiceRoomConfig realLifetime()
{
    VoiceRoomConfig c = fastConfig();
    c.reactionLifetime = 2700ms;
    return c;
}

} // namespace

// Each test builds its own room or layer and moves time forward with a VirtualAnimationClock, so
// flights and lifetimes can be checked at exact milliseconds. The backend is the one thing the
// tests share. Room tests push records through the channel double and read the room's list; the
// others call the rule, path, sprite and layer functions directly.
class TstMomentsReactions : public QObject
{
    Q_OBJECT
    BackendDouble backend;

private Q_SLOTS:
    void initTestCase()
    {
        // The flights run, on the virtual clock.
        initAppEnvironment(false);
        QVERIFY(backend.start());
    }
    // Qt Test calls this before each test function and each data row, so what one row left in the
    // shared backend does not reach the next.
    void init() { backend.reset(); }

    void thirtySpawnsLeaveTheLast22AndEachGoesAt2700ms()
    {
        auto r = momentsRoom(backend, realLifetime());
        VirtualAnimationClock clock;
        // Reaction i arrives at i * 10 ms, the last one at 290 ms, and the clock stands at 300 ms
        // when the loop ends. With room for 22, the oldest 30 - 22 = 8 are pushed out, r0 to r7,
        // which leaves r8 at the front.
        for (int i = 0; i < 30; ++i) {
            r->channel().push("room:reaction", reaction(QStringLiteral("r%1").arg(i)));
            clock.advance(10ms, 10ms);
        }
        QCOMPARE((*r)->effects().floatingReactions().size(), 22);
        QCOMPARE(shownIds(*r->state()).first(), QStringLiteral("r8"));
        QCOMPARE(shownIds(*r->state()).last(), QStringLiteral("r29"));
        // r8 came at 80 ms: still there shortly before its 2700 ms, gone shortly after.
        clock.advance(80ms + 2700ms - 300ms - 20ms, 10ms);
        QVERIFY(shownIds(*r->state()).contains("r8"));
        // The previous step ended at 2760 ms, 20 ms before r8 is due at 80 + 2700 = 2780 ms. This
        // one ends at 2800 ms, 20 ms after it, while r29 still has until 2990 ms.
        clock.advance(40ms, 10ms);
        QVERIFY(!shownIds(*r->state()).contains("r8"));
        QVERIFY(shownIds(*r->state()).contains("r29"));
        // Ends at 3200 ms, past the end of the last reaction at 2990 ms, so the list must be
        // empty.
        clock.advance(400ms, 10ms);
        QVERIFY((*r)->effects().floatingReactions().isEmpty());
    }

    // The server sends my own reaction back with a new id and my clientId. While the local record
    // is on screen the echo has to be matched by that clientId, or the same tap would float twice.
    void myEchoIsSkippedWhileMineIsShownAndShownAfter()
    {
        auto r = momentsRoom(backend, realLifetime());
        VirtualAnimationClock clock;
        detach((*r)->sendLiveReaction(QStringLiteral("🔥")));
        QTRY_COMPARE(r->channel().count("room:reaction"), 1);
        const QJsonObject sent = r->channel().payloads.last();
        const QString localId = sent.value("clientId").toString();
        QVERIFY(localId.startsWith("loc_"));
        QCOMPARE(sent.value("emoji").toString(), QStringLiteral("🔥"));
        // QJsonObject returns its keys sorted, so this comparison does not depend on insertion
        // order. It also proves that nothing beyond the two keys is sent.
        QCOMPARE(sent.keys(), (QStringList{"clientId", "emoji"}));
        QCOMPARE(shownIds(*r->state()), QStringList{localId});

        // 2600 ms is still inside the 2700 ms lifetime, so the echo finds the local record and
        // adds nothing. The next step goes to 2750 ms, when that record is gone.
        clock.advance(2600ms);
        r->channel().push("room:reaction", reaction("srv_1", localId));
        QCOMPARE(shownIds(*r->state()), QStringList{localId});
        clock.advance(150ms);
        QVERIFY((*r)->effects().floatingReactions().isEmpty());
        // Later than its life on screen: a new reaction.
        r->channel().push("room:reaction", reaction("srv_1", localId));
        // The same payload is now taken as a new record and is listed under the server's id, not
        // under the clientId.
        QCOMPARE(shownIds(*r->state()), QStringList{"srv_1"});
    }

    void recordsThatAreNotShown_data()
    {
        QTest::addColumn<QJsonValue>("payload");
        QTest::newRow("no id") << QJsonValue(reaction(QJsonValue::Undefined));
        QTest::newRow("empty id") << QJsonValue(reaction(""));
        QTest::newRow("not a map") << QJsonValue("🔥");
        QTest::newRow("text, not an emoji") << QJsonValue(reaction("a", {}, "hello"));
        QTest::newRow("two emojis") << QJsonValue(reaction("b", {}, "🔥🔥"));
        QTest::newRow("markup") << QJsonValue(reaction("c", {}, "<b>x</b>"));
        QTest::newRow("emoji and text") << QJsonValue(reaction("d", {}, "🔥 free coins"));
        QTest::newRow("a number") << QJsonValue(reaction("e", {}, 7));
        // A well-formed record whose id is already in the list: a repeated delivery must not float
        // a second time.
        QTest::newRow("same id as shown") << QJsonValue(reaction("shown"));
    }
    // A good record goes in first. Comparing the whole list afterwards shows both that the payload
    // added nothing and that it did not disturb what was already shown.
    void recordsThatAreNotShown()
    {
        QFETCH(QJsonValue, payload);
        auto r = momentsRoom(backend, realLifetime());
        VirtualAnimationClock clock;
        r->channel().push("room:reaction", reaction("shown"));
        r->channel().push("room:reaction", payload);
        QCOMPARE(shownIds(*r->state()), QStringList{"shown"});
    }

    void receivedEmojiRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("heart with selector") << QStringLiteral("\u2764\uFE0F") << true;
        QTest::newRow("fire") << QStringLiteral("🔥") << true;
        QTest::newRow("skin tone") << QStringLiteral("👏🏽") << true;
        // Several pictures held together by joiners count as one emoji, whereas two pictures side
        // by side, as in the "two pictures" row, do not.
        QTest::newRow("family joined") << QStringLiteral("👨‍👩‍👧") << true;
        QTest::newRow("flag") << QStringLiteral("🇪🇬") << true;
        // A digit is accepted only as part of a keycap sequence, with the selector and the
        // enclosing mark; the "digit alone" row is its counterpart.
        QTest::newRow("keycap") << QStringLiteral("1\uFE0F\u20E3") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("letter") << QStringLiteral("a") << false;
        QTest::newRow("arabic") << QStringLiteral("حب") << false;
        QTest::newRow("digit alone") << QStringLiteral("1") << false;
        QTest::newRow("two pictures") << QStringLiteral("🔥👑") << false;
        QTest::newRow("picture and space") << QStringLiteral("🔥 ") << false;
        // Joiners and selectors may stand inside an emoji but are not one by themselves: at least
        // one visible picture is needed.
        QTest::newRow("joiners only") << QStringLiteral("\u200D\uFE0F") << false;
        // Correct joining is not enough, because the length is limited too. Otherwise one record
        // could carry a glyph run of any length.
        QTest::newRow("very long joined run")
            << QStringLiteral("👨‍👩‍👧‍👦‍👨‍👩‍👧‍👦‍👨"
                              "‍👩‍👧‍👦")
            << false;
    }
    void receivedEmojiRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(isReactionEmoji(text), accepted);
    }

    void sendingWithTheChannelDownShowsMineAndNoBanner()
    {
        auto r = momentsRoom(backend, realLifetime());
        VirtualAnimationClock clock;
        // Set before sending, so the send meets a channel that is already down.
        r->channel().current = socketio::SocketChannel::State::Disconnected;
        detach((*r)->sendLiveReaction(QStringLiteral("👑")));
        // A fixed wait, because the test checks that something does not happen: the send needs
        // time to finish before an absent banner means anything.
        QTest::qWait(50);
        QCOMPARE((*r)->effects().floatingReactions().size(), 1);
        QCOMPARE((*r)->effects().floatingReactions()[0].emoji(), QStringLiteral("👑"));
        QVERIFY((*r)->banners().errorText().isEmpty());
    }

    void trayTapSendsAndStaysOpen()
    {
        auto r = momentsRoom(backend, realLifetime());
        VirtualAnimationClock clock;
        ReactionTray tray(r->state());
        QCOMPARE(tray.buttons().size(), 7);
        QStringList shown;
        for (QPushButton *b : tray.buttons())
            shown << b->text();
        QCOMPARE(shown, reactionTrayEmojis());
        QCOMPARE(shown.first(), QStringLiteral("\u2764\uFE0F"));
        // Two taps in a row on different buttons. The second works only if the first left the tray
        // usable, and each must give one message and one reaction on screen.
        tray.buttons().at(1)->click();
        tray.buttons().at(2)->click();
        QTRY_COMPARE(r->channel().count("room:reaction"), 2);
        QCOMPARE((*r)->effects().floatingReactions().size(), 2);
    }

    void seedIsAFixedUnsignedHash()
    {
        // FNV-1a over UTF-8: the same on every machine and run, never negative.
        QCOMPARE(floatingReactionSeed(QString()), 2166136261u);
        // This value lies above 2^31, so a seed kept in a signed 32-bit integer would come out
        // negative. The empty text one line up gives the hash's starting value, since no byte is
        // mixed in.
        QCOMPARE(floatingReactionSeed(QStringLiteral("a")), 0xE40C292Cu);
        QCOMPARE(floatingReactionSeed(QStringLiteral("loc_1")), floatingReactionSeed("loc_1"));
        QVERIFY(floatingReactionSeed(QStringLiteral("loc_1")) !=
                floatingReactionSeed(QStringLiteral("loc_2")));
    }

    // Expected values at the turning points of the flight, with t from 0 to 1. A rise of -1 means
    // the height is not checked in that row. The two checked heights, 18 and 278, put the whole
    // climb at 260 pixels.
    void flightPath_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("rise"); // pixels above the resting place
        QTest::newRow("start") << 0.0 << 0.45 << 0.0 << 18.0;
        // The scale grows evenly from 0.45 to 1.17 over the first 0.16 of the flight. At 0.12 it
        // is 0.12 / 0.16 = 0.75 of the way: 0.45 + 0.72 * 0.75 = 0.99.
        QTest::newRow("faded in") << 0.12 << 0.45 + 0.72 * 0.75 << 1.0 << -1.0;
        QTest::newRow("largest") << 0.16 << 1.17 << 1.0 << -1.0;
        // After its peak at 0.16 the scale falls by 0.25 per unit of t. At 0.86 that is 0.7 later,
        // 1.17 - 0.175 = 0.995; at the end it is 0.84 later, 1.17 - 0.21 = 0.96, as in the next
        // row.
        QTest::newRow("fading") << 0.86 << 1.17 - 0.25 * 0.7 << 0.5 << -1.0;
        QTest::newRow("end") << 1.0 << 0.96 << 0.0 << 278.0;
    }
    void flightPath()
    {
        QFETCH(double, t);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        QFETCH(double, rise);
        const FloatingReactionFrame f = floatingReactionFrame(t, 7);
        QVERIFY2(qAbs(f.scale - scale) < 1e-6, qPrintable(QString::number(f.scale)));
        QVERIFY2(qAbs(f.opacity - opacity) < 1e-6, qPrintable(QString::number(f.opacity)));
        // Upwards is negative y, so the rise is the offset with its sign turned.
        if (rise >= 0)
            QVERIFY(qAbs(-f.offset.y() - rise) < 1e-6);
    }

    // Among the seeds tried at the end, 0xFFFFFFFF checks that the remainder is taken unsigned:
    // 4294967295 % 42 is 3, which gives a base of 17. Read as a signed -1 it would give 13 and
    // fall below the lower bound of 14.
    void seedsShapeThePath()
    {
        // Equal seeds, one path; an odd seed swings the other way first.
        QCOMPARE(floatingReactionFrame(0.1, 40).offset, floatingReactionFrame(0.1, 40).offset);
        const qreal evenX = floatingReactionFrame(0.2, 40).offset.x();
        const qreal oddX = floatingReactionFrame(0.2, 41).offset.x();
        // The base is 14 plus the seed modulo 42, negative because x is counted leftwards from the
        // right edge. Seed 40 gives -54 and seed 41 gives -55, so the two paths start almost
        // together and the difference seen is the sway.
        const qreal evenBase = -(40 % 42 + 14.0);
        const qreal oddBase = -(41 % 42 + 14.0);
        QVERIFY(evenX < evenBase); // sways left of its base, away from the edge
        QVERIFY(oddX > oddBase);
        // The base stays 14 … 55 px from the right edge.
        for (quint32 seed : {0u, 41u, 42u, 0xFFFFFFFFu})
            QVERIFY(qAbs(floatingReactionFrame(0, seed).offset.x()) >= 14 &&
                    qAbs(floatingReactionFrame(0, seed).offset.x()) <= 55);
    }

    void recordLookDefaults()
    {
        // A record with neither emoji nor tier gets the red heart and the tier "none", so the
        // drawing code can rely on both being filled.
        const FloatingReactionLook bare = floatingReactionLook(QJsonObject{{"id", "x"}});
        QCOMPARE(bare.emoji, QStringLiteral("\u2764\uFE0F"));
        QCOMPARE(bare.vipTier, QStringLiteral("none"));
        QVERIFY(!bare.vip() && !bare.hasTag());
        const FloatingReactionLook king =
            floatingReactionLook(QJsonObject{{"vipTier", "king"}, {"nickname", "Sam"}});
        QVERIFY(king.vip() && king.hasTag());
        // The tag exists to show a name, so a VIP record without a nickname gets the bubble but no
        // tag.
        QVERIFY(!floatingReactionLook(QJsonObject{{"vipTier", "king"}}).hasTag());
        // A tier the palette does not know still takes the bubble.
        QVERIFY(floatingReactionLook(QJsonObject{{"vipTier", "emperor"}}).vip());
        // The bubble makes a VIP reaction larger than a plain one.
        QVERIFY(floatingReactionContentSize(king).height() >
                floatingReactionContentSize(bare).height());
    }

    void layerKeepsRunningFlightsAndDropsRemovedOnes()
    {
        VirtualAnimationClock clock;
        QWidget host;
        host.resize(400, 400);
        // Declared after its parent, so it is destroyed first. In the other order the host would
        // try to delete a child that lives on the stack.
        TilmoFloatingReactionsOverlay layer(&host);
        layer.setGeometry(host.rect());
        host.show();
        QVERIFY(layer.isHidden() || layer.flightCount() == 0);
        QVERIFY(layer.testAttribute(Qt::WA_TransparentForMouseEvents));

        const QJsonObject a{{"id", "a"}, {"emoji", "🔥"}};
        const QJsonObject b{{"id", "b"}, {"emoji", "👑"}, {"vipTier", "king"}};
        // The layer is given the full list each time and works out itself which flights are new,
        // which go on and which are gone.
        layer.setReactions({a});
        QVERIFY(layer.isVisible());
        clock.advance(1300ms);
        // progressOf returns an optional that is empty for an unknown id; it may be dereferenced
        // here because "a" was just added.
        const double aHalf = *layer.progressOf("a");
        QVERIFY(aHalf > 0.4 && aHalf < 0.6);
        layer.setReactions({a, b});
        QCOMPARE(*layer.progressOf("a"), aHalf); // not restarted by a newcomer
        QCOMPARE(*layer.progressOf("b"), 0.0);
        // Brings "a" to 2650 ms, where its progress has stopped at 1.0. A finished flight stays in
        // the layer until the list no longer names it, so it is the room's lifetime that removes
        // it.
        clock.advance(1300ms + 50ms);
        QCOMPARE(*layer.progressOf("a"), 1.0);
        // The reaction rose from near the bottom-right corner.
        QVERIFY(layer.centreOf("a")->y() < 400 - 250);
        layer.setReactions({b});
        QVERIFY(!layer.progressOf("a"));
        QCOMPARE(layer.flightCount(), 1);
        layer.setReactions({});
        QVERIFY(layer.isHidden());
    }

    // Steps are fiftieths of the full size. The flight's scale runs from 0.45 to 1.17, which is
    // 22.5 to 58.5 in steps, so 23 and 59 are its rounded ends.
    void spriteShowsTheEmojiAtItsStep_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("step");
        QTest::newRow("smallest") << 1.0 << 23;
        QTest::newRow("half way") << 1.0 << 40;
        QTest::newRow("largest") << 1.0 << 59;
        QTest::newRow("dense screen, small") << 2.0 << 25;
        QTest::newRow("dense screen, large") << 2.0 << 58;
    }
    void spriteShowsTheEmojiAtItsStep()
    {
        // A plain reaction's picture is its emoji alone: centred, and as large as its step.
        QFETCH(qreal, dpr);
        QFETCH(int, step);
        const FloatingReactionLook look{QStringLiteral("🔥"), {}, QStringLiteral("none")};
        const QImage at = floatingReactionSprite(look, step, dpr).toImage();
        // Step 50 is scale 1 and serves as the yardstick. Measuring against it instead of fixed
        // numbers keeps the test independent of the emoji font installed.
        const QImage full = floatingReactionSprite(look, 50, dpr).toImage();
        const Coverage c = coverageOf(at);
        QVERIFY2(!c.bounds.isEmpty(), "nothing drawn");
        // Where the glyph's ink sits in its line scales with the step, like everything else.
        const auto offset = [](const QImage &img) {
            return coverageOf(img).centre - QPointF(img.width() / 2.0, img.height() / 2.0);
        };
        // What remains after scaling the full-size offset is the real error. At step 40 an ink
        // centre 5 px off the middle at full size should be 4 px off. The tolerance grows with dpr
        // because all of this is in device pixels.
        const QPointF shift = offset(at) - offset(full) * (step / 50.0);
        QVERIFY2(shift.manhattanLength() < 2 * dpr,
                 qPrintable(QStringLiteral("off by %1,%2 in %3x%4")
                                .arg(shift.x())
                                .arg(shift.y())
                                .arg(at.width())
                                .arg(at.height())));
        // A glyph 30 px wide at step 50 should be 24 px wide at step 40. The check then allows 2
        // px for the soft edge plus 4 percent, here 2.96 px.
        const qreal expected = coverageOf(full).bounds.width() * step / 50.0;
        QVERIFY2(
            qAbs(c.bounds.width() - expected) <= 2 + 0.04 * expected,
            qPrintable(
                QStringLiteral("%1 px wide, %2 expected").arg(c.bounds.width()).arg(expected)));
    }

    void vipSpriteHasBubbleTagAndEmoji()
    {
        const FloatingReactionLook look{QStringLiteral("🔥"), QStringLiteral("سارة"),
                                        QStringLiteral("king")};
        // At a ratio of 1 the content size in logical pixels can be used on the image's pixels as
        // it is.
        const qreal dpr = 1.0;
        const QImage img =
            floatingReactionSprite(look, 50, dpr).toImage().convertToFormat(QImage::Format_ARGB32);
        const TilmoVipPalette &palette = vipPaletteFor(QStringLiteral("king"));
        // Below the middle of the bubble, the tag holds the name in the palette's light text.
        const QSizeF content = floatingReactionContentSize(look);
        // The content sits in the middle of a larger picture; the margin around it is where the
        // glow is drawn.
        const QRectF box((img.width() - content.width()) / 2, (img.height() - content.height()) / 2,
                         content.width(), content.height());
        int light = 0;
        int opaqueAboveMiddle = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = QColor::fromRgba(img.pixel(x, y));
                // Looks only at the last 14 rows of the content, and lets each colour channel
                // differ by up to 39, since smoothed text has few pixels of the pure colour.
                if (y > box.bottom() - 14 && y < box.bottom() && c.alpha() > 200 &&
                    qAbs(c.red() - palette.lightText.red()) < 40 &&
                    qAbs(c.green() - palette.lightText.green()) < 40 &&
                    qAbs(c.blue() - palette.lightText.blue()) < 40)
                    ++light;
                if (y < box.top() + 20 && c.alpha() > 200)
                    ++opaqueAboveMiddle;
            }
        QVERIFY2(light > 6, qPrintable(QString::number(light)));
        QVERIFY(opaqueAboveMiddle > 100); // the bubble and the emoji
        // The glow reaches past the content, faintly.
        QVERIFY(qAlpha(img.pixel(int(box.left()) - 4, int(box.top() + 20))) > 0);
    }

    void aFrameRepaintsOnlyTheMovingReactions()
    {
        VirtualAnimationClock clock;
        QWidget host;
        host.resize(600, 600);
        TilmoFloatingReactionsOverlay layer(&host);
        layer.setGeometry(host.rect());
        host.show();
        // A window that is not yet exposed gets no paint events, and the count below would stay at
        // zero.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        layer.setReactions({QJsonObject{{"id", "a"}, {"emoji", "🔥"}, {"vipTier", "king"}},
                            QJsonObject{{"id", "b"}, {"emoji", "👑"}}});
        clock.advance(800ms);
        PaintRegions regions;
        // Installed once both flights are well under way, so the repaints from showing the layer
        // and adding the reactions are not counted.
        layer.installEventFilter(&regions);
        clock.advance(16ms, 16ms);
        // The clock step only requests repaints; the paint events are delivered here, while the
        // filter is still in place.
        QCoreApplication::processEvents();
        layer.removeEventFilter(&regions);
        QVERIFY(regions.paints > 0);
        // Two pictures, each where it was and where it is: a small part of the layer.
        const QRect bounds = regions.painted.boundingRect();
        qint64 area = 0;
        for (const QRect &r : regions.painted)
            area += qint64(r.width()) * r.height();
        // The rectangles of a QRegion do not overlap, so their areas can simply be added. The
        // limit is 360000 / 8 = 45000 pixels; one repaint of the whole layer would be eight times
        // that.
        QVERIFY2(area < 600 * 600 / 8, qPrintable(QString::number(area)));
        for (const char *id : {"a", "b"})
            QVERIFY(bounds.contains(layer.centreOf(QString::fromLatin1(id))->toPoint()));
        QVERIFY(bounds.right() >= 600 - 60); // near the right edge they rise along
    }

    void framesDrawnInPartsMatchAWholeRepaint()
    {
        // Repainting only what moved must leave the screen as a full repaint would draw it: no
        // trail of a picture's old place, no cut-off edge.
        VirtualAnimationClock clock;
        QWidget host;
        host.resize(420, 420);
        // A plain opaque ground of one colour makes leftovers of an old frame stand out in the
        // comparison.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(30, 20, 60));
        host.setPalette(palette);
        TilmoFloatingReactionsOverlay layer(&host);
        layer.setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QList<QJsonObject> shown;
        for (int i = 0; i < 8; ++i) {
            // Emoji and tier change at different rhythms, so the eight reactions mix plain
            // pictures with bubbles and overlap in varied ways. When the pictures are taken, the
            // oldest has flown 8 * 160 + 400 = 1680 ms and the newest 560 ms.
            shown << QJsonObject{{"id", QStringLiteral("r%1").arg(i)},
                                 {"emoji", i % 2 ? "🔥" : "👑"},
                                 {"nickname", "سارة"},
                                 {"vipTier", i % 3 ? "king" : "none"}};
            layer.setReactions(shown);
            clock.advance(160ms);
        }
        clock.advance(400ms);
        QCoreApplication::processEvents();
        // What the window shows now, as the frames left it.
        const QImage onScreen = host.screen()
                                    ->grabWindow(host.winId())
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // grab() draws the widgets afresh into a new picture, whereas the image above holds the
        // pixels that the partial repaints built up.
        const QImage whole =
            host.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Must hold before the loop, which reads both images at the same coordinates; a failed
        // QCOMPARE leaves the test here.
        QCOMPARE(onScreen.size(), whole.size());
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = onScreen.pixel(x, y), b = whole.pixel(x, y);
                worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                  qAbs(qBlue(a) - qBlue(b))});
            }
        // The largest difference in any colour channel, out of 255. A difference of 2 is accepted
        // as rounding in the blending; a trail or a cut edge would be far larger.
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    void spritesAreCachedPerScaleStep()
    {
        const FloatingReactionLook look{QStringLiteral("🔥"), {}, QStringLiteral("none")};
        const QPixmap one = floatingReactionSprite(look, 1.0, 1.0);
        const QPixmap again = floatingReactionSprite(look, 1.005, 1.0);
        // Equal cache keys mean the two pixmaps share the same data, not just that they look
        // alike, so the second call drew nothing new.
        QCOMPARE(one.cacheKey(), again.cacheKey());
        QVERIFY(floatingReactionSprite(look, 0.5, 1.0).width() < one.width());
    }
};

QTEST_MAIN(TstMomentsReactions)
#include "tst_moments_reactions.moc"
