// Sending chat: the text as typed with its colour, weight, answer, partner or mentions; what
// stays for another try when the server refuses; a send whose answer comes late, which is
// never posted twice; mention tokens in the composer; and chat pictures with their size limit
// and the check of their contents.

#include "platform/io/image_picker.h"
#include "room/state/chat_rules.h"
#include "shell/api.h"
#include "tests/chat/chat_fixture.h"
#include "tests/room_standard/room_window.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// Writes the private-chat state straight through the seam instead of opening a conversation. With
// `privateMode` false the partner stays set while the public chat is shown, and the tests use this
// to prove that a kept partner alone does not turn a message private.
void choosePartner(ChatRoom &room, bool privateMode, const QString &peer = QStringLiteral("peer"))
{
    room.seam().privateChat([&](PrivateChatData &d) {
        d.privateMode = privateMode;
        d.peerId = peer;
        d.peerNickname = QStringLiteral("نور");
    });
}

// `total` is the size of the whole file, signature included: pngBytes(64) is the 8 signature bytes
// and 56 times 'x'. Only the signature is real, which is enough because the picture check under
// test goes by the leading bytes. Callers pass at least 8.
QByteArray pngBytes(qsizetype total)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(QByteArray(total - bytes.size(), 'x'));
    return bytes;
}
} // namespace

// Two kinds of room are used here. ChatRoom has a fake channel that records what was emitted and
// can refuse or hold an event; RoomClient from liveRoom() talks to the backend double, for the
// cases where what the server received and stored matters. The double and the temporary folder are
// shared by all tests, so init() resets the double each time.
class TstChatSend : public QObject
{
    Q_OBJECT
    BackendDouble backend;
    // Lives as long as the test object, so a path handed to the picker stays valid for the whole
    // test.
    QTemporaryDir files;

    // Opening for writing truncates, so tests may reuse a name such as p.png. The QFile closes as
    // it goes out of scope, so the bytes are on disk before a caller hands the path to the picker.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // A king VIP on the double (uploads need a real session), on a fake channel.
    std::unique_ptr<ChatRoom> vipRoom(const QString &tier = QStringLiteral("king"),
                                      VoiceRoomConfig config = fastConfig())
    {
        // The room takes its user id and its session from this one sign-in, so the presence entry
        // below, the room and the upload requests all speak for the same member.
        const QJsonObject session = backend.signInMember(1, "master_ali", "master-pass");
        auto room =
            std::make_unique<ChatRoom>(session.value("id").toString(), std::move(config), session);
        const QString me = session.value("id").toString();
        // The tier is read from the user's own presence entry, so that entry must carry the id of
        // the session. The role is Master whatever the tier, so a test with another tier differs
        // in the tier alone.
        room->seam().presence([&](PresenceData &d) {
            d.users = {presenceUser(me, "علي", "master", {{"vip_tier", tier}})};
            d.myRole = RoomRole::Master;
            d.ready = true;
        });
        return room;
    }

    // A visitor in room 1 on the double's own channel.
    std::unique_ptr<RoomClient> liveRoom(const QString &nickname, VoiceRoomConfig config)
    {
        // Waits until presence is ready and no refresh is running, so a test starts from a settled
        // room. If that does not happen in time it only warns and still returns the client; the
        // checks of the calling test then decide.
        auto client = std::make_unique<RoomClient>(signIn(backend, nickname), roomOne(backend),
                                                   std::move(config));
        client->state->initState();
        if (!waitUntil(
                [&] { return client->state->presence().ready() && !client->seam().refreshing(); }))
            qWarning("the room did not come in");
        return client;
    }

    // What the double received and stored of `body`.
    int sendsReceived(const QString &body)
    {
        // Counts the sends that reached the double, refused ones included. Together with
        // messagesStored() this tells a message posted twice from one that was refused and then
        // sent again.
        int n = 0;
        for (const QJsonValue &e : backend.get("/__test/room/events?event=chat:send").toArray())
            if (e["payload"]["body"].toString() == body)
                ++n;
        return n;
    }
    int messagesStored(const QString &body)
    {
        // Exact comparison of the body, in room 1 only, the room that liveRoom() joins.
        int n = 0;
        for (const QJsonValue &m : backend.get("/__test/room/chat?roomId=1").toArray())
            if (m["body"].toString() == body)
                ++n;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before any room exists: the environment and the scripted voice have to be in
        // place when the first room is built.
        initAppEnvironment();
        installScriptedVoice();
        QVERIFY(backend.start());
        QVERIFY(files.isValid());
    }

    void init()
    {
        // Qt Test calls this before every data row too, not just before every function. `chatBold`
        // is a global that outlives a room, so without the reset the light-weight row would leak
        // into the tests after it.
        backend.reset();
        chatBold = true;
    }

    // The overrides capture local variables of a test, some by reference, so none may outlive its
    // test. Doing it here also covers a test that left early through a failed check.
    void cleanup() { setImagePickerOverride({}); }

    // Colours are written 0xAARRGGBB and go out as #RRGGBB. 0xFF00ABCD must give "#00ABCD", not
    // "#ABCD", and 0x80102030 loses its 0x80 to give "#102030".
    void theTextGoesAsTypedWithItsStyle_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<quint32>("color");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("textColor");
        QTest::newRow("spaces kept") << "  أهلاً  " << 0xFFEEF0FFu << true << "#EEF0FF";
        QTest::newRow("gold, light weight") << "hi" << 0xFFFFD56Bu << false << "#FFD56B";
        QTest::newRow("no red keeps six digits") << "hi" << 0xFF00ABCDu << true << "#00ABCD";
        QTest::newRow("alpha is dropped") << "hi" << 0x80102030u << true << "#102030";
    }

    void theTextGoesAsTypedWithItsStyle()
    {
        QFETCH(QString, typed);
        QFETCH(quint32, color);
        QFETCH(bool, bold);
        QFETCH(QString, textColor);
        ChatRoom room(backend, QStringLiteral("أنا"));
        // fromRgba keeps the alpha byte, where fromRgb would make the colour opaque and leave the
        // alpha row with nothing to test.
        room.seam().chat([&](ChatData &d) { d.chatColor = QColor::fromRgba(color); });
        chatBold = bold;
        TestComposer composer;
        composer.text = typed;
        await(room->send(composer));
        const QJsonObject sent = room.lastPayload("chat:send");
        QCOMPARE(sent.value("body").toString(), typed);
        QCOMPARE(sent.value("kind").toString(), QStringLiteral("text"));
        QCOMPARE(sent.value("textColor").toString(), textColor);
        QCOMPARE(sent.value("textBold"), QJsonValue(bold));
        // The optional keys have to be absent altogether, not present with null or an empty list.
        QVERIFY(!sent.contains("replyId") && !sent.contains("recipientId") &&
                !sent.contains("mentions"));
        QVERIFY(composer.text.isEmpty());
        QVERIFY(composer.focusRequests > 0);
        // The chat comes from the server after the send.
        QVERIFY(room.channel().emitted.indexOf("chat:history") >
                room.channel().emitted.indexOf("chat:send"));
    }

    void blankTextIsNotSent()
    {
        ChatRoom room(backend, QStringLiteral("أنا"));
        TestComposer composer;
        // U+3000 is the ideographic space: blank means any Unicode white space, line breaks
        // included, not just the ASCII space.
        for (const QString &blank :
             {QString(), QStringLiteral("   "), QStringLiteral("\u3000\n")}) {
            composer.text = blank;
            await(room->send(composer));
        }
        QCOMPARE(room.channel().count("chat:send"), 0);
    }

    void thePartnerOrTheMentionsGoWithTheText_data()
    {
        // The mode picks the private-chat state. A null recipient means the key must be missing
        // from the payload, and an empty list of mentions means the same for `mentions`.
        QTest::addColumn<QString>("mode"); // public | private | public, partner kept
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("recipient");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("public with mentions")
            << "public"
            << "@علي @نور مرحبا" << QJsonValue() << QStringList{"u-ali", "u-noor"};
        QTest::newRow("a deleted token notifies no one")
            << "public"
            << "@علي مرحبا" << QJsonValue() << QStringList{"u-ali"};
        // Both typed words begin with a collected token but run on by one more letter, so a plain
        // substring search would wrongly notify both people.
        QTest::newRow("a longer name is not the token")
            << "public"
            << "@عليا @نورة" << QJsonValue() << QStringList{};
        QTest::newRow("private: the partner, no mentions")
            << "private"
            << "@علي @نور" << QJsonValue("peer") << QStringList{};
        QTest::newRow("public while a partner is kept")
            << "public, partner kept"
            << "@نور" << QJsonValue() << QStringList{"u-noor"};
    }

    void thePartnerOrTheMentionsGoWithTheText()
    {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QJsonValue, recipient);
        QFETCH(QStringList, mentions);
        ChatRoom room(backend, QStringLiteral("أنا"));
        TestComposer composer;
        // Mentions come before the partner because mentionUser() leaves private mode and drops the
        // partner. In the opposite order every private row would run as a public one.
        room->mentionUser("u-ali", "علي", composer);
        room->mentionUser("u-noor", "نور", composer);
        if (mode == "private")
            choosePartner(room, true);
        else if (mode == "public, partner kept")
            choosePartner(room, false);
        // Replaces the text that mentionUser() built, while both ids stay collected. That is how a
        // token deleted by the user is reproduced: send() has to match the collected names against
        // the text that is left.
        composer.text = typed;
        await(room->send(composer));
        const QJsonObject sent = room.lastPayload("chat:send");
        // value() on a missing key gives Undefined, which does not equal Null, so this fails if
        // recipientId were sent as null.
        QCOMPARE(sent.value("recipientId"),
                 recipient.isNull() ? QJsonValue(QJsonValue::Undefined) : recipient);
        QStringList sentMentions;
        for (const QJsonValue &id : sent.value("mentions").toArray())
            sentMentions << id.toString();
        QCOMPARE(sentMentions, mentions);
        QCOMPARE(sent.contains("mentions"), !mentions.isEmpty());
        // A successful send empties the collected mentions, whatever went out.
        QVERIFY(room->chat().pendingMentionIds().isEmpty());
    }

    void privateModeWithoutAPartnerRefuses()
    {
        ChatRoom room(backend, QStringLiteral("أنا"));
        // Private mode is on but no peer is set. Sending must stop before the channel, since
        // falling back to a public message would show everyone a text meant for one person.
        room.seam().privateChat([](PrivateChatData &d) { d.privateMode = true; });
        TestComposer composer;
        composer.text = QStringLiteral("مرحبا");
        await(room->send(composer));
        QCOMPARE(room.channel().count("chat:send"), 0);
        QCOMPARE(room->banners().errorText(),
                 QStringLiteral("اضغط على رسالة خاصة لاختيار الشخص اللي هترد عليه"));
        QCOMPARE(composer.text, QStringLiteral("مرحبا"));
    }

    void aRefusedSendKeepsEverythingForAnotherTry()
    {
        ChatRoom room(backend, QStringLiteral("أنا"));
        TestComposer composer;
        // This puts "@علي " into the composer, and that token alone is the message sent below; it
        // is not blank, so it goes out.
        room->mentionUser("u-ali", "علي", composer);
        const RoomChatMessage answered(chatMessage("41", "u-ali", "t"));
        room->setReplyTo(answered);
        // The fake channel answers each chat:send with this error until the refusals are cleared.
        room.refusals["chat:send"] = "you are muted";
        await(room->send(composer));
        QCOMPARE(room->banners().errorText(), QStringLiteral("you are muted"));
        QCOMPARE(composer.text, QStringLiteral("@علي "));
        QVERIFY(room->chat().replyTo().has_value());
        QCOMPARE(room->chat().pendingMentionIds(), QStringList{"u-ali"});
        // The flag must drop after a refusal as well, or the second try would be ignored as a send
        // still in flight. The history count below shows that a refused send does not reload the
        // chat.
        QVERIFY(!room->chat().sending());
        QCOMPARE(room.channel().count("chat:history"), 0);

        room.refusals.clear();
        // Nothing is set up again: the text and the answered message are those kept from the
        // refused try, so reply id 41 can only come from the kept state.
        await(room->send(composer));
        const QJsonObject sent = room.lastPayload("chat:send");
        QCOMPARE(sent.value("replyId"), QJsonValue("41"));
        QVERIFY(!room->chat().replyTo().has_value());
        QVERIFY(composer.text.isEmpty());
    }

    void oneSendAtATimeAndTextTypedMeanwhileStays()
    {
        ChatRoom room(backend, QStringLiteral("أنا"));
        // The fake channel keeps back the answer to chat:send until release(), which leaves the
        // first send in flight for as long as the test needs.
        room.hold = "chat:send";
        TestComposer composer;
        composer.text = QStringLiteral("أول");
        // Started without waiting for it: the answer comes only after release() further down, so
        // awaiting here would never get there.
        detach(room->send(composer));
        QTRY_COMPARE(room.held.size(), 1);
        QVERIFY(room->chat().sending());
        await(room->send(composer)); // ignored while the first is in flight
        QCOMPARE(room.channel().count("chat:send"), 1);
        // The composer is emptied after a send only if it still holds the text that was sent. Here
        // "أول" went out and the user typed on, so clearing would lose the new words.
        composer.text = QStringLiteral("أول وثاني");
        room.release();
        QTRY_VERIFY(!room->chat().sending());
        QCOMPARE(composer.text, QStringLiteral("أول وثاني"));
    }

    // The server froze with the message: it stores and answers it only after the room's limit.
    // The user is told the send is not confirmed, not that it failed; a retry meanwhile posts
    // nothing; what became of it settles the composer.
    void aLateSendIsNotConfirmedAndNeverPostedTwice_data()
    {
        // `composerCleared` also stands for the collected mentions, which are kept or dropped
        // together with the text. `stored` is the count once the first send is settled, before any
        // further try.
        QTest::addColumn<QString>("outcome"); // stored | refused | stored, never answered
        QTest::addColumn<bool>("composerCleared");
        QTest::addColumn<int>("stored");
        QTest::newRow("stored, answered late") << "stored" << true << 1;
        QTest::newRow("refused late") << "refused" << false << 0;
        QTest::newRow("stored, never answered") << "stored, never answered" << true << 1;
    }

    void aLateSendIsNotConfirmedAndNeverPostedTwice()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, composerCleared);
        QFETCH(int, stored);
        VoiceRoomConfig config = fastConfig();
        // Short enough to pass quickly, yet stretched by timeScale() for slow machines. The two
        // banner times are long so that a notice is still up when it is compared.
        config.eventLimit = std::chrono::milliseconds(qint64(1500 * timeScale()));
        config.noticeTime = 10min;
        config.errorBannerTime = 10min;
        auto room = liveRoom(QStringLiteral("سامي"), std::move(config));
        const QString text = QStringLiteral("رسالة بطيئة");
        if (outcome == "stored, never answered") {
            // The double handles and stores the message but sends no acknowledgement, so the room
            // can learn of its arrival only from the chat itself.
            backend.post("/__test/socket", QJsonObject{{"noAck", QJsonArray{"chat:send"}}});
        } else {
            // The event is parked under the name "frozen" and goes on only when that name is
            // released below.
            backend.post("/__test/socket",
                         QJsonObject{{"hold", QJsonObject{{"chat:send", "frozen"}}}});
            // One failure only: the parked send uses it up on release, and the retry after it goes
            // through.
            if (outcome == "refused")
                backend.post(
                    "/__test/room/fail",
                    QJsonObject{{"event", "chat:send"}, {"error", "you are muted"}, {"times", 1}});
        }
        TestComposer composer;
        // Collects a mention so the test can also see whether the pending ids are kept or emptied.
        // The text becomes "@نور رسالة بطيئة".
        room->state->mentionUser("u-x", "نور", composer);
        composer.text += text;
        const QString typed = composer.text;
        detach(room->state->send(composer));
        QTRY_COMPARE(room->state->banners().micNotice(),
                     QStringLiteral("لم يتأكد وصول رسالتك بعد، جارٍ التحقق من الشات…"));
        QCOMPARE(room->state->banners().errorText(), QString());
        // `sending` is already false although the outcome is open. The retry below is therefore
        // stopped by a separate guard for the unconfirmed message, not by the rule of one send at
        // a time.
        QVERIFY(!room->state->chat().sending());

        // Without an acknowledgement the message is already stored, so the room may find it in the
        // chat and clear the composer at any moment. The checks on the open state hold only where
        // the message is parked.
        if (outcome != "stored, never answered") {
            QCOMPARE(composer.text, typed);
            // The retry the user makes before anything is known goes nowhere.
            await(room->state->send(composer));
            QCOMPARE(room->state->banners().micNotice(),
                     QStringLiteral("رسالتك السابقة لم يتأكد وصولها بعد، ولن تُرسل مرة ثانية"));
            QCOMPARE(sendsReceived(typed), 1);
            // The server now handles the parked send, and its late answer, success or refusal,
            // decides about the composer.
            backend.post("/__test/release", QJsonObject{{"hold", "frozen"}});
        }
        // Only one of these happens for an outcome: a confirmed message clears the composer, a
        // refused one shows the server's error and leaves the text.
        if (composerCleared)
            QTRY_VERIFY(composer.text.isEmpty());
        else
            QTRY_COMPARE(room->state->banners().errorText(), QStringLiteral("you are muted"));
        QCOMPARE(room->state->chat().pendingMentionIds().isEmpty(), composerCleared);
        if (outcome == "refused") {
            QCOMPARE(composer.text, typed);
            // Refused, the text can go again.
            await(room->state->send(composer));
            // One received send is the refused one and the other is the retry. Only the retry was
            // stored, so the expected count goes from 0 to 1.
            QCOMPARE(sendsReceived(typed), 2);
            stored = 1;
        }
        QCOMPARE(messagesStored(typed), stored);
        QCOMPARE(sendsReceived(typed), outcome == "refused" ? 2 : 1);
    }

    // No answer and no message within the time the answer is listened for: the user is told
    // it cannot be known and may send the text again.
    void aSendThatNeverSettlesLeavesTheChoiceToTheUser()
    {
        VoiceRoomConfig config = fastConfig();
        config.eventLimit = std::chrono::milliseconds(qint64(1500 * timeScale()));
        // Twice the event limit, 1500 ms and 3000 ms at a scale of 1, so that the first notice is
        // up for a while before the second replaces it. With equal limits the first could be
        // missed.
        config.unconfirmedSendLimit = config.eventLimit * 2;
        config.noticeTime = 10min;
        auto room = liveRoom(QStringLiteral("سامي"), std::move(config));
        // This name is never released, so neither an answer nor a stored message can settle the
        // send.
        backend.post("/__test/socket", QJsonObject{{"hold", QJsonObject{{"chat:send", "never"}}}});
        TestComposer composer;
        composer.text = QStringLiteral("ضاعت");
        detach(room->state->send(composer));
        QTRY_COMPARE(room->state->banners().micNotice(),
                     QStringLiteral("لم يتأكد وصول رسالتك بعد، جارٍ التحقق من الشات…"));
        QTRY_COMPARE(room->state->banners().micNotice(),
                     QStringLiteral("تعذر التأكد من وصول رسالتك، راجع الشات قبل إرسالها مرة أخرى"));
        QCOMPARE(composer.text, QStringLiteral("ضاعت"));
        QCOMPARE(room->state->banners().errorText(), QString());
        // An empty setting lifts the hold, so the next send is answered normally.
        backend.post("/__test/socket", QJsonObject{});
        await(room->state->send(composer));
        // Both count as received, the parked one included. The second getting through shows that
        // the guard against a repeated send ends once the room gives up on the first.
        QCOMPARE(sendsReceived("ضاعت"), 2);
        QVERIFY(composer.text.isEmpty());
    }

    void aMentionPutsItsTokenIntoTheComposer_data()
    {
        // The token is "@", the trimmed name and one space. Spaces at the end of the text shrink
        // to one: "hello  " with Ali gives "hello @Ali ". A token already there leaves the text as
        // it is, but "@Alice" does not count as "@Ali".
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << ""
                               << "علي"
                               << "@علي ";
        QTest::newRow("a word and two spaces") << "hello  "
                                               << "Ali"
                                               << "hello @Ali ";
        QTest::newRow("already there") << "@Ali hi"
                                       << "Ali"
                                       << "@Ali hi";
        QTest::newRow("already at the end") << "hi @Ali"
                                            << "Ali"
                                            << "hi @Ali";
        QTest::newRow("a longer name is another token") << "@Alice "
                                                        << "Ali"
                                                        << "@Alice @Ali ";
        QTest::newRow("the name is trimmed") << ""
                                             << "  Ali "
                                             << "@Ali ";
    }

    void aMentionPutsItsTokenIntoTheComposer()
    {
        QFETCH(QString, before);
        QFETCH(QString, name);
        QFETCH(QString, after);
        ChatRoom room(backend, QStringLiteral("أنا"));
        // Starts in a private conversation so that the return to the public chat can be seen.
        choosePartner(room, true);
        TestComposer composer;
        composer.text = before;
        room->mentionUser("u-ali", name, composer);
        QCOMPARE(composer.text, after);
        // The id is collected under the trimmed name even in the rows where the text already had
        // the token and did not change.
        QCOMPARE(room->chat().pendingMentions().value("u-ali"), name.trimmed());
        // The public chat comes back.
        QVERIFY(!room->privateChat().privateMode());
        // The partner is dropped, not just hidden, so the next message cannot go to them by
        // mistake.
        QVERIFY(!room->privateChat().peerId());
        QCOMPARE(composer.publicChatRequests, 1);
        QCOMPARE(composer.focusRequests, 1);
    }

    void aMentionOfMyselfOrWithoutANameCollectsNoOne()
    {
        ChatRoom room(backend, QStringLiteral("أنا"));
        TestComposer composer;
        // Two rules are separate here. A usable name puts a token into the text, and an id that is
        // present and not one's own gets collected as well. So oneself and a visitor with a null
        // id leave only text, while a null or blank name leaves nothing.
        room->mentionUser(room->session().id(), "أنا", composer);
        QCOMPARE(composer.text, QStringLiteral("@أنا "));
        room->mentionUser(QJsonValue::Null, "زائر", composer);
        room->mentionUser("u-x", QJsonValue::Null, composer);
        room->mentionUser("u-y", "   ", composer);
        QVERIFY(room->chat().pendingMentionIds().isEmpty());
        QCOMPARE(composer.text, QStringLiteral("@أنا @زائر "));
    }

    void aPictureNeedsAVipTier()
    {
        // The user is still master of the room, so this also shows that the role does not open the
        // feature.
        auto room = vipRoom("none");
        int picks = 0;
        setImagePickerOverride([&]() -> std::optional<QString> {
            ++picks;
            return std::nullopt;
        });
        // `room` is a unique_ptr to a ChatRoom, so `room->` reaches the fixture and `(*room)->`
        // the room state under test. The tier is checked before the picker opens, hence no picks.
        await((*room)->pickAndSendChatImage());
        QCOMPARE(picks, 0);
        QCOMPARE((*room)->banners().errorText(),
                 QStringLiteral("إرسال الصور في الشات ميزة حصرية لمشتركي VIP ومالك التطبيق"));
    }

    void pictureSizeAndContents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ext"); // empty: not uploaded
        QTest::addColumn<QString>("banner");
        const QString tooLarge = "حجم الصورة أكبر من 5 ميجا — اختر صورة أصغر";
        const QString notPicture = "الملف المختار ليس صورة (PNG أو JPG أو GIF أو WEBP أو BMP)";
        // The limit is 5 * 1024 * 1024 = 5,242,880 bytes and is inclusive; one byte more is
        // refused.
        QTest::newRow("exactly 5,242,880 bytes") << "big.png" << pngBytes(5242880) << "png"
                                                 << "";
        QTest::newRow("5,242,881 bytes") << "big.png" << pngBytes(5242881) << "" << tooLarge;
        // The extension sent comes from the leading bytes, not from the file name: photo.JPEG with
        // a PNG signature is uploaded as png.
        QTest::newRow("named by its contents") << "photo.JPEG" << pngBytes(64) << "png"
                                               << "";
        QTest::newRow("jpeg") << "a" << QByteArray("\xff\xd8\xff\xe0xxxxxxxx", 12) << "jpg"
                              << "";
        QTest::newRow("gif") << "a.gif" << QByteArray("GIF89axxxxxx") << "gif"
                             << "";
        // The length 16 is given because the data holds zero bytes; without it the array would end
        // at the first one, after "RIFF\x10". The same goes for the sound below.
        QTest::newRow("webp") << "a.webp" << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << "webp"
                              << "";
        QTest::newRow("a text named .png")
            << "notes.png" << QByteArray("hello there") << "" << notPicture;
        // RIFF is a container for several formats, so the first four bytes are not enough. Bytes 8
        // to 11 must read WEBP; here they read WAVE.
        QTest::newRow("a RIFF sound")
            << "a.webp" << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) << "" << notPicture;
        // An empty file is dropped quietly: no upload and no banner.
        QTest::newRow("empty file") << "empty.png" << QByteArray() << ""
                                    << "";
    }

    void pictureSizeAndContents()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ext);
        QFETCH(QString, banner);
        // The upload's notice and the error banner run out by themselves; here they stay up
        // for as long as the upload may take on a busy machine.
        VoiceRoomConfig config = fastConfig();
        config.noticeTime = 10min;
        config.errorBannerTime = 10min;
        auto room = vipRoom(QStringLiteral("king"), std::move(config));
        const QString path = file(name, bytes);
        setImagePickerOverride([path]() -> std::optional<QString> { return path; });
        await((*room)->pickAndSendChatImage());
        QCOMPARE((*room)->banners().errorText(), banner);
        QCOMPARE(requestCount(backend, "POST", "/profile/upload"), ext.isEmpty() ? 0 : 1);
        // A rejected file must not leave a chat message behind either.
        if (ext.isEmpty()) {
            QCOMPARE(room->channel().count("chat:send"), 0);
            return;
        }
        // The double records other requests as well, so only the upload is looked at. Its base64
        // has to decode to exactly the bytes of the file, which shows that the picture is sent
        // unchanged.
        for (const QJsonValue &r : backend.requests()) {
            if (r.toObject().value("path").toString() != "/profile/upload")
                continue;
            const QJsonObject body =
                QJsonDocument::fromJson(r.toObject().value("body").toString().toUtf8()).object();
            QCOMPARE(body.value("kind").toString(), QStringLiteral("chat"));
            QCOMPARE(body.value("ext").toString(), ext);
            QCOMPARE(QByteArray::fromBase64(body.value("base64").toString().toLatin1()), bytes);
        }
        const QJsonObject sent = room->lastPayload("chat:send");
        QCOMPARE(sent.value("kind").toString(), QStringLiteral("image"));
        // The chat message carries the address the upload returned, not the picture itself, so the
        // upload has to finish before chat:send.
        QVERIFY(sent.value("body").toString().startsWith("/media/"));
        QCOMPARE((*room)->banners().micNotice(), QStringLiteral("📤 جاري رفع الصورة إلى الشات..."));
    }

    void aPictureGoesToTheGivenOrThePrivatePartner_data()
    {
        QTest::addColumn<std::optional<QString>>("given");
        QTest::addColumn<bool>("privateMode");
        QTest::addColumn<QJsonValue>("recipient");
        QTest::newRow("public") << std::optional<QString>() << false << QJsonValue();
        // Its values equal those of the "public" row; the test tells them apart by the tag, which
        // must go on starting with "partner".
        QTest::newRow("partner kept, public shown")
            << std::optional<QString>() << false << QJsonValue();
        QTest::newRow("private conversation")
            << std::optional<QString>() << true << QJsonValue("peer");
        QTest::newRow("given recipient")
            << std::optional<QString>("floating") << false << QJsonValue("floating");
    }

    void aPictureGoesToTheGivenOrThePrivatePartner()
    {
        QFETCH(std::optional<QString>, given);
        QFETCH(bool, privateMode);
        QFETCH(QJsonValue, recipient);
        auto room = vipRoom();
        // Private mode needs a partner, and the row with a kept partner needs one without private
        // mode. The other rows run with no partner at all.
        if (privateMode || QByteArray(QTest::currentDataTag()).startsWith("partner"))
            choosePartner(*room, privateMode);
        const QString path = file("p.png", pngBytes(100));
        setImagePickerOverride([path]() -> std::optional<QString> { return path; });
        await((*room)->pickAndSendChatImage(given));
        QCOMPARE(room->lastPayload("chat:send").value("recipientId"),
                 recipient.isNull() ? QJsonValue(QJsonValue::Undefined) : recipient);
    }

    void aSecondPictureWaitsForTheFirst()
    {
        auto room = vipRoom();
        const QString path = file("p.png", pngBytes(100));
        int picks = 0;
        setImagePickerOverride([&]() -> std::optional<QString> {
            ++picks;
            return path;
        });
        // The hold is on the chat message, not on the upload, so the first picture is already
        // uploaded when the second is tried. The room must count as busy until the message is
        // answered as well.
        room->hold = "chat:send";
        detach((*room)->pickAndSendChatImage());
        QTRY_COMPARE(room->held.size(), 1);
        // Returns without opening the picker, so the user is not asked for a file that would then
        // be ignored.
        await((*room)->pickAndSendChatImage());
        QCOMPARE(picks, 1);
        room->release();
        QTRY_VERIFY(!(*room)->chat().sendingImage());
        await((*room)->pickAndSendChatImage());
        QCOMPARE(picks, 2);
    }

    void anUploadWithoutAnAddressIsReported()
    {
        auto room = vipRoom();
        // The status is 200 but the body has no address. A successful status alone must not lead
        // to a chat message with nothing to show.
        backend.override({{"path", "/profile/upload"}, {"status", 200}, {"body", "{}"}});
        const QString path = file("p.png", pngBytes(100));
        setImagePickerOverride([path]() -> std::optional<QString> { return path; });
        await((*room)->pickAndSendChatImage());
        QCOMPARE((*room)->banners().errorText(), QStringLiteral("تعذر رفع الصورة"));
        QCOMPARE(room->channel().count("chat:send"), 0);
        backend.clearOverrides();
    }

    void picturesTakeTheirOwnTimeLimit()
    {
        VoiceRoomConfig config;
        // Compares the defaults, so the room here is not built with the shortened test config.
        QCOMPARE(config.uploadLimit.count() > kApiTimeout.count(), true);
        // Built before the general limit shrinks, so that signing in still runs under the usual
        // one.
        auto room = vipRoom();
        setApiTimeout(std::chrono::milliseconds(200));
        backend.override({{"path", "/profile/upload"}, {"delayMs", 500}});
        const QString path = file("p.png", pngBytes(100));
        setImagePickerOverride([path]() -> std::optional<QString> { return path; });
        await((*room)->pickAndSendChatImage());
        // The limit is shared by the whole process and a failed check returns from the function at
        // once, so it is put back before the first check that follows.
        setApiTimeout(kApiTimeout);
        backend.clearOverrides();
        // The general limit of 200 ms did not cut the 500 ms upload short.
        QVERIFY2((*room)->banners().errorText().isEmpty(),
                 qPrintable((*room)->banners().errorText()));
        QCOMPARE(room->channel().count("chat:send"), 1);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TstChatSend)
#include "tst_chat_send.moc"
