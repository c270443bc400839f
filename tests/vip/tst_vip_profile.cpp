// The VIP profile against the backend double: loading and the error view, the like toggle in
// place with its in-flight guard, uploads that are refused or sent, the editor's save, the
// record's reading rules, and the dialog and sheet forms as a person sees them.
#include "platform/base/failure_text.h"
#include "platform/io/image_picker.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "shell/api.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/screenshot_check.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_clock.h"
#include "vip/vip_profile.h"
#include "vip/vip_profile_editor.h"
#include "vip/vip_profile_header.h"
#include "vip/vip_profile_record.h"
#include "vip/vip_profile_tabs.h"
#include "vip/vip_profile_view.h"
#include "vip/vip_profile_widgets.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <cmath>

using namespace tilmo;
using namespace tilmo::test;
using namespace tilmo::vipprofile;

namespace {

// As the room sends the profile's requests: an ordered body as it is, an upload with its limit.
QCoro::Task<QJsonValue> restAs(QString token, VipRequest request)
{
    // A request without data goes out with no body; the backend double logs these profile loads as
    // GET. Token and request are taken by value because this is a coroutine: its frame then keeps
    // its own copies while it waits, whatever has become of the caller's.
    if (!request.data)
        co_return co_await api(std::move(request.path), std::nullopt, token);
    // QJsonObject keeps its keys sorted, so a request that cares about key order cannot travel as
    // one. It is encoded here by hand in the order given and handed over as ready JSON text.
    // editorSaveCallsBackAndReloads reads the raw body to check that order.
    if (!request.keyOrder.isEmpty()) {
        JsonText body{encodeJsonObjectInOrder(*request.data, request.keyOrder)};
        co_return co_await api(std::move(request.path), std::move(body), token);
    }
    // An upload brings its own time limit, which is passed on as the last argument. Without it the
    // request would fall back to the limit set by setApiTimeout, and slowUploadIsStoredAndShown
    // would fail: it answers after 900 ms with that limit at 300.
    if (request.limit)
        co_return co_await api(std::move(request.path), QJsonValue(*request.data), token,
                               *request.limit);
    co_return co_await api(std::move(request.path), QJsonValue(*request.data), token);
}

// Binds a session token to the request function the view expects. The lambda is a plain function
// that starts a coroutine and returns its task, so nothing in the coroutine refers to the closure
// or its captured token once the call has returned.
VipRestCall callAs(const QString &token)
{
    return [token](VipRequest request) {
        return restAs(token, std::move(request));
    };
}

// Makes a real, readable 4 by 4 PNG and pads it with zero bytes after its end until it has the
// size asked for. The size is a minimum: if the encoded picture is already longer than total,
// nothing is cut off. This lets the upload tests hit the byte limit exactly, or pass it by one,
// with a file that still reads as a picture.
QByteArray pngBytes(qsizetype total)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (bytes.size() < total)
        bytes.append(QByteArray(total - bytes.size(), '\0'));
    return bytes;
}

// A window with its overlay, as the room's screen is.
struct Host
{
    // The direction is set to right to left before the window is shown, because the tests of tile
    // order, swipes and sliding pages depend on it. A test declares its Host before any view it
    // puts in the frame, so at the end of the test the view is destroyed first and the frame after
    // it.
    explicit Host(QSize size)
    {
        frame.resize(size);
        frame.setLayoutDirection(Qt::RightToLeft);
        frame.show();
        overlay = frame.overlay();
    }
    ui::AppFrame frame;
    ui::Overlay *overlay;
};

} // namespace

// Each test function runs once for each row of its _data function, with init() before and
// cleanup() after every run. The backend and the temporary directory live for the whole run, while
// the sessions, overrides and request log belong to one row. The tests count requests exactly, so
// they rely on init() resetting the backend: a request left over from an earlier row would break
// them.
class TstVipProfile : public QObject
{
    Q_OBJECT
    BackendDouble backend;
    // Shared by all rows, so a file name used twice, such as c.png, is written over by the later
    // row.
    QTemporaryDir files;
    // These are session tokens, not tiers. Most view tests open account 102: with king it is the
    // member's own profile, with queen it is a visit. That choice decides whether the editor, the
    // uploads and the delete bins are offered, or the like button and the VIP offer.
    QString king;  // master_ali, account 102
    QString queen; // sara_admin, account 103

    // Writes the bytes under the temporary directory and returns the full path for the picker
    // override. Opening for writing empties an existing file first, and the QFile closes as the
    // function returns, so the whole content is on disk by the time the caller uses the path.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Counts logged requests whose method and path both match exactly. The path is compared as the
    // server logged it, percent signs included, which is what accountIdIsOnePathSegment relies on.
    int requestCount(const QString &method, const QString &path)
    {
        int n = 0;
        for (const QJsonValue &r : backend.requests()) {
            const QJsonObject o = r.toObject();
            // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
            n += o.value("method").toString() == method && o.value("path").toString() == path;
        }
        return n;
    }
    // Walks the whole log and keeps overwriting the result, so the last request to the path wins;
    // with no such request the text is empty. The body is left unparsed because parsing into a
    // QJsonObject would lose the order of the keys.
    QString lastRawBody(const QString &path)
    {
        QString body;
        for (const QJsonValue &r : backend.requests())
            if (r.toObject().value("path").toString() == path)
                body = r.toObject().value("body").toString();
        return body;
    }
    // Like lastRawBody, but parsed. No request, or a body that is not a JSON object, gives an
    // empty object, so a comparison against expected fields fails instead of crashing.
    QJsonObject lastBody(const QString &path)
    {
        QJsonObject body;
        for (const QJsonValue &r : backend.requests())
            if (r.toObject().value("path").toString() == path)
                body = QJsonDocument::fromJson(r.toObject().value("body").toString().toUtf8())
                           .object();
        return body;
    }
    // A view on its own in a host, loaded.
    std::unique_ptr<TilmoVipProfileView> openView(Host &host, const QString &token,
                                                  const QString &accountId,
                                                  std::function<void()> updated = {})
    {
        // The view starts loading by itself; nothing here calls load(). That first request is why
        // tests without a reload expect exactly one GET of the profile, and tests with one reload
        // expect two.
        auto view = std::make_unique<TilmoVipProfileView>(accountId, callAs(token),
                                                          std::move(updated), true, &host.frame);
        view->setGeometry(host.frame.rect());
        view->show();
        view->raise();
        // loading() goes back to false after a failed load as well as a good one, so this wait
        // says nothing about the outcome. A test that needs the record or the error text checks
        // showing() next.
        waitUntil([&] { return !view->loading(); });
        return view;
    }

private Q_SLOTS:
    // Runs once, before the first test. If a check fails here, Qt Test skips the test functions,
    // so none of them runs without a backend or a place for its files.
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
        QVERIFY(files.isValid());
    }
    // Both members sign in again for each row, after the reset, so the tokens belong to the
    // backend's current state. Signing in before the reset would leave the tests holding tokens
    // from the state just thrown away.
    void init()
    {
        backend.reset();
        king = backend.signInMember(1, "master_ali", "master-pass").value("token").toString();
        queen = backend.signInMember(1, "sara_admin", "admin-pass").value("token").toString();
    }
    // The picker override and the request limit are global settings. They are put back here and
    // not at the end of each test because a failed QVERIFY or QCOMPARE returns from the test
    // function at once, and a 300 ms limit left behind would disturb the rows that follow.
    void cleanup()
    {
        setImagePickerOverride({});
        setApiTimeout(kApiTimeout);
    }

    // One JSON value per row is tried in several fields. The avatar falls back to 1 and the counts
    // to 0, so each row states both results: the number 12 and the text "12" read as 12
    // everywhere, while 12.5, letters, empty text and null give 1 and 0.
    void readsRecordValuesWithDefaults_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("avatar");
        QTest::addColumn<int>("days");
        QTest::newRow("number") << QJsonValue(12) << 12 << 12;
        QTest::newRow("numeric text") << QJsonValue("12") << 12 << 12;
        // A fraction is not rounded or cut to 12; it counts as unreadable and takes the default.
        QTest::newRow("fraction") << QJsonValue(12.5) << 1 << 0;
        QTest::newRow("letters") << QJsonValue("x") << 1 << 0;
        QTest::newRow("empty text") << QJsonValue("") << 1 << 0;
        QTest::newRow("null") << QJsonValue() << 1 << 0;
    }
    void readsRecordValuesWithDefaults()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, avatar);
        QFETCH(int, days);
        // The same value goes into the avatar, the days left, the views and the bans. The days
        // column therefore serves as the expected result for the views too, and a 0 there also
        // marks the rows in which the ban count is shown as the clean text.
        const VipProfileRecord r(QJsonObject{
            {"avatar", value},
            {"daysRemaining", value},
            {"stats", QJsonObject{{"views", value}, {"bans", value}}},
        });
        QCOMPARE(r.avatar(), avatar);
        QCOMPARE(r.daysRemaining(), days);
        QCOMPARE(r.views(), days);
        // No bans, or none readable, is a clean record.
        QCOMPARE(statValueText(QString::fromUtf8("الحظر"), r.bans()),
                 days == 0 ? QString::fromUtf8("نظيف ✓") : QStringLiteral("12"));
    }

    // Covers what a record gives when fields are missing, and the fields whose reading is stricter
    // or looser than one would expect.
    void readsFlagsTextsAndArrays()
    {
        // With no fields at all, each getter still has an answer: a null account id and not 0, the
        // tier "none", a default effect and theme, no age, no photos. The song's address stays
        // empty and does not become the bare server address.
        const VipProfileRecord empty{QJsonObject{}};
        QCOMPARE(empty.accountId(), QJsonValue(QJsonValue::Null));
        QCOMPARE(empty.tier(), QStringLiteral("none"));
        QCOMPARE(empty.effect(), QStringLiteral("lightning"));
        QCOMPARE(empty.theme(), QStringLiteral("velora_velvet"));
        QVERIFY(!empty.age());
        QVERIFY(empty.photos().isEmpty());
        QCOMPARE(empty.songUrl("http://h"), QString());

        const VipProfileRecord r(QJsonObject{
            {"vipTier", "queen"},
            {"hasLiked", "true"}, // only JSON true counts
            {"canEdit", true},
            {"age", 0},
            {"profileSongTitle", "  اسم  "},
            {"profileSongUrl", "/media/a.mp3"},
            {"bio", "   "},
        });
        // The record names no effect, so the default comes from the tier: butterflies for a queen,
        // while the empty record above falls back to lightning. updateRequestReadsAge finds
        // lightning for a king.
        QCOMPARE(r.effect(), QStringLiteral("butterflies"));
        QVERIFY(!r.hasLiked());
        QVERIFY(r.canEdit());
        // Age 0 is a value and is kept as the text "0". Only a missing or null age counts as none,
        // which the last check of this test confirms for null.
        QCOMPARE(r.age(), std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(r.songTitle(), QString::fromUtf8("اسم"));
        QCOMPARE(r.songUrl("http://h"), QStringLiteral("http://h/media/a.mp3"));
        QVERIFY(profileBlank(r.value("bio")));
        QVERIFY(!VipProfileRecord(QJsonObject{{"age", QJsonValue()}}).age());
    }

    // The record starts with 5 likes and 3 views. A reply without a usable count leaves the 5, the
    // text "4" is read as 4, and a liked field that is not a JSON bool counts as not liked, even
    // when it is 1.
    void appliesLikeReplyInPlace_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<int>("likes");
        QTest::newRow("liked with count")
            << QJsonObject{{"liked", true}, {"likesCount", 8}} << true << 8;
        QTest::newRow("count missing keeps it") << QJsonObject{{"liked", true}} << true << 5;
        QTest::newRow("count null keeps it")
            << QJsonObject{{"liked", false}, {"likesCount", QJsonValue()}} << false << 5;
        QTest::newRow("liked not a bool")
            << QJsonObject{{"liked", 1}, {"likesCount", "4"}} << false << 4;
    }
    void appliesLikeReplyInPlace()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, liked);
        QFETCH(int, likes);
        VipProfileRecord r(QJsonObject{{"stats", QJsonObject{{"likes", 5}, {"views", 3}}}});
        // The reply is merged into the record held in memory. The views must still be 3
        // afterwards: replacing the whole stats object with the reply would lose them.
        r.applyLike(reply);
        QCOMPARE(r.hasLiked(), liked);
        QCOMPARE(r.likes(), likes);
        QCOMPARE(r.views(), 3);
    }

    // Small text helpers, checked at their edges. The date helpers work on the text alone and do
    // not shift it to another time zone, so the result does not depend on where the test runs.
    void textRules()
    {
        // The extension is what follows the last dot, in lower case. A name without a dot is
        // returned whole, as "cover" shows.
        QCOMPARE(uploadExtension("Photo.JPEG"), QStringLiteral("jpeg"));
        QCOMPARE(uploadExtension("archive.tar.gz"), QStringLiteral("gz"));
        QCOMPARE(uploadExtension("cover"), QStringLiteral("cover"));
        // The T becomes a space, and the fraction and the zone letter are dropped. Text without a
        // time part passes through unchanged.
        QCOMPARE(visitTimeText("2025-03-01T18:04:09.120Z"), QStringLiteral("2025-03-01 18:04:09"));
        QCOMPARE(visitTimeText("2025-03-01"), QStringLiteral("2025-03-01"));
        // A post shows the date part alone. Text that is not in this form, such as the Arabic word
        // for yesterday, is shown as it stands.
        QCOMPARE(postDateText("2025-03-01T18:04:09Z"), QStringLiteral("2025-03-01"));
        QCOMPARE(postDateText("أمس"), QString::fromUtf8("أمس"));
        // Content is trimmed, and without a picture the imageUrl key is left out altogether. With
        // a picture the content may be empty but its key is still sent.
        QCOMPARE(profilePostRequest("  hi ", std::nullopt), (QJsonObject{{"content", "hi"}}));
        QCOMPARE(profilePostRequest("   ", QStringLiteral("/media/p.png")),
                 (QJsonObject{{"content", ""}, {"imageUrl", "/media/p.png"}}));
    }

    // The age field is free text. Spaces around it are ignored, and Western, Arabic-Indic and
    // Eastern Arabic-Indic digits are all read, even mixed in one number. What does not form a
    // whole number is sent as null, which is also how an age is cleared.
    void updateRequestReadsAge_data()
    {
        QTest::addColumn<QString>("age");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("spaces around") << " 25 " << QJsonValue(25);
        QTest::newRow("empty") << "" << QJsonValue(QJsonValue::Null);
        QTest::newRow("letters") << "abc" << QJsonValue(QJsonValue::Null);
        QTest::newRow("fraction") << "25.5" << QJsonValue(QJsonValue::Null);
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("٢٥") << QJsonValue(25);
        QTest::newRow("Eastern Arabic-Indic digits") << QString::fromUtf8("۲") << QJsonValue(2);
        QTest::newRow("Arabic-Indic with spaces") << QString::fromUtf8(" ٣١ ") << QJsonValue(31);
        QTest::newRow("mixed scripts") << QString::fromUtf8("2٥") << QJsonValue(25);
    }
    void updateRequestReadsAge()
    {
        QFETCH(QString, age);
        QFETCH(QJsonValue, sent);
        // The record has nothing but a tier, so the other fields of the edits come from the
        // record's defaults. The request must still be complete: ten keys, with the default effect
        // and theme written out and the missing flag sent as a real false.
        VipProfileEdits e = editsFor(VipProfileRecord(QJsonObject{{"vipTier", "king"}}));
        e.age = age;
        e.bio = "  نبذة ";
        const QJsonObject body = profileUpdateRequest(e);
        QCOMPARE(body.value("age"), sent);
        QCOMPARE(body.size(), 10);
        // QJsonObject::keys() comes back sorted, so the key list is sorted before comparing. This
        // proves that both hold the same keys, none missing and none extra; the order on the wire
        // is checked in editorSaveCallsBackAndReloads.
        QStringList order = profileUpdateKeys();
        order.sort();
        QCOMPARE(order, body.keys());
        QCOMPARE(body.value("bio").toString(), QString::fromUtf8("نبذة"));
        QCOMPARE(body.value("profileEffect").toString(), QStringLiteral("lightning"));
        QCOMPARE(body.value("profileTheme").toString(), QStringLiteral("velora_velvet"));
        QCOMPARE(body.value("stealthVisit"), QJsonValue(false));
    }

    // A visitor's view of the seeded profile of master_ali. The numbers in the tab labels are the
    // lengths of the seeded lists, so a change to the double's seed data has to be followed here
    // and in the tests that count photos and posts.
    void loadsTheProfileOfAnotherAccount()
    {
        Host host({1280, 720});
        auto view = openView(host, queen, "102");
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Profile);
        QCOMPARE(view->profile()->nickname(), QStringLiteral("master_ali"));
        QCOMPARE(view->profile()->tier(), QStringLiteral("king"));
        // The like button and the VIP offer are for visitors; the editor for the owner only.
        QVERIFY(view->findChild<QAbstractButton *>("profileLike"));
        QVERIFY(view->findChild<QAbstractButton *>("profileVipOffer"));
        QVERIFY(!view->findChild<QAbstractButton *>("profileEdit"));
        QVERIFY(view->findChild<QWidget *>("profileDays"));
        auto *tabs = view->findChild<ProfileTabBar *>();
        QVERIFY(tabs);
        QCOMPARE(tabs->labels(),
                 (QStringList{QString::fromUtf8("الصور (2)"), QString::fromUtf8("البوستات (1)"),
                              QString::fromUtf8("الزوار (2)")}));
        QCOMPARE(requestCount("GET", "/profile/102"), 1);
    }

    // The counterpart of the visitor's view: same account, but opened with the owner's token. The
    // upload tile shows that the gallery, too, can be changed by the owner.
    void ownProfileOffersEditNotLike()
    {
        Host host({1280, 720});
        auto view = openView(host, king, "102");
        QVERIFY(view->profile()->isOwnProfile());
        QVERIFY(view->findChild<QAbstractButton *>("profileEdit"));
        QVERIFY(!view->findChild<QAbstractButton *>("profileLike"));
        QVERIFY(!view->findChild<QAbstractButton *>("profileVipOffer"));
        QVERIFY(view->findChild<QAbstractButton *>("profileGalleryUpload"));
    }

    // Each row gives the server's record and the named pieces that must and must not be in the
    // header. It fixes what each flag governs on its own: isOwnProfile removes the like button and
    // the VIP offer, canEdit brings the editor, and the tier or the owner role brings the badge.
    void headerPiecesFollowTierAndFlags_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        // This local is a record and hides the member of the same name, which is a token.
        const QJsonObject king{{"vipTier", "king"}, {"nickname", "x"}};
        // Takes the base record by value and lays the extra fields over it, so the rows share one
        // base without changing it. A key present in both takes the extra value.
        auto with = [](QJsonObject o, const QJsonObject &more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                o.insert(it.key(), it.value());
            return o;
        };
        QTest::newRow("king visited")
            << king << QStringList{"profileBadge", "profileDays", "profileLike", "profileVipOffer"}
            << QStringList{"profileEdit", "profileSongButton", "profileSongStrip", "profileBio",
                           "profileQuote"};
        // The owner role brings the badge and the offer even with the tier "none", but there are
        // no days to count down.
        QTest::newRow("owner has no days")
            << QJsonObject{{"vipTier", "none"}, {"role", "owner"}}
            << QStringList{"profileBadge", "profileVipOffer"} << QStringList{"profileDays"};
        // A tier the app does not know is treated like no tier: no badge, no days and no offer,
        // while the like button and the name remain.
        QTest::newRow("no tier") << QJsonObject{{"vipTier", "gold"}}
                                 << QStringList{"profileLike", "profileName"}
                                 << QStringList{"profileBadge", "profileDays", "profileVipOffer"};
        // Being one's own profile is not enough for the edit button; without canEdit it is
        // missing. The next row shows the reverse, a visitor with canEdit who gets both the edit
        // button and the like button.
        QTest::newRow("own without edit right")
            << with(king, {{"isOwnProfile", true}}) << QStringList{"profileBadge"}
            << QStringList{"profileLike", "profileVipOffer", "profileEdit"};
        QTest::newRow("editable by a visitor")
            << with(king, {{"canEdit", true}}) << QStringList{"profileEdit", "profileLike"}
            << QStringList{};
        QTest::newRow("song, bio and quote")
            << with(king, {{"profileSongUrl", "/media/s.mp3"}, {"bio", "b"}, {"quote", "q"}})
            << QStringList{"profileSongButton", "profileSongStrip", "profileBio", "profileQuote"}
            << QStringList{};
    }
    void headerPiecesFollowTierAndFlags()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        // The canned record replaces the server's answer whoever asks. The view is opened by a
        // visitor in every row, so the own-profile row passes because the flags are read from the
        // record, not worked out from the token.
        backend.override({{"path", "/profile/102"},
                          {"status", 200},
                          {"body", QString::fromUtf8(QJsonDocument(record).toJson())}});
        Host host({1280, 720});
        auto view = openView(host, queen, "102");
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Profile);
        for (const QString &name : shown)
            QVERIFY2(view->findChild<QWidget *>(name), qPrintable(name));
        // A piece that does not apply must not exist at all: findChild also finds hidden widgets,
        // so hiding it would fail here.
        for (const QString &name : absent)
            QVERIFY2(!view->findChild<QWidget *>(name), qPrintable(name));
        // None of these records gives the days left, so where the label appears it shows the
        // default of 0.
        if (auto *days = view->findChild<QLabel *>("profileDays"))
            QCOMPARE(days->text(), QString::fromUtf8("متبقي 0 يوم"));
    }

    // An account id is data, so characters that mean something in an address are percent-encoded
    // before it goes into the path. Here "../admin/state?x=1#y" must arrive as
    // "..%2Fadmin%2Fstate%3Fx%3D1%23y". Left as it is, the slashes would lead to another path, and
    // the question mark and the hash would cut off the rest as a query and a fragment.
    void accountIdIsOnePathSegment()
    {
        Host host({1280, 720});
        auto view = openView(host, queen, "../admin/state?x=1#y");
        QCOMPARE(requestCount("GET", "/profile/../admin/state"), 0);
        QCOMPARE(requestCount("GET", "/profile/..%2Fadmin%2Fstate%3Fx%3D1%23y"), 1);
        // No account has this id, so the load ends in the error view.
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Error);
    }

    // The server's own text is shown when it gives one. An empty error text, or a good status
    // whose body is not an object, falls back to the general load message, so the error view is
    // not left blank.
    void errorViewShowsTheServerText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << 403 << R"({"error":"البروفايل مخفي"})"
                                 << QString::fromUtf8("البروفايل مخفي");
        QTest::newRow("refused without text")
            << 400 << R"({"error":""})" << QString::fromUtf8(kLoadFailed);
        QTest::newRow("a list, not a record") << 200 << "[]" << QString::fromUtf8(kLoadFailed);
    }
    void errorViewShowsTheServerText()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        backend.override({{"path", "/profile/102"}, {"status", status}, {"body", body}});
        Host host({1280, 720});
        auto view = openView(host, queen, "102");
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Error);
        auto *text = view->findChild<QLabel *>("profileErrorText");
        QVERIFY(text);
        QVERIFY(text->isVisible());
        QCOMPARE(text->text(), shown);
        // The view asks to be closed through a signal and leaves the closing to whoever opened it.
        // The spy has to be connected before the click, or it would miss the signal.
        QSignalSpy closed(view.get(), &TilmoVipProfileView::closeRequested);
        QTest::mouseClick(static_cast<QPushButton *>(view->errorCloseButton()), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
    }

    // A reload whose answer is not a record shows the error view; the record loaded before
    // stays in the view but is not shown.
    void reloadOfAnotherShapeShowsTheError()
    {
        Host host({1280, 720});
        auto view = openView(host, queen, "102");
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Profile);
        // Set after the first load, so the view already holds a good record when the wrong shape
        // arrives. Set earlier, it would only repeat the list row of errorViewShowsTheServerText.
        backend.override({{"path", "/profile/102"}, {"status", 200}, {"body", "[1, 2]"}});
        await(view->load());
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Error);
        // showing() decides what is on screen, not whether a record is held. Code that finds a
        // non-null profile() must not conclude that the profile is being shown.
        QVERIFY(view->profile());
        auto *text = view->findChild<QLabel *>("profileErrorText");
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->text(), QString::fromUtf8(kLoadFailed));
        // The next good answer shows the profile again.
        backend.clearOverrides();
        await(view->load());
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Profile);
    }

    // A time-out and a reply that is not JSON are said in the app's own words wherever the
    // profile shows a failure: the error view, the like's notice, the editor's status.
    void failuresAreSaidInTheAppsWords_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("shown");
        const QString timeout = QString::fromUtf8(failure_sentences::kTimeout);
        const QString badReply = QString::fromUtf8(failure_sentences::kBadReply);
        // An answer far past the short limit: however slow the machine, the limit comes first.
        const QJsonObject slow{{"delayMs", 5000}};
        // The status is 200 on purpose: success is not judged by the status alone, and a page from
        // something between app and server must count as a bad reply.
        const QJsonObject html{{"status", 200},
                               {"contentType", "text/html"},
                               {"body", "<html><body>Bad gateway</body></html>"}};
        for (const QString where : {"load", "like", "save"})
            QTest::addRow("%s timed out", qPrintable(where)) << where << slow << timeout;
        // The cover upload is in this list but not in the time-out list above. An upload carries
        // its own longer limit, so the 300 ms set in the test would not cut it short.
        for (const QString where : {"load", "like", "save", "cover upload"})
            QTest::addRow("%s answered with a page", qPrintable(where))
                << where << html << badReply;
        // Contrast to the other rows: a refusal that the server words itself reaches the reader
        // unchanged.
        QTest::newRow("load refused in Arabic")
            << "load" << QJsonObject{{"status", 403}, {"body", R"({"error":"البروفايل مخفي"})"}}
            << QString::fromUtf8("البروفايل مخفي");
    }
    void failuresAreSaidInTheAppsWords()
    {
        QFETCH(QString, where);
        QFETCH(QJsonObject, rule);
        QFETCH(QString, shown);
        Host host({1280, 720});
        // The editor is offered to the owner, so the save and cover rows open the profile as king;
        // loading and liking are tried as a visitor.
        const bool own = where == "save" || where == "cover upload";
        auto view = openView(host, own ? king : queen, "102");
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Profile);
        const QString path = where == "load"   ? "/profile/102"
                             : where == "like" ? "/profile/like"
                             : where == "save" ? "/profile/update"
                                               : "/profile/upload";
        // The rules in the rows carry no path, since one rule serves several places; it is filled
        // in here. The rule and the short limit come after the view has opened, so the first load
        // is an ordinary one and just the action under test fails.
        rule.insert("path", path);
        backend.override(rule);
        // Short enough that a delayed answer is too late; an answer that is not delayed has
        // the usual limit, which a slow or sanitized run still answers within.
        if (rule.contains("delayMs"))
            setApiTimeout(std::chrono::milliseconds(300));
        if (where == "load") {
            await(view->load());
            QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Error);
            QCOMPARE(view->findChild<QLabel *>("profileErrorText")->text(), shown);
            return;
        }
        if (where == "like") {
            await(view->toggleLike());
            QCOMPARE(host.overlay->lastSnackBarText(), shown);
            return;
        }
        // The task behind openEditModal ends when the editor is closed, so awaiting it here would
        // leave nobody to press the buttons. It is left running and the test looks for the editor
        // in the overlay.
        detach(view->openEditModal());
        QWidget *editor = nullptr;
        QVERIFY(waitUntil(
            [&] { return (editor = host.overlay->findChild<QWidget *>("profileEditor")); }));
        auto *status = editor->findChild<QLabel *>("editorStatus");
        if (where == "save") {
            QTest::mouseClick(editor->findChild<QPushButton *>("editorSave"), Qt::LeftButton);
        } else {
            // The local variable hides the helper method of the same name inside its own
            // initialiser, hence the this->.
            const QString file = this->file("c.png", pngBytes(64));
            setImagePickerOverride([file] { return std::optional<QString>(file); });
            QTest::mouseClick(editor->findChild<QPushButton *>("editorUpload_cover"),
                              Qt::LeftButton);
        }
        // The status label changes when the answer has been handled, so it is polled. On failure
        // the message prints the text it last held.
        QVERIFY2(waitUntil([&] { return status->text() == shown; }, 5000),
                 qPrintable(status->text()));
    }

    void likeTogglesInPlaceOnce()
    {
        Host host({1280, 720});
        int updated = 0;
        auto view = openView(host, queen, "102", [&] { ++updated; });
        // The delay keeps the first request under way long enough for the second press to fall
        // inside it. Without it the guard might already be released and the test would show
        // nothing.
        backend.override({{"path", "/profile/like"}, {"delayMs", 300}});
        detach(view->toggleLike());
        // Checked with no wait in between: the flag must be set before toggleLike first suspends.
        // If it were set any later, a second press could slip in and send another request.
        QVERIFY(view->liking());
        // A second press while the first is on its way sends nothing.
        detach(view->toggleLike());
        QVERIFY(waitUntil([&] { return !view->liking(); }));
        QCOMPARE(requestCount("POST", "/profile/like"), 1);
        // The id is sent as a JSON number although the view was opened with the text "102".
        QCOMPARE(lastBody("/profile/like"), (QJsonObject{{"accountId", 102}}));
        QVERIFY(view->profile()->hasLiked());
        QCOMPARE(view->profile()->likes(), 1);
        auto *like = view->findChild<GlowButton *>("profileLike");
        QVERIFY(like);
        // The count in brackets and the filled icon come from the merged reply. The GET count
        // below is still 1, so the button was refreshed without loading the profile again.
        QCOMPARE(like->text(), QString::fromUtf8("أعجبني (1)"));
        QCOMPARE(like->iconName(), QStringLiteral("favorite"));
        // Neither a reload nor the room's callback.
        QCOMPARE(requestCount("GET", "/profile/102"), 1);
        QCOMPARE(updated, 0);
    }

    void failedLikeKeepsTheRecord()
    {
        Host host({1280, 720});
        auto view = openView(host, queen, "102");
        // A copy of the whole record, so the comparison after the refusal catches a change to any
        // field, not just to the like and its count.
        const QJsonObject before = view->profile()->object();
        backend.override(
            {{"path", "/profile/like"}, {"status", 429}, {"body", R"({"error":"مهلاً"})"}});
        await(view->toggleLike());
        QVERIFY(!view->liking());
        QCOMPARE(view->profile()->object(), before);
        QCOMPARE(host.overlay->lastSnackBarText(), QString::fromUtf8("مهلاً"));
    }

    void galleryTilesOpenAndDelete()
    {
        Host host({1280, 720});
        auto view = openView(host, king, "102");
        auto *grid = view->findChild<GalleryGrid *>();
        QVERIFY(grid);
        // The column count is the width less 28, divided by 200 and rounded up, so a tile is at
        // most 200 wide. A grid 1000 wide gives 972 / 200 = 4.86 and so 5 columns.
        QCOMPARE(grid->columns(grid->width()), int(std::ceil((grid->width() - 28.0) / 200)));
        // Right to left: the first photo is at the right-hand end, its bin at its top left.
        QVERIFY(grid->tileRect(0).left() > grid->tileRect(1).left());
        QVERIFY(grid->tileRect(0).contains(grid->deleteRect(0)));
        // A click on the middle of a tile opens the photo; its bin lies inside the same tile, so
        // the grid has to tell the two places apart. The delete count of 0 below confirms that it
        // does.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(1).center().toPoint());
        QVERIFY(
            waitUntil([&] { return host.overlay->findChild<QWidget *>("profilePhotoViewer"); }));
        QCOMPARE(requestCount("POST", "/profile/photo/delete"), 0);
        host.overlay->back();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->deleteRect(1).center().toPoint());
        // Both conditions are needed. The server logs the second GET as soon as it arrives, while
        // the record is replaced when the answer has been read; checking the count alone could
        // still find the old photos.
        QVERIFY(waitUntil(
            [&] { return requestCount("GET", "/profile/102") == 2 && !view->loading(); }));
        QCOMPARE(lastBody("/profile/photo/delete"), (QJsonObject{{"id", 2}}));
        QCOMPARE(view->profile()->photos().size(), 1);
    }

    void swipingMovesBetweenTabs()
    {
        Host host({1280, 720});
        auto view = openView(host, queen, "102");
        // Presses in the middle of the page and releases dx to the side with no moves in between,
        // so the swipe is judged by the distance between press and release. The 5 px of vertical
        // drift stand for an unsteady hand.
        auto swipe = [&](int dx) {
            QWidget *page = view->findChild<QWidget *>("profileTabPage");
            const QPoint from = page->rect().center();
            QTest::mousePress(page, Qt::LeftButton, {}, from);
            QTest::mouseRelease(page, Qt::LeftButton, {}, from + QPoint(dx, 5));
            QTest::qWait(20);
        };
        // Right to left: a drag to the right brings the next page.
        swipe(120);
        QCOMPARE(view->tabIndex(), 1);
        swipe(120);
        QCOMPARE(view->tabIndex(), 2);
        // Already on the last tab: a further swipe stays there and does not wrap round to the
        // first.
        swipe(120);
        QCOMPARE(view->tabIndex(), 2);
        swipe(-120);
        QCOMPARE(view->tabIndex(), 1);
        swipe(20); // too short: a tap
        QCOMPARE(view->tabIndex(), 1);
    }

    // Between tabs the pages slide: right to left the next one comes in from the left while
    // the one before goes out to the right, and the way back the other way; once settled, the
    // page is where its layout puts it and nothing of the one before is left.
    void changingTabSlidesThePages()
    {
        Host host({1280, 720});
        auto view = openView(host, queen, "102");
        using Mode = ui::AnimationController::Mode;
        ui::AnimationController::setMode(Mode::Normal);
        // Restores the mode when the function is left, even by a failed check, so later tests do
        // not have to wait for real animations.
        auto restore = qScopeGuard([] { ui::AnimationController::setMode(Mode::Off); });
        // Drives the animations by hand. The test can stop in the middle of a slide, whatever the
        // speed of the machine.
        test::VirtualAnimationClock clock;
        struct Step
        {
            int tab;
            int enteringSide; // -1: from the left
        };
        // Two steps forward, then a jump from the last tab straight to the first. Going forward
        // the new page enters from the left (-1), going back from the right (1), however many tabs
        // are skipped.
        for (const Step step : {Step{1, -1}, Step{2, -1}, Step{0, 1}}) {
            view->setTabIndex(step.tab);
            QWidget *holder = view->findChild<QWidget *>("profileTabPage");
            QVERIFY(holder);
            QWidget *before = holder->findChild<QWidget *>("profileTabPageBefore");
            QVERIFY(before);
            // Far enough in for both pages to have moved, but not finished: the old page must be
            // off its place and still partly in view.
            clock.advance(std::chrono::milliseconds(120));
            const int home = holder->width() / 2;
            // The old page leaves on the side opposite to the one the new page enters from, so its
            // offset and the entering side have opposite signs and their product is negative.
            QVERIFY2(before->x() * step.enteringSide < 0, qPrintable(QString::number(before->x())));
            QVERIFY(std::abs(before->x()) > 0 && std::abs(before->x()) < holder->width());
            QWidget *shown = nullptr;
            for (QWidget *w :
                 holder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (w != before && w->isVisible())
                    shown = w;
            QVERIFY(shown);
            // Compares the middle of the new page with the middle of the holder. With both 1000
            // wide and the page at -400 this is -400 + 500 - 500 = -400, and times -1 it is
            // positive: the page is still on the left, the side it came from.
            QVERIFY2((shown->x() + shown->width() / 2 - home) * step.enteringSide > 0,
                     qPrintable(QString::number(shown->x())));
            // Together with the 120 ms above the slide has run 420 ms and should be over. The two
            // checks below retry, as the old page's removal may take a few turns of the event
            // loop.
            clock.advance(std::chrono::milliseconds(300));
            QTRY_VERIFY(!holder->findChild<QWidget *>("profileTabPageBefore"));
            QTRY_COMPARE(shown->x(), 0);
        }
    }

    void postsDeleteOnlyWhenEditable()
    {
        Host host({1280, 720});
        auto visitor = openView(host, queen, "102");
        visitor->setTabIndex(1);
        auto *posts = visitor->findChild<PostsList *>();
        QVERIFY(posts);
        QVERIFY(!visitor->findChild<QWidget *>("profileNewPost"));
        // The list reports where a bin would be even when it draws none, so the test can click
        // exactly there and show that the place does nothing for a visitor.
        QTest::mouseClick(posts, Qt::LeftButton, {}, posts->deleteRect(0).center().toPoint());
        // Nothing can be waited for when nothing should happen, so a wrongly sent request gets 100
        // ms to reach the log.
        QTest::qWait(100);
        QCOMPARE(requestCount("POST", "/profile/post/delete"), 0);
        visitor.reset();

        auto own = openView(host, king, "102");
        own->setTabIndex(1);
        posts = own->findChild<PostsList *>();
        QVERIFY(own->findChild<QWidget *>("profileNewPost"));
        QVERIFY(!posts->hasPicture(0)); // the seeded post has an empty picture path
        QTest::mouseClick(posts, Qt::LeftButton, {}, posts->deleteRect(0).center().toPoint());
        // Waits for the reload after the deletion, since the list follows the server's new record.
        // The open tab must survive that reload, and the page shows its empty text in place of the
        // list.
        QVERIFY(waitUntil([&] { return own->profile()->posts().isEmpty() && !own->loading(); }));
        QCOMPARE(lastBody("/profile/post/delete"), (QJsonObject{{"id", 1}}));
        QCOMPARE(own->tabIndex(), 1);
        QVERIFY(own->findChild<QLabel *>("profileEmptyPage"));
    }

    // A long list of posts is measured once for its width: painting its end, painting it
    // again and asking where a post lies measure nothing more, another width measures each
    // text at most once more, and each card starts where the ones above it end.
    void longPostListIsMeasuredOncePerWidth()
    {
        // A mix of card shapes from simple remainders. Posts with i % 7 == 3 have no text; of the
        // others, multiples of 3 have a long text of several lines and the rest one short line;
        // every fifth has a picture. So post 6 repeats the long text 1 + 6 % 4 = 3 times, and post
        // 10 is a picture alone.
        QJsonArray posts;
        for (int i = 0; i < 2000; ++i) {
            QJsonObject post{{"id", i}, {"created_at", "2025-03-01T18:04:09Z"}};
            if (i % 7 != 3)
                post.insert("content", i % 3 ? QString::fromUtf8("خاطرة رقم %1").arg(i)
                                             : QString::fromUtf8("سطر أول\nسطر ثانٍ طويل بعض "
                                                                 "الشيء حتى يلتف على السطر")
                                                   .repeated(1 + i % 4));
            if (i % 5 == 0)
                post.insert("image_url", "/media/p.png");
            posts.append(post);
        }
        // The number of posts that have text, the most that a change of width may measure again.
        // Of 2000 posts 286 have none, which leaves 1714.
        const int texts = int(std::count_if(posts.begin(), posts.end(), [](const QJsonValue &p) {
            return p.toObject().contains("content");
        }));
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(420, 800);
        area.setLayoutDirection(Qt::RightToLeft);
        auto *list = new PostsList(posts, true, vipPaletteFor(VipTier::King),
                                   QStringLiteral("http://127.0.0.1:9"), {});
        // The scroll area takes ownership of the list and, being resizable, gives it the
        // viewport's width. That is what makes area.resize() below a change of width for the list.
        area.setWidget(list);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Starts at the far end, the worst case: where the last cards lie depends on the heights
        // of all the cards above them.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        area.viewport()->repaint();
        // Taken after the first painting, so it covers the work of laying out this width. What
        // follows compares against it.
        const int laidOut = list->measuredCount();
        // Of 2000 cards fewer than 20 may be painted, so painting has to be limited to the part in
        // view.
        QVERIFY(list->paintedCount() > 0 && list->paintedCount() < 20);
        area.viewport()->repaint();
        // Adds the cards up independently: the first starts at the page inset and each next one 10
        // below the bottom of the one before. The list's height is then the last bottom plus one
        // more inset, hence the 10 taken off again below, rounded up to whole pixels.
        qreal y = kPageInset;
        for (int i = 0; i < posts.size(); ++i) {
            const QRectF card = list->cardRect(i);
            QCOMPARE(card.top(), y);
            y = card.bottom() + 10;
        }
        QCOMPARE(list->height(), int(std::ceil(y - 10 + kPageInset)));
        // Painting again and asking for 2000 card places has measured nothing more.
        QCOMPARE(list->measuredCount(), laidOut);
        area.resize(760, 800);
        area.viewport()->repaint();
        QVERIFY(list->cardRect(1999).bottom() < list->height());
        QVERIFY2(list->measuredCount() - laidOut <= texts,
                 qPrintable(QString::number(list->measuredCount() - laidOut)));
    }

    // Post text stands 1.5 times its size apart: a post of three lines is two such lines
    // taller than a post of one.
    void postLinesStandOneAndAHalfApart()
    {
        const QJsonArray posts{QJsonObject{{"id", 1}, {"content", "سطر"}},
                               QJsonObject{{"id", 2}, {"content", "سطر\nسطر\nسطر"}}};
        PostsList list(posts, false, vipPaletteFor(VipTier::Queen), QString(), {});
        // The list is never shown here; giving it a width and the height that belongs to that
        // width is enough for its cards to be laid out.
        list.resize(420, list.heightForWidth(420));
        // Both posts are otherwise alike, so their cards differ by the two extra lines alone: 2
        // lines of 1.5 times a 13 px text is 39.
        QCOMPARE(list.cardRect(1).height() - list.cardRect(0).height(), 2 * 1.5 * 13);
    }

    // Two rows are refused with a notice and two end silently. The oversized file is a real
    // picture, so its size alone is the reason; the text file is named .png, so the content is
    // what is judged and not the name.
    void uploadRefusalsSendNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("notice");
        QTest::newRow("one byte over")
            << "big.png" << pngBytes(kMaxUploadBytes + 1) << QString::fromUtf8(kTooLarge);
        QTest::newRow("not a picture")
            << "notes.png" << QByteArray("hello there") << QString::fromUtf8(kNotAPicture);
        QTest::newRow("empty file") << "empty.png" << QByteArray() << QString();
        QTest::newRow("cancelled") << QString() << QByteArray() << QString();
    }
    void uploadRefusalsSendNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, notice);
        Host host({1280, 720});
        int updated = 0;
        auto view = openView(host, king, "102", [&] { ++updated; });
        const QJsonObject before = view->profile()->object();
        // An empty name stands for a person who closes the picker: no file is written and the
        // override returns no path.
        const QString path = name.isEmpty() ? QString() : file(name, bytes);
        setImagePickerOverride([path]() -> std::optional<QString> {
            if (path.isEmpty())
                return std::nullopt;
            return path;
        });
        const std::optional<QString> stored = await(view->pickAndUpload("gallery"));
        // No value means that nothing was stored. uploadSendsTheFileAndTellsTheRoom shows the
        // other side: a successful upload gives a value even when the address in it is empty.
        QVERIFY(!stored);
        QCOMPARE(requestCount("POST", "/profile/upload"), 0);
        QCOMPARE(updated, 0);
        QCOMPARE(host.overlay->lastSnackBarText(), notice);
        QCOMPARE(view->profile()->object(), before);
    }

    void uploadSendsTheFileAndTellsTheRoom()
    {
        Host host({1280, 720});
        int updated = 0;
        auto view = openView(host, king, "102", [&] { ++updated; });
        const QByteArray bytes = pngBytes(kMaxUploadBytes); // exactly the limit is accepted
        const QString path = file("Photo.JPEG", bytes);
        setImagePickerOverride([path] { return std::optional<QString>(path); });
        // The server stores pictures under their own type; the name's extension goes as it is.
        backend.override({{"path", "/profile/upload"}, {"status", 200}, {"body", "{}"}});
        const std::optional<QString> stored = await(view->pickAndUpload("gallery"));
        // The canned answer has no address for the picture, so the result is an empty text inside
        // a filled optional. Callers have to test the optional, not the text, to learn whether the
        // upload went through.
        QCOMPARE(stored, std::optional<QString>(QString()));
        QCOMPARE(updated, 1);
        const QJsonObject body = lastBody("/profile/upload");
        QCOMPARE(body.value("kind").toString(), QStringLiteral("gallery"));
        QCOMPARE(body.value("ext").toString(), QStringLiteral("jpeg"));
        // Decoded, the body equals the file byte for byte, padding included, so the picture is
        // sent as it was read and not encoded anew.
        QCOMPARE(QByteArray::fromBase64(body.value("base64").toString().toLatin1()), bytes);
        QVERIFY(!body.contains("title"));
    }

    void galleryUploadReloadsWithThePhoto()
    {
        Host host({1280, 720});
        auto view = openView(host, king, "102");
        const QString path = file("shot.png", pngBytes(64));
        setImagePickerOverride([path] { return std::optional<QString>(path); });
        await(view->uploadToGallery());
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Profile);
        // Two seeded photos and the new one. The view takes the list from the reload, which is the
        // second GET counted below.
        QCOMPARE(view->profile()->photos().size(), 3);
        QCOMPARE(requestCount("GET", "/profile/102"), 2);
    }

    // An upload has a limit of its own, longer than the per-request one: a photo that takes
    // longer than that to go up is stored and shown.
    void slowUploadIsStoredAndShown()
    {
        Host host({1280, 720});
        auto view = openView(host, king, "102");
        const QString path = file("slow.png", pngBytes(64));
        setImagePickerOverride([path] { return std::optional<QString>(path); });
        // 900 ms is three times the ordinary limit set on the next line. The upload gets through
        // because its request brings its own limit; the reload after it is not delayed and fits
        // within the 300 ms.
        backend.override({{"path", "/profile/upload"}, {"delayMs", 900}});
        setApiTimeout(std::chrono::milliseconds(300));
        await(view->uploadToGallery());
        QCOMPARE(view->profile()->photos().size(), 3);
        QCOMPARE(host.overlay->lastSnackBarText(), QString());
    }

    // A gallery upload whose answer never came may still have been stored: the page reads the
    // record again and shows what the server kept, beside the failure's notice.
    void failedGalleryUploadReloads()
    {
        Host host({1280, 720});
        // This caller gives an upload 300 ms.
        auto view = std::make_unique<TilmoVipProfileView>(
            "102",
            [token = king](VipRequest request) {
                // Shortens just the requests that bring a limit, which are the uploads. The reload
                // keeps the usual limit, so its delayed answer is still accepted.
                if (request.limit)
                    request.limit = std::chrono::milliseconds(300);
                return restAs(token, std::move(request));
            },
            std::function<void()>(), true, &host.frame);
        view->setGeometry(host.frame.rect());
        view->show();
        QVERIFY(waitUntil([&] { return !view->loading(); }));
        const QString path = file("kept.png", pngBytes(64));
        setImagePickerOverride([path] { return std::optional<QString>(path); });
        // Stored after the caller has given up; the reload's answer comes after that.
        backend.override({{"path", "/profile/upload"}, {"delayMs", 600}});
        // Counted from the upload: at 300 ms the caller gives up and the reload goes out, at 600
        // ms the server stores the photo, and at about 1000 ms the reload is answered, by then
        // with three photos. The rule applies once, and it is set after the opening load so that
        // it falls on the reload.
        backend.override({{"path", "/profile/102"}, {"delayMs", 700}, {"times", 1}});
        await(view->uploadToGallery());
        QCOMPARE(host.overlay->lastSnackBarText(), QString::fromUtf8(failure_sentences::kTimeout));
        QCOMPARE(requestCount("GET", "/profile/102"), 2);
        QCOMPARE(view->showing(), TilmoVipProfileView::Showing::Profile);
        QCOMPARE(view->profile()->photos().size(), 3);
    }

    void editorSaveCallsBackAndReloads()
    {
        Host host({1280, 720});
        int updated = 0;
        auto view = openView(host, king, "102", [&] { ++updated; });
        bool closed = false;
        // This lambda is a coroutine and the closure is a temporary that is gone after the call.
        // It therefore captures nothing and takes what it needs as parameters, which live in the
        // coroutine's frame. The flag it points to is a local, and the test waits for it further
        // down.
        [](TilmoVipProfileView *v, bool *closed) -> QCoro::Task<> {
            co_await v->openEditModal();
            *closed = true;
        }(view.get(), &closed);
        QWidget *editor = nullptr;
        QVERIFY(waitUntil(
            [&] { return (editor = host.overlay->findChild<QWidget *>("profileEditor")); }));
        auto *effects = editor->findChild<QWidget *>("editorEffects");
        QVERIFY(effects);
        // The stored effect is the one selected.
        for (auto *chip : effects->findChildren<QPushButton *>())
            QCOMPARE(chip->isChecked(), chip->property("choiceKey").toString() == "lightning");
        for (auto *chip :
             editor->findChild<QWidget *>("editorThemes")->findChildren<QPushButton *>())
            if (chip->property("choiceKey").toString() == "neon_crystal")
                QTest::mouseClick(chip, Qt::LeftButton);
        const auto fields = editor->findChildren<EditField *>();
        for (EditField *f : fields)
            if (f->label() == QString::fromUtf8("العمر")) {
                // Typed as an Arabic keyboard types it.
                f->setText(QString());
                for (const QChar digit : QString::fromUtf8("٣١")) {
                    // The event has no key code, just the digit as its text, so a field that
                    // looked at key codes would miss it. sendEvent delivers it before returning,
                    // so an event on the stack is fine.
                    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(digit));
                    QCoreApplication::sendEvent(f->editor(), &key);
                }
            }
        auto *save = editor->findChild<QPushButton *>("editorSave");
        QTest::mouseClick(save, Qt::LeftButton);
        // The modal's task ends after the reload, not merely when the editor closes. That is why
        // the GET count and the new theme can be checked below without another wait.
        QVERIFY(waitUntil([&] { return closed; }));
        QCOMPARE(updated, 1);
        const QJsonObject sent = lastBody("/profile/update");
        // Two fields were changed, but the whole form is sent; the bio below is still the seeded
        // one.
        QCOMPARE(sent.size(), 10);
        // The keys go out in their own order, not sorted.
        const QString raw = lastRawBody("/profile/update");
        qsizetype at = -1;
        const QStringList keys{"bio",           "country",      "age",
                               "job",           "quote",        "profileSongTitle",
                               "profileEffect", "profileTheme", "vipOnlyPrivate",
                               "stealthVisit"};
        for (const QString &key : keys) {
            // Searches for the key with its quotes and colon, so "age" cannot be found inside a
            // longer name. Each key must lie after the one before it. A missing key gives -1,
            // which fails even for the first, as the search position starts at -1 and the test
            // asks for more than that.
            const qsizetype next = raw.indexOf('"' + key + "\":");
            QVERIFY2(next > at, qPrintable(key + " in " + raw));
            at = next;
        }
        QCOMPARE(sent.value("age"), QJsonValue(31));
        QCOMPARE(sent.value("profileTheme").toString(), QStringLiteral("neon_crystal"));
        QCOMPARE(sent.value("bio").toString(), QString::fromUtf8("صوت الليل وسهرات الطرب"));
        QCOMPARE(requestCount("GET", "/profile/102"), 2);
        QCOMPARE(view->profile()->theme(), QStringLiteral("neon_crystal"));
    }

    void refusedSaveKeepsTheEditorOpen()
    {
        Host host({1280, 720});
        int updated = 0;
        auto view = openView(host, king, "102", [&] { ++updated; });
        backend.override({{"path", "/profile/update"},
                          {"status", 400},
                          {"body", R"({"error":"قيمة غير صالحة"})"}});
        detach(view->openEditModal());
        QWidget *editor = nullptr;
        QVERIFY(waitUntil(
            [&] { return (editor = host.overlay->findChild<QWidget *>("profileEditor")); }));
        auto *save = editor->findChild<QPushButton *>("editorSave");
        QTest::mouseClick(save, Qt::LeftButton);
        auto *status = editor->findChild<QLabel *>("editorStatus");
        QVERIFY(waitUntil([&] { return status->text() == QString::fromUtf8("قيمة غير صالحة"); }));
        // After a refusal the button has to work again, so that the person can correct the value
        // and retry. The room's callback is not called, since nothing was saved.
        QVERIFY(save->isEnabled());
        QVERIFY(host.overlay->isOpen(editor));
        QCOMPARE(updated, 0);
        // Closing without saving still reloads what the server holds.
        QTest::mouseClick(editor->findChild<QPushButton *>("editorClose"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return requestCount("GET", "/profile/102") == 2; }));
    }

    // The editor's status line speaks only of a stored picture here. The oversized file and the
    // cancelled picker both leave it empty, and in both cases nothing is sent.
    void editorUploadStatus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        QTest::newRow("stored") << "c.png" << pngBytes(64)
                                << QString::fromUtf8("تم تحديث الغلاف ✅");
        QTest::newRow("too large") << "c.png" << pngBytes(kMaxUploadBytes + 1) << QString();
        QTest::newRow("cancelled") << QString() << QByteArray() << QString();
    }
    void editorUploadStatus()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        Host host({1280, 720});
        auto view = openView(host, king, "102");
        const QString path = name.isEmpty() ? QString() : file(name, bytes);
        setImagePickerOverride([path]() -> std::optional<QString> {
            if (path.isEmpty())
                return std::nullopt;
            return path;
        });
        detach(view->openEditModal());
        QWidget *editor = nullptr;
        QVERIFY(waitUntil(
            [&] { return (editor = host.overlay->findChild<QWidget *>("profileEditor")); }));
        auto *cover = editor->findChild<QPushButton *>("editorUpload_cover");
        QTest::mouseClick(cover, Qt::LeftButton);
        // The button is disabled while an upload is under way, so its return to enabled marks the
        // end of the attempt, whether it was stored, refused or cancelled.
        QVERIFY(waitUntil([&] { return cover->isEnabled(); }));
        QCOMPARE(editor->findChild<QLabel *>("editorStatus")->text(), status);
        // The expected status doubles as the expected outcome: an empty one means no request, any
        // other exactly one.
        QCOMPARE(requestCount("POST", "/profile/upload"), status.isEmpty() ? 0 : 1);
    }

    void postDialogNeedsTextOrPicture()
    {
        Host host({1280, 720});
        auto view = openView(host, king, "102");
        bool closed = false;
        // A coroutine lambda that captures nothing, for the same reason as in
        // editorSaveCallsBackAndReloads: it outlives its closure.
        [](TilmoVipProfileView *v, bool *closed) -> QCoro::Task<> {
            co_await v->openCreatePostDialog();
            *closed = true;
        }(view.get(), &closed);
        QWidget *dialog = nullptr;
        QVERIFY(waitUntil(
            [&] { return (dialog = host.overlay->findChild<QWidget *>("profilePostDialog")); }));
        auto *text = dialog->findChild<EditField *>("postText");
        auto *send = dialog->findChild<QPushButton *>("postSend");
        // Spaces alone count as no text, so the press must send nothing and leave the dialog open.
        // The pause after it gives a wrong request time to show up.
        text->setText("   ");
        QTest::mouseClick(send, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(requestCount("POST", "/profile/post"), 0);
        QVERIFY(host.overlay->isOpen(dialog));

        // A picture alone is a post, with empty content.
        const QString path = file("p.png", pngBytes(64));
        setImagePickerOverride([path] { return std::optional<QString>(path); });
        auto *attach = dialog->findChild<GlowButton *>("postAttach");
        QTest::mouseClick(attach, Qt::LeftButton);
        QVERIFY(
            waitUntil([&] { return attach->text() == QString::fromUtf8("تم إرفاق الصورة ✅"); }));
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return closed; }));
        const QJsonObject sent = lastBody("/profile/post");
        QCOMPARE(sent.value("content").toString(), QString());
        // The address in the post is the one the upload returned, a path on the server, not the
        // name of the local file.
        QVERIFY(sent.value("imageUrl").toString().startsWith("/media/"));
        // One seeded post and the new one, read from the reload that follows the dialog's closing.
        QCOMPARE(view->profile()->posts().size(), 2);
        QCOMPARE(requestCount("GET", "/profile/102"), 2);
    }

    // The attach button is an outline: inside its border it shows what lies under it.
    void postAttachIsOutlined()
    {
        Host host({1280, 720});
        auto view = openView(host, king, "102");
        detach(view->openCreatePostDialog());
        QWidget *dialog = nullptr;
        QVERIFY(waitUntil(
            [&] { return (dialog = host.overlay->findChild<QWidget *>("profilePostDialog")); }));
        auto *attach = dialog->findChild<GlowButton *>("postAttach");
        QVERIFY(attach);
        QImage image(attach->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Draws the button and its children without the background behind them. On a transparent
        // image, opacity left inside the border can then come only from the button itself, and an
        // outline must leave almost none.
        attach->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Beside the border and away from the icon and text, near each end of the button.
        const int y = image.height() / 2;
        for (const int x :
             {GlowButton::kGlowMargin + 4, image.width() - GlowButton::kGlowMargin - 5})
            QVERIFY2(qAlpha(image.pixel(x, y)) < 16,
                     qPrintable(QString::number(qAlpha(image.pixel(x, y)))));
        // Around it, no shadow either.
        QVERIFY(qAlpha(image.pixel(image.width() / 2, 1)) < 16);
        host.overlay->back();
    }

    void dialogScreenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1280, 720);
        QTest::newRow("narrow") << QSize(420, 800);
    }
    // Compares the editor as the owner sees it and the packages dialog as a visitor sees it, each
    // in a wide and a narrow window. The suffix keeps the reference pictures of the two widths
    // apart.
    void dialogScreenshots()
    {
        QFETCH(QSize, size);
        const QString form = size.width() < 760 ? "_narrow" : "";
        Host host(size);
        auto own = openView(host, king, "102");
        detach(own->openEditModal());
        QWidget *editor = nullptr;
        QVERIFY(waitUntil(
            [&] { return (editor = host.overlay->findChild<QWidget *>("profileEditor")); }));
        QString fault = checkScreenshot(&host.frame, "vip_profile_editor" + form, {editor});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        host.overlay->back();
        // Closing the editor starts a reload even when nothing was saved. It has to finish before
        // the view is destroyed on the next line.
        QVERIFY(waitUntil([&] { return !own->loading(); }));
        own.reset();

        // The VIP offer is missing from one's own profile, so the packages dialog can be reached
        // just from the visitor's view.
        auto other = openView(host, queen, "102");
        auto *offer = other->findChild<QAbstractButton *>("profileVipOffer");
        QVERIFY(offer);
        offer->click();
        QWidget *packages = nullptr;
        QVERIFY(waitUntil(
            [&] { return (packages = host.overlay->findChild<QWidget *>("vipPackagesDialog")); }));
        fault = checkScreenshot(&host.frame, "vip_profile_packages" + form, {packages});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QTest::mouseClick(packages->findChild<QPushButton *>("vipPackagesOk"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !host.overlay->isOpen(packages); }));
    }

    // The two rows sit on either side of the boundary: 760 still opens as a dialog, one pixel less
    // opens as a sheet.
    void formFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("760 is a dialog") << 760 << true;
        QTest::newRow("759 is a sheet") << 759 << false;
    }
    void formFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Host host({width, 700});
        detach(openTilmoVipProfile("102", callAs(queen), &host.frame));
        TilmoVipProfileView *view = nullptr;
        QVERIFY(
            waitUntil([&] { return (view = host.overlay->findChild<TilmoVipProfileView *>()); }));
        QCOMPARE(view->wide(), wide);
        const QRect r = view->geometry();
        if (wide) {
            // The dialog keeps 24 px free at the sides and 16 px above and below. In a window of
            // 760 by 700 it is 712 by 668.
            QCOMPARE(r, QRect(24, 16, width - 48, 700 - 32));
        } else {
            QCOMPARE(r.width(), width);
            // QRect::bottom() is the last row inside the rectangle, so a sheet resting on the
            // lower edge of a 700 px window ends at 699. Its height is 94 % of the window, 658 px,
            // and so it starts at 42.
            QCOMPARE(r.bottom(), 699);
            QCOMPARE(r.height(), int(700 * 0.94));
        }
        host.overlay->back();
        // Waits until the view has really gone, so that its closing is finished before the host is
        // destroyed at the end of the function.
        QVERIFY(waitUntil([&] { return !host.overlay->findChild<TilmoVipProfileView *>(); }));
    }

    // One unbroken word longer than the line, in any of the header's texts, wraps inside the
    // line: the page stays as wide as the window shows, with the avatar, the name and the
    // close button on it.
    void longWordStaysInsideTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("part");
        // Each field is paired with the widget that shows it. Job and country share one row of
        // chips, so both look at the same part.
        const QList<std::pair<QString, QString>> fields{{"bio", "profileBio"},
                                                        {"job", "profileChips"},
                                                        {"country", "profileChips"},
                                                        {"quote", "profileQuote"}};
        for (const QSize size : {QSize(420, 800), QSize(1366, 768)})
            for (const auto &[field, part] : fields)
                QTest::addRow("%s %dx%d", qPrintable(field), size.width(), size.height())
                    << size << field << part;
    }
    void longWordStaysInsideTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(QString, field);
        QFETCH(QString, part);
        // Arabic letters in the bio, a Latin word elsewhere.
        const QString word = field == "bio" ? QString::fromUtf8("ب").repeated(400)
                                            : QStringLiteral("w").repeated(400);
        QJsonObject record{{"vipTier", "king"}, {"nickname", "master_ali"}, {"accountId", 102},
                           {"age", 30},         {"job", "مهندس"},           {"country", "مصر"}};
        // Replaces the normal job or country, or adds the bio or quote, so exactly one text in the
        // record is too long.
        record.insert(field, word);
        backend.override({{"path", "/profile/102"},
                          {"status", 200},
                          {"body", QString::fromUtf8(QJsonDocument(record).toJson())}});
        Host host(size);
        detach(openTilmoVipProfile("102", callAs(queen), &host.frame));
        TilmoVipProfileView *view = nullptr;
        // The view appears in the overlay before its record has arrived, so both are waited for:
        // that it exists and that it shows a profile.
        QVERIFY(waitUntil([&] {
            view = host.overlay->findChild<TilmoVipProfileView *>();
            return view && view->showing() == TilmoVipProfileView::Showing::Profile;
        }));
        QTest::qWait(50);
        QWidget *content = view->findChild<QWidget *>("profileContent");
        QVERIFY(content);
        // If the long word stretched its label, the content would grow wider than the viewport and
        // the avatar or the close button could end up outside the window.
        QVERIFY2(content->width() <= view->scroll()->viewport()->width(),
                 qPrintable(QString::number(content->width())));
        const QRect shown = view->rect();
        for (const char *name : {"profileAvatar", "profileName", "profileClose"}) {
            auto *w = view->findChild<QWidget *>(name);
            QVERIFY2(w, name);
            QVERIFY2(shown.contains(regionOf(w, view)), name);
        }
        auto *holder = view->findChild<QWidget *>(part);
        QVERIFY(holder);
        QVERIFY(shown.contains(regionOf(holder, view)));
        // The word is all there, on more than one line.
        QVERIFY(holder->height() > 1.5 * QFontMetrics(holder->font()).height());
        saveScreenshot(&host.frame, QStringLiteral("vip_profile_long_%1_%2x%3")
                                        .arg(field)
                                        .arg(size.width())
                                        .arg(size.height()));
    }

    // 3,000 posts open on their page, under a bio of one 400-letter word, and scroll through
    // a page at a time: what is measured once is not measured again, each step paints only the
    // cards in view, and the header stays inside the window.
    void manyPostsScrollThrough_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("sheet") << QSize(420, 800);
        QTest::newRow("dialog") << QSize(1366, 768);
    }
    void manyPostsScrollThrough()
    {
        QFETCH(QSize, size);
        QJsonArray posts;
        // Every fourth post has two lines and the others one, so the cards differ in height and
        // their places cannot be worked out from a single height.
        for (int i = 0; i < 3000; ++i)
            posts.append(QJsonObject{
                {"id", i},
                {"content", i % 4 ? QString::fromUtf8("خاطرة رقم %1").arg(i)
                                  : QString::fromUtf8("سطر أول\nوسطر ثانٍ أطول قليلاً %1").arg(i)},
                {"created_at", "2025-03-01T18:04:09Z"}});
        QJsonObject record{{"vipTier", "king"},
                           {"nickname", "master_ali"},
                           {"accountId", 102},
                           {"bio", QString::fromUtf8("ب").repeated(400)},
                           {"posts", posts}};
        backend.override({{"path", "/profile/102"},
                          {"status", 200},
                          {"body", QString::fromUtf8(QJsonDocument(record).toJson())}});
        Host host(size);
        detach(openTilmoVipProfile("102", callAs(queen), &host.frame));
        TilmoVipProfileView *view = nullptr;
        QVERIFY(waitUntil([&] {
            view = host.overlay->findChild<TilmoVipProfileView *>();
            return view && view->showing() == TilmoVipProfileView::Showing::Profile;
        }));
        view->setTabIndex(1);
        QTest::qWait(50);
        auto *list = view->findChild<PostsList *>();
        QVERIFY(list);
        for (const char *name : {"profileAvatar", "profileName", "profileClose"}) {
            auto *w = view->findChild<QWidget *>(name);
            QVERIFY2(w && view->rect().contains(regionOf(w, view)), name);
        }
        const QString shot =
            QStringLiteral("vip_profile_3000_posts_%1x%2_").arg(size.width()).arg(size.height());
        saveScreenshot(&host.frame, shot + "start");
        QScrollBar *bar = view->scroll()->verticalScrollBar();
        // The list itself is asked to paint what the viewport shows of it.
        auto repaintList = [&] {
            // repaint() paints at once, so the count read on the next line belongs to this
            // painting. An update() would only be queued and the count could be an old one.
            list->repaint(list->visibleRegion().boundingRect());
            return list->paintedCount();
        };
        // Jumps to the middle first, so the list has been laid out and painted before the number
        // of measurements is noted. Nothing after this point may raise it, not even reaching the
        // last post.
        bar->setValue(bar->maximum() / 2);
        QVERIFY(repaintList() > 0);
        const int measured = list->measuredCount();
        saveScreenshot(&host.frame, shot + "middle");
        // At most 40 steps of one page, or fewer if the end comes first. That keeps the test
        // short; the end itself is visited by the direct jump after the loop.
        for (int step = 0; step < 40 && bar->value() < bar->maximum(); ++step) {
            bar->setValue(bar->value() + bar->pageStep());
            const int painted = repaintList();
            QVERIFY(painted > 0 && painted < 40);
        }
        bar->setValue(bar->maximum());
        QVERIFY(repaintList() > 0);
        QCOMPARE(list->measuredCount(), measured);
        const QString fault =
            checkScreenshot(&host.frame, shot + "end",
                            {KeyRegion{regionOf(view->scroll()->viewport(), &host.frame)}}, {});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The open profile's ticks paint again only what they change, and nothing they change is
    // left out: after a run of ticks on the effect clock (the sweep turning, the sheen and the
    // glow stepping, the name shining), what the window shows equals a repaint of it whole.
    void idleTicksRepaintAllTheyChange_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("tab");
        QTest::newRow("dialog gallery") << QSize(1280, 720) << 0;
        QTest::newRow("sheet posts") << QSize(420, 800) << 1;
    }
    // For each tick it takes two pictures of the window at the same clock value: one after the
    // ticks' own partial repaint, one after everything has been repainted. A difference means that
    // something moved without its area being marked for painting.
    void idleTicksRepaintAllTheyChange()
    {
        QFETCH(QSize, size);
        QFETCH(int, tab);
        Host host(size);
        detach(openTilmoVipProfile("102", callAs(queen), &host.frame));
        TilmoVipProfileView *view = nullptr;
        QVERIFY(waitUntil([&] {
            view = host.overlay->findChild<TilmoVipProfileView *>();
            return view && view->showing() == TilmoVipProfileView::Showing::Profile;
        }));
        view->setTabIndex(tab);
        QTest::qWait(50);
        QWidget *window = host.frame.window();
        // Runs the pending events, so that queued updates are painted, and then grabs the window
        // from the screen. Grabbing the widget itself would render it anew and hide a missing
        // update.
        auto onScreen = [&] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return window->screen()
                ->grabWindow(window->winId())
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        };
        // The grabbed picture is in device pixels, so the view's place and size are scaled by the
        // device pixel ratio before the part is cut out.
        const QRect shown(
            (QPointF(view->mapTo(window, QPoint())) * window->devicePixelRatioF()).toPoint(),
            (QSizeF(view->size()) * window->devicePixelRatioF()).toSize());
        int ticks = 0;
        for (const double start : {0.1, 0.46, 0.74}) {
            view->fx().setValue(start);
            // Begins each run from a full painting. The jump to a new start value is not a normal
            // tick, and remains of it would otherwise be blamed on the first one.
            window->repaint();
            onScreen();
            // A tick a frame at 60 fps for a sixth of a second, each against a whole repaint.
            for (int i = 1; i <= 10; ++i, ++ticks) {
                // One tick is 1/288 of the cycle, which at 60 frames a second makes a cycle of 4.8
                // seconds. Ten ticks from 0.74 reach about 0.775, so no run passes the end of the
                // cycle.
                view->fx().setValue(start + i / 288.0);
                // Has to be grabbed before the full update below, which would paint over the very
                // areas a tick forgot.
                const QImage ticked = onScreen().copy(shown);
                // Every widget of the window asked to paint again, through the same backing store.
                for (QWidget *w : window->findChildren<QWidget *>())
                    w->update();
                window->update();
                const QImage whole = onScreen().copy(shown);
                QCOMPARE(ticked.size(), whole.size());
                const int worst = worstChannel(ticked, whole);
                // One level of difference in a colour channel is allowed for rounding when parts
                // are painted separately.
                QVERIFY2(worst <= 1, qPrintable(QStringLiteral("tick %1 after %2: %3 levels apart")
                                                    .arg(i)
                                                    .arg(start)
                                                    .arg(worst)));
            }
        }
        // Three starts of ten ticks each. This guards against the loops running short and the test
        // passing without comparing anything.
        QCOMPARE(ticks, 30);
        host.overlay->back();
    }

    // The sheet follows a downward drag begun anywhere on it and closes past 90 px; a shorter
    // or sideways drag leaves it where it was, and a drag begun on a button does not press it.
    void sheetClosesWhenDraggedDown_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<bool>("closes");
        // The closing rows move at least 100 px down. Of the others, 60 px is too short, 150
        // across against 60 down is mainly sideways, and the last goes up.
        QTest::newRow("from the name") << "profileName" << QPoint(0, 140) << true;
        QTest::newRow("from a stat") << "profileStat" << QPoint(10, 120) << true;
        QTest::newRow("from the tab bar") << "profileTabBar" << QPoint(0, 100) << true;
        QTest::newRow("from the like button") << "profileLike" << QPoint(0, 140) << true;
        QTest::newRow("short") << "profileName" << QPoint(0, 60) << false;
        QTest::newRow("sideways") << "profileStat" << QPoint(150, 60) << false;
        QTest::newRow("upwards") << "profileTabBar" << QPoint(0, -140) << false;
    }
    void sheetClosesWhenDraggedDown()
    {
        QFETCH(QString, from);
        QFETCH(QPoint, move);
        QFETCH(bool, closes);
        Host host({420, 800});
        // The opener may end after this function has (the sheet sent back at its end), so what
        // it sets outlives the function.
        const auto ended = std::make_shared<bool>(false);
        // The coroutine takes the frame, the token and the flag as parameters, because its closure
        // is gone after the call. The token is a reference, but callAs copies it before the first
        // wait, and the string it refers to is a member of the test object.
        [](QWidget *frame, const QString &token, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            co_await openTilmoVipProfile("102", callAs(token), frame);
            *ended = true;
        }(&host.frame, queen, ended);
        // A reference and not a copy, so each reading sees what the coroutine has set since.
        const bool &closed = *ended;
        TilmoVipProfileView *view = nullptr;
        QVERIFY(waitUntil([&] {
            view = host.overlay->findChild<TilmoVipProfileView *>();
            return view && view->showing() == TilmoVipProfileView::Showing::Profile;
        }));
        QTest::qWait(50);
        const QRect home = view->geometry();
        auto *part = view->findChild<QWidget *>(from);
        QVERIFY(part);
        QWidget *window = host.frame.window();
        const QPoint start = part->mapTo(window, part->rect().center());
        // The mouse events go to the native window and not to the part itself, so Qt finds the
        // widget under the pointer as it does for a real mouse. This shows that the sheet gets the
        // drag even when a button or the tab bar is pressed first.
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, start);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(window->windowHandle(), start + move * i / 10);
        // Holds for the short row alone: it stays open, goes down and is mainly vertical. There
        // the sheet's top must have moved by the full 60 px before the release.
        if (!closes && move.y() > 0 && std::abs(move.x()) * 2 < move.y())
            QCOMPARE(view->geometry().top(), home.top() + move.y()); // it follows
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, start + move);
        if (closes) {
            QVERIFY(waitUntil([&] { return closed; }));
        } else {
            QTest::qWait(50);
            QVERIFY(!closed);
            // After a drag that does not count, the sheet must be exactly where it began, with no
            // offset left over.
            QCOMPARE(view->geometry(), home);
        }
        // The row that starts on the like button is the one at stake: the release must not count
        // as a click.
        QCOMPARE(requestCount("POST", "/profile/like"), 0);
        // The rows that did not close the sheet close it here, so that the opener's task can end.
        if (!closed)
            host.overlay->back();
    }

    // The rows are chosen to cover both forms, two accounts and all three tabs between them.
    // Account 103 is queen's own profile, so that row shows the owner's side and the other two a
    // visitor's.
    void screenshotsOfDialogAndSheet_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("tab");
        QTest::newRow("dialog king gallery") << QSize(1280, 720) << "102" << 0;
        QTest::newRow("sheet king visitors") << QSize(420, 800) << "102" << 2;
        QTest::newRow("sheet queen posts") << QSize(420, 800) << "103" << 1;
    }
    void screenshotsOfDialogAndSheet()
    {
        QFETCH(QSize, size);
        QFETCH(QString, account);
        QFETCH(int, tab);
        Host host(size);
        detach(openTilmoVipProfile(account, callAs(queen), &host.frame));
        TilmoVipProfileView *view = nullptr;
        QVERIFY(waitUntil([&] {
            view = host.overlay->findChild<TilmoVipProfileView *>();
            return view && view->showing() == TilmoVipProfileView::Showing::Profile;
        }));
        view->setTabIndex(tab);
        QTest::qWait(50);
        // The parts the comparison watches closely. They are looked up after the tab change and
        // the short wait, and a missing one fails here and is not passed on as null.
        QList<QWidget *> parts{view->findChild<QWidget *>("profileAvatar"),
                               view->findChild<QWidget *>("profileName"),
                               view->findChild<QWidget *>("profileTabBar")};
        for (QWidget *w : parts)
            QVERIFY(w);
        const QString fault = checkScreenshot(&host.frame,
                                              QStringLiteral("vip_profile_%1x%2_%3")
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(account),
                                              parts);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The tab page below the header, for a person to look at.
        view->scroll()->verticalScrollBar()->setValue(
            view->scroll()->verticalScrollBar()->maximum());
        QTest::qWait(20);
        saveScreenshot(&host.frame, QStringLiteral("vip_profile_%1x%2_%3_page")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(account));
    }
};

// Supplies main() for the test class. Because the class with Q_OBJECT is defined in a .cpp file,
// its generated meta-object code has to be included after it; without that the program would not
// link.
QTEST_MAIN(TstVipProfile)
#include "tst_vip_profile.moc"
