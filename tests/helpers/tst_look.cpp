// Look and emoji helpers: avatar numbers, the room background layers, theme and status
// tables, the pure-emoji test and emoji addresses; and the records' read defaults.

#include "platform/base/assets.h"
#include "shell/emoji_helpers.h"
#include "shell/look_helpers.h"
#include "shell/session_records.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace tilmo;

namespace {

// Turns a table cell into a JSON value. The text is wrapped in brackets because a JSON document is
// parsed from an array or object, and first() takes the value out again: "35" is read as [35] and
// gives the number 35, while "\"35\"" gives a string. "null" gives Null, which differs from the
// Undefined of a missing key.
QJsonValue json(const char *text)
{
    // "undefined" stands for a missing key.
    if (qstrcmp(text, "undefined") == 0)
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// Sum of the three channels, from 0 for black to 765 for white; alpha is left out.
int brightness(const QImage &img, QPoint at)
{
    const QColor c = img.pixelColor(at);
    return c.red() + c.green() + c.blue();
}

} // namespace

class TstLookHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    // Whole numbers, also as text, are held to the range 1 to 34: -4 gives 1 and 35 gives 34. What
    // is not a whole number falls back to 1.
    void avatarNumber_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("number");
        QTest::newRow("null") << "null" << 1;
        QTest::newRow("missing") << "undefined" << 1;
        QTest::newRow("empty text") << "\"\"" << 1;
        QTest::newRow("non-numeric text") << "\"lion\"" << 1;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-4" << 1;
        QTest::newRow("35") << "35" << 34;
        QTest::newRow("text 99") << "\"99\"" << 34;
        QTest::newRow("7") << "7" << 7;
        QTest::newRow("text 7") << "\"7\"" << 7;
        // A fraction is not cut down to 3; it counts as no number and gives the fallback.
        QTest::newRow("fraction") << "3.5" << 1;
        QTest::newRow("bool") << "true" << 1;
        // Too large for a 32-bit int, so it is treated as unreadable and gives 1, not the upper
        // bound of 34 that "99" gets.
        QTest::newRow("huge") << "\"99999999999999\"" << 1;
    }

    void avatarNumber()
    {
        QFETCH(QString, value);
        QFETCH(int, number);
        const QJsonValue v = json(value.toUtf8().constData());
        QCOMPARE(tilmoAvatarNumber(v), number);
        QCOMPARE(tilmoAvatarAsset(v), QStringLiteral("assets/avatar_%1.png").arg(number));
    }

    void everyAvatarIsBuiltIn()
    {
        // Ties the count to the bundled files: raising kAvatarCount without adding the picture
        // fails here, with the missing path in the message.
        for (int n = 1; n <= look::kAvatarCount; ++n)
            QVERIFY2(!assetPixmap(tilmoAvatarAsset(n)).isNull(), qPrintable(tilmoAvatarAsset(n)));
    }

    void avatarIsRoundOnItsBackdrop()
    {
        // The second argument is a radius, so 20 gives a 40 x 40 picture.
        const QImage seven = tilmoAvatar(7, 20).toImage();
        QCOMPARE(seven.size(), QSize(40, 40));
        // The corner lies about 28 pixels from the centre, beyond the radius of 20, so it must
        // stay fully transparent.
        QCOMPARE(seven.pixelColor(0, 0).alpha(), 0);     // outside the circle
        QCOMPARE(seven.pixelColor(20, 20).alpha(), 255); // inside
        // A number and its text form must give the same pixels, while the next line makes sure the
        // number has an effect at all.
        QCOMPARE(tilmoAvatar(QStringLiteral("7"), 20).toImage(), seven);
        QVERIFY(tilmoAvatar(8, 20).toImage() != seven);

        // A contact sheet of all the built-in faces, for a person to look at.
        QWidget sheet;
        // Seven columns and five rows of 84-pixel cells, room for 35 faces.
        sheet.resize(7 * 84, 5 * 84);
        QImage img(sheet.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xFF080B20));
        QPainter p(&img);
        for (int n = 1; n <= look::kAvatarCount; ++n)
            paintTilmoAvatar(p, QPointF(42 + ((n - 1) % 7) * 84, 42 + ((n - 1) / 7) * 84), n, 38);
        // Painting on the image is finished before it is saved.
        p.end();
        const QString dir = QStringLiteral(TILMO_TEST_BUNDLE_DIR "/../screenshots");
        QDir().mkpath(dir);
        img.save(dir + QStringLiteral("/avatars.png"));
    }

    void backgroundLayers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("usesImage");
        QTest::addColumn<int>("tint");
        QTest::newRow("https") << "\"https://media.example/bg.jpg\"" << true << 34;
        QTest::newRow("plain http") << "\"http://media.example/bg.jpg\"" << false << 153;
        QTest::newRow("empty") << "\"\"" << false << 153;
        QTest::newRow("number") << "5" << false << 153;
        QTest::newRow("missing") << "undefined" << false << 153;
        // The scheme is compared with its letter case, so capitals count as no picture.
        QTest::newRow("https in capitals") << "\"HTTPS://media.example/bg.jpg\"" << false << 153;
    }

    void backgroundLayers()
    {
        QFETCH(QString, url);
        QFETCH(bool, usesImage);
        QFETCH(int, tint);
        const QJsonValue v = json(url.toUtf8().constData());
        QCOMPARE(usesRoomBackgroundImage(v), usesImage);
        QCOMPARE(backgroundTintAlpha(v), tint);
    }

    void failedRoomPictureLeavesTheLoungeUnderTheLightTint()
    {
        auto render = [](const QJsonValue &url) {
            QImage img(320, 180, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            QPainter p(&img);
            // The null pixmap stands for a download that failed or has not finished, so only the
            // address can influence the result.
            paintTilmoBackground(p, img.rect(), url, QPixmap()); // the picture never arrived
            return img;
        };
        // The https address selects the 34 tint even without a picture, and the http one selects
        // 153. With the same lounge underneath, any difference between the images comes from the
        // tint.
        const QImage failedHttps = render(QStringLiteral("https://media.example/none.jpg"));
        const QImage builtIn = render(QStringLiteral("http://media.example/bg.jpg"));
        // Same lounge below, lighter tint over it.
        qint64 lighter = 0;
        // Samples 8 columns by 5 rows, 40 points in all. Only the sum is judged, so points where
        // the lounge is already near black may come out equal.
        for (int x = 10; x < 320; x += 40)
            for (int y = 10; y < 180; y += 40)
                lighter += brightness(failedHttps, {x, y}) - brightness(builtIn, {x, y});
        QVERIFY(lighter > 0);

        QLabel *content = new QLabel(QStringLiteral("المحتوى"));
        // An https address on this machine where no picture is expected, so the widget shows its
        // fallback without depending on an outside server.
        TilmoBackground layers(content, QStringLiteral("https://127.0.0.1:1/none.jpg"));
        layers.resize(640, 360);
        layers.show();
        // The content must fill the background after the resize, not keep its own size hint.
        QCOMPARE(content->geometry(), layers.rect());
        // An empty string means the screenshot passed; otherwise the returned text shows up in the
        // failure. The two rectangles are the left and right halves of the 640 x 360 widget.
        QCOMPARE(test::checkScreenshot(&layers, QStringLiteral("room_background"),
                                       {{QRect(0, 0, 320, 360)}, {QRect(320, 0, 320, 360)}}),
                 QString());
    }

    // Colours are written as 0xAARRGGBB, the layout rgba() returns, so an accidental change of
    // opacity fails too. The light column is true for just three themes: velora_white, soft_cream
    // and soft_gray.
    void roomThemes_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<quint32>("accent");
        QTest::addColumn<quint32>("mid");
        QTest::addColumn<quint32>("deep");
        QTest::addColumn<bool>("light");
        QTest::newRow("emerald_gold")
            << "\"emerald_gold\"" << 0xFF10B981u << 0xFF072B22u << 0xFF041410u << false;
        QTest::newRow("crimson_velora")
            << "\"crimson_velora\"" << 0xFFE11D48u << 0xFF360817u << 0xFF14040Au << false;
        QTest::newRow("ocean_cyan")
            << "\"ocean_cyan\"" << 0xFF00B4D8u << 0xFF072438u << 0xFF04111Cu << false;
        QTest::newRow("sunset_amber")
            << "\"sunset_amber\"" << 0xFFF59E0Bu << 0xFF331E06u << 0xFF140C03u << false;
        QTest::newRow("rose_velvet")
            << "\"rose_velvet\"" << 0xFFEC4899u << 0xFF330A26u << 0xFF140410u << false;
        QTest::newRow("velora_white")
            << "\"velora_white\"" << 0xFF475569u << 0xFFE2E8F0u << 0xFFF8FAFCu << true;
        QTest::newRow("soft_cream")
            << "\"soft_cream\"" << 0xFFB45309u << 0xFFFEF3C7u << 0xFFFEF9EFu << true;
        QTest::newRow("soft_gray")
            << "\"soft_gray\"" << 0xFF4B5563u << 0xFFD1D5DBu << 0xFFE5E7EBu << true;
        QTest::newRow("midnight_black")
            << "\"midnight_black\"" << 0xFFFFD56Bu << 0xFF111114u << 0xFF050507u << false;
        QTest::newRow("velora_purple")
            << "\"velora_purple\"" << 0xFF9D4EDDu << 0xFF170B33u << 0xFF0B041Cu << false;
        // From here on the value names no known theme, and the expected colours are those of
        // velora_purple, which is the default.
        QTest::newRow("missing") << "undefined" << 0xFF9D4EDDu << 0xFF170B33u << 0xFF0B041Cu
                                 << false;
        QTest::newRow("null") << "null" << 0xFF9D4EDDu << 0xFF170B33u << 0xFF0B041Cu << false;
        QTest::newRow("unknown") << "\"royal_gold\"" << 0xFF9D4EDDu << 0xFF170B33u << 0xFF0B041Cu
                                 << false;
        // Names must match exactly. Had case been ignored this would be the light velora_white, so
        // the row also guards the light flag.
        QTest::newRow("other letter case")
            << "\"Velora_White\"" << 0xFF9D4EDDu << 0xFF170B33u << 0xFF0B041Cu << false;
        // The leading space is not trimmed, so this falls back as well.
        QTest::newRow("spaces around")
            << "\" soft_gray\"" << 0xFF9D4EDDu << 0xFF170B33u << 0xFF0B041Cu << false;
        QTest::newRow("number") << "3" << 0xFF9D4EDDu << 0xFF170B33u << 0xFF0B041Cu << false;
    }

    void roomThemes()
    {
        QFETCH(QString, theme);
        QFETCH(quint32, accent);
        QFETCH(quint32, mid);
        QFETCH(quint32, deep);
        QFETCH(bool, light);
        // The spec and the light flag come from separate functions given the same value; checking
        // both in one row keeps them in agreement, including on the fallback.
        const QJsonValue v = json(theme.toUtf8().constData());
        const RoomThemeSpec spec = roomThemeSpec(v);
        QCOMPARE(spec.accent.rgba(), accent);
        QCOMPARE(spec.mid.rgba(), mid);
        QCOMPARE(spec.deep.rgba(), deep);
        QCOMPARE(isLightRoomTheme(v), light);
    }

    // Null, unknown and wrongly cased values share the expected results of "online", so a status
    // this build does not know shows the user as available.
    void userStatuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<quint32>("color");
        QTest::newRow("busy") << "\"busy\""
                              << "مشغول"
                              << "do_not_disturb_on" << 0xFFFF4D6Du;
        QTest::newRow("away") << "\"away\""
                              << "في الخارج"
                              << "directions_walk" << 0xFFF59E0Bu;
        QTest::newRow("eating") << "\"eating\""
                                << "بياكل"
                                << "restaurant" << 0xFFFF9F43u;
        QTest::newRow("driving") << "\"driving\""
                                 << "سايق العربية"
                                 << "directions_car" << 0xFF35D9FFu;
        QTest::newRow("sleeping") << "\"sleeping\""
                                  << "نايم"
                                  << "bedtime" << 0xFFA78BFAu;
        QTest::newRow("online") << "\"online\""
                                << "متاح"
                                << "circle" << 0xFF2ECC71u;
        QTest::newRow("null") << "null"
                              << "متاح"
                              << "circle" << 0xFF2ECC71u;
        QTest::newRow("unknown") << "\"dancing\""
                                 << "متاح"
                                 << "circle" << 0xFF2ECC71u;
        QTest::newRow("capitals") << "\"BUSY\""
                                  << "متاح"
                                  << "circle" << 0xFF2ECC71u;
    }

    void userStatuses()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(quint32, color);
        const UserStatusSpec spec = userStatusSpec(json(status.toUtf8().constData()));
        QCOMPARE(spec.label, label);
        QCOMPARE(spec.icon, icon);
        QCOMPARE(spec.color.rgba(), color);
        // Does not depend on the row; it pins the default chat colour, fully opaque, as a plain
        // number.
        QCOMPARE(kTilmoDefaultChatColor, 0xFFEEF0FFu);
    }

    // A text qualifies when it holds one to four clusters and no letter or digit. White space
    // between clusters is dropped, and the result lists the clusters in order.
    void pureEmojis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("clusters"); // empty: nothing
        QTest::newRow("one smiley") << "😀" << QStringList{"😀"};
        QTest::newRow("two spaced") << "  😀  😂 " << QStringList{"😀", "😂"};
        QTest::newRow("four") << "😀😂🔥👑" << QStringList{"😀", "😂", "🔥", "👑"};
        // One over the limit gives nothing at all, not the first four.
        QTest::newRow("five") << "😀😂🔥👑😍" << QStringList();
        QTest::newRow("with a Latin letter") << "😀a" << QStringList();
        QTest::newRow("with an ASCII digit") << "😀 1" << QStringList();
        // Letters and digits disqualify a text in Arabic script too, not only in ASCII.
        QTest::newRow("with an Arabic letter") << "😀 ح" << QStringList();
        QTest::newRow("with an Arabic-Indic digit") << "😀٣" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("blank") << " \n\t " << QStringList();
        // Heart, variation selector, joiner and fire are four code points but one cluster, so they
        // must come back as a single entry. The skin tone and family rows check the same for other
        // sequences.
        QTest::newRow("fire heart")
            << "\u2764\uFE0F\u200D\U0001F525" << QStringList{"\u2764\uFE0F\u200D\U0001F525"};
        QTest::newRow("skin tone") << "\U0001F44D\U0001F3FD" << QStringList{"\U0001F44D\U0001F3FD"};
        QTest::newRow("family") << "\U0001F468\u200D\U0001F469\u200D\U0001F467"
                                << QStringList{"\U0001F468\u200D\U0001F469\u200D\U0001F467"};
        QTest::newRow("red heart") << "\u2764\uFE0F" << QStringList{"\u2764\uFE0F"};
        // The check is for the absence of letters and digits, not for real emoji, so punctuation
        // passes. Callers must not assume that an entry has an emoji picture.
        QTest::newRow("two exclamation marks") << "!!" << QStringList{"!", "!"};
        // The two regional indicators of a flag are split, so one flag yields two entries and
        // neither is the flag itself.
        QTest::newRow("flag is two")
            << "\U0001F1F8\U0001F1E6" << QStringList{"\U0001F1F8", "\U0001F1E6"};
        // The sequence begins with the ASCII digit 1, so the digit rule rejects the whole text
        // even though it is drawn as one emoji.
        QTest::newRow("keycap holds a digit") << "1\uFE0F\u20E3" << QStringList();
        // Byte order marks at the ends are trimmed and do not become part of a cluster.
        QTest::newRow("byte order mark around") << "\uFEFF😀\uFEFF" << QStringList{"😀"};
    }

    void pureEmojis()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, clusters);
        const std::optional<QStringList> got = extractPureEmojis(text);
        // An empty column stands for "no value". The function must then return an empty optional,
        // not an optional holding an empty list, even for blank text.
        if (clusters.isEmpty()) {
            QVERIFY2(!got, qPrintable(got ? got->join(QLatin1Char('|')) : QString()));
            return;
        }
        // Must come before the dereference below, since reading an empty optional is undefined
        // behaviour.
        QVERIFY(got);
        QCOMPARE(*got, clusters);
    }

    // The path is the code points in lower-case hex joined by underscores. The variation selector
    // fe0f is left out but the joiner 200d stays: 2764 fe0f 200d 1f525 becomes 2764_200d_1f525.
    void emojiAddresses_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("path");
        QTest::newRow("fire heart") << "\u2764\uFE0F\u200D\U0001F525"
                                    << "2764_200d_1f525";
        QTest::newRow("thumbs-up medium") << "\U0001F44D\U0001F3FD"
                                          << "1f44d_1f3fd";
        QTest::newRow("hot beverage") << "\u2615"
                                      << "2615";
        QTest::newRow("red heart") << "\u2764\uFE0F"
                                   << "2764";
        // Stored as the two UTF-16 units d83d and de00; the path must hold the one code point
        // 1f600, not the surrogates.
        QTest::newRow("grinning") << "😀"
                                  << "1f600";
    }

    void emojiAddresses()
    {
        QFETCH(QString, emoji);
        QFETCH(QString, path);
        QCOMPARE(emojiCodePath(emoji), path);
        const QString url = animatedEmojiUrl(emoji);
        QVERIFY(url.startsWith(QLatin1String("https://")));
        QVERIFY(url.endsWith(QStringLiteral("/s/e/notoemoji/latest/") + path +
                             QStringLiteral("/512.webp")));
    }

    // Uses the one table shared by the process. The size check holds only while nothing has added
    // to it earlier, and the two additions made here stay for whatever runs later in the process.
    void emojiCountsStartFromTheSeeds()
    {
        EmojiCountTable &table = tilmoEmojiCounts();
        const QStringList seeds{
            "\u2764\uFE0F", "😂", "🔥", "👑", "😍", "👍", "🌹", "☕", "🎧", "✨", "💯", "🎉"};
        QCOMPARE(table.entries().size(), seeds.size());
        // Both the order of the seeds and their starting count of 1 are fixed, so reordering the
        // built-in list fails here.
        for (int i = 0; i < seeds.size(); ++i) {
            QCOMPARE(table.entries()[i].first, seeds[i]);
            QCOMPARE(table.entries()[i].second, 1);
        }
        // A known emoji goes from 1 to 2, while a new one is appended at the end with a count of
        // 1.
        table.add(QStringLiteral("🔥"));
        table.add(QStringLiteral("🦋"));
        QCOMPARE(table.count(QStringLiteral("🔥")), 2);
        QCOMPARE(table.entries().last(), (QPair<QString, int>(QStringLiteral("🦋"), 1)));
        // Same address, so every caller shares the counts and gets no copy.
        QCOMPARE(&tilmoEmojiCounts(), &table);
    }

    // How loosely typed server fields are read: counts accept whole numbers or their text, flags
    // accept only real JSON booleans, and anything else gives the default.
    void roomRecordDefaults_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<int>("online");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<bool>("welcome");
        QTest::addColumn<QString>("id");
        QTest::newRow("empty map") << "{}" << 0 << false << false << "none" << true << "";
        QTest::newRow("counts as text") << R"({"online_count":"21","id":"music-3"})" << 21 << false
                                        << false << "none" << true << "music-3";
        // Two rules in one row: an unreadable count becomes 0, and a numeric id is returned as the
        // text "7".
        QTest::newRow("count not an integer")
            << R"({"online_count":"x","id":7})" << 0 << false << false << "none" << true << "7";
        // Gives 0, not 3: a fraction is not cut down to a whole number.
        QTest::newRow("fractional count")
            << R"({"online_count":3.5})" << 0 << false << false << "none" << true << "";
        // The text "true" and the number 1 do not set a flag. Likewise 0 does not switch the
        // welcome off, so it keeps its default of true.
        QTest::newRow("only true counts")
            << R"({"closed":"true","protected":1,"welcome_enabled":0})" << 0 << false << false
            << "none" << true << "";
        QTest::newRow("true flags") << R"({"closed":true,"protected":true,"welcome_enabled":false})"
                                    << 0 << true << true << "none" << false << "";
        // The leading space and the capital are kept, so code comparing tiers has to normalise the
        // value itself.
        QTest::newRow("tier kept as stored") << R"({"vip_tier":" King","online_count":12})" << 12
                                             << false << false << " King" << true << "";
        // An explicit null reads like a missing key, giving "none" and not an empty string.
        QTest::newRow("null tier")
            << R"({"vip_tier":null})" << 0 << false << false << "none" << true << "";
    }

    void roomRecordDefaults()
    {
        QFETCH(QString, room);
        QFETCH(int, online);
        QFETCH(bool, closed);
        QFETCH(bool, locked);
        QFETCH(QString, tier);
        QFETCH(bool, welcome);
        QFETCH(QString, id);
        const RoomInfo info(QJsonDocument::fromJson(room.toUtf8()).object());
        QCOMPARE(info.onlineCount(), online);
        QCOMPARE(info.closed(), closed);
        QCOMPARE(info.isProtected(), locked);
        QCOMPARE(info.vipTier(), tier);
        QCOMPARE(info.welcomeEnabled(), welcome);
        QCOMPARE(info.id(), id);
        // No row sets a microphone count, so each one checks the default of 4.
        QCOMPARE(info.micCount(), 4);
    }

    void roomCopiesAreIndependent()
    {
        const RoomInfo listed(QJsonObject{{QStringLiteral("id"), 1},
                                          {QStringLiteral("theme"), QStringLiteral("ocean_cyan")}});
        // Copying must not tie the two records together: a later set() on the copy may not show
        // through in the listed one.
        RoomInfo copy = listed;
        copy.set(QStringLiteral("theme"), QStringLiteral("soft_gray"));
        QCOMPARE(listed.theme().toString(), QStringLiteral("ocean_cyan"));
        QCOMPARE(copy.theme().toString(), QStringLiteral("soft_gray"));
        // idValue() keeps the JSON type, a number here, whereas id() in the test above returns
        // text.
        QCOMPARE(listed.idValue(), QJsonValue(1));
    }
};

QTEST_MAIN(TstLookHelpers)
#include "tst_look.moc"
