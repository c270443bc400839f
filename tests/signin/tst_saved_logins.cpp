// Saved sign-ins: the keys, what the form gets when the screen opens, applying one entry,
// and the saving step after a sign-in (order, replacement, failures, other rooms' lists).

#include "platform/base/failure.h"
#include "platform/store/key_value_store.h"
#include "shell/saved_logins.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tilmo;

namespace {

// Every expected key text in keys() repeats this address literally, because it goes into the key
// names unchanged. Changing it here means changing those texts too.
const QString kServer = QStringLiteral("https://api.tilmo.example");
// One fixed key with no server or room in it, unlike the names that come from
// SavedLoginKeys::forRoom. Rooms 2 and "2_list" therefore share the same last avatar.
const QString kLastAvatar = QString::fromLatin1(signin::kLastAvatarKey);

// Memory values with a log of every call, failing the first call that matches `failOn`.
class ScriptedStore : public KeyValueStore
{
public:
    // Tests fill and inspect this directly, which leaves no trace in `log`, so the log holds just
    // the calls made through the store interface.
    QHash<QString, QString> values;
    // Tests that check the saving step clear this after opening the screen, otherwise the reads
    // from opening would come first in the comparison.
    QStringList log;
    // Compared with the whole logged text, so an update has to be named with all the keys it
    // changes, sorted and separated by one space. Empty means that no call fails.
    QString failOn; // e.g. "write tilmo_last_avatar"

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Runs inside the coroutine body, so a scripted failure is carried by the task and comes
        // out where the task is awaited.
        step(QStringLiteral("read ") + key);
        // A missing key gives nullopt, which stays distinct from a key stored with empty text.
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Logging and failing come before the insert, so a failed write appears in the log but
        // leaves the old value in place, as a full disk would.
        step(QStringLiteral("write ") + key);
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        step(QStringLiteral("remove ") + key);
        values.remove(key);
        co_return;
    }
    // Logged with the keys it changes, in order.
    QCoro::Task<> update(std::function<void(Values &)> change) override
    {
        // The change works on a copy. If it throws, or if step() throws below, `values` is left as
        // it was, which makes the update all or nothing.
        Values changed = values;
        change(changed);
        QStringList keys;
        // Collects added and altered keys. The contains() test is needed for a new key with empty
        // text: value() returns a null QString for the missing key, and Qt treats null and empty
        // strings as equal. A key rewritten with the same text is not listed.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            if (values.value(it.key()) != it.value() || !values.contains(it.key()))
                keys << it.key();
        // Removed keys appear only in the old values, so they need a second pass. Moving an older
        // entry into the list therefore logs two keys: the older key and the list key.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (!changed.contains(it.key()))
                keys << it.key();
        // QHash has no fixed iteration order. Without the sort, the logged text could differ
        // between runs and neither `failOn` nor the log comparisons would match reliably.
        keys.sort();
        step(QStringLiteral("update ") + keys.join(QLatin1Char(' ')));
        values = std::move(changed);
        co_return;
    }

private:
    // The shared front of all four store calls: it records the call first and then fails it if it
    // is the scripted one, so a failed call still counts in log.size().
    void step(const QString &op)
    {
        log << op;
        if (!failOn.isEmpty() && op == failOn) {
            // Cleared before throwing, so the failure happens once. savingBeforeOrAfterAFailedRead
            // relies on this: the list read fails on opening, and the save that follows on the
            // same store succeeds.
            failOn.clear();
            throw Failure(QStringLiteral("disk full"));
        }
    }
};

// What the sign-in screen does with these routines.
struct Screen
{
    // Fixed for the life of the screen, so opening and saving work on the same room's keys.
    SavedLoginKeys keys;
    SignInForm form;
    // Filled by open() and replaced by signedIn(). It is also handed to the saving step, which
    // must cope with it being empty because nothing was read yet.
    QList<SavedLogin> savedLogins;
    // Turns true only at the end of a successful open(), so false covers both a screen that was
    // never opened and one whose read failed.
    bool loaded = false;
    QString errorText;

    explicit Screen(const QJsonValue &roomId)
        : keys(SavedLoginKeys::forRoom(kServer, roomId))
    {
    }

    // Reads the room's stored values and lets them fill the form and the list. A Failure from
    // either step ends in the error text instead of reaching the test, with `loaded` still false.
    void open(const std::shared_ptr<KeyValueStore> &store)
    {
        try {
            // No check for a closed screen is passed here, so a result is expected and
            // dereferenced. screenGoneBetweenReads covers the call that comes back empty.
            const auto stored = test::await(readSavedLogins(store, keys));
            applyStoredSignIns(form, savedLogins, *stored);
            loaded = true;
        } catch (const Failure &) {
            errorText = QString::fromUtf8(signin::kSavedLoginsReadError);
        }
    }

    // Runs the saving step with whatever the form and list hold now, whether or not open() was
    // called or succeeded. An empty reply stands for a sign-in that brought no device token.
    SaveOutcome signedIn(const std::shared_ptr<KeyValueStore> &store, const QJsonObject &reply = {})
    {
        SaveOutcome outcome = test::await(saveAfterSignIn(store, keys, savedLogins, form, reply));
        // Taken over even when the outcome is not ok, so a later save from the same screen starts
        // from the list that the saving step handed back.
        savedLogins = outcome.savedLogins;
        return outcome;
    }
};

// Builds one stored sign-in. The avatar is a QJsonValue and not an int so that rows can pass text
// such as "12", a fraction such as 7.5 or an out-of-range number.
QJsonObject entry(const QString &nickname, const QString &type, bool owner, const QString &password,
                  const QJsonValue &avatar)
{
    return QJsonObject{{QStringLiteral("nickname"), nickname},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("owner"), owner},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("avatar"), avatar}};
}

// Keeps the given order, so the first entry is the newest one, which fills the form on opening.
QString listText(const QList<QJsonObject> &entries)
{
    QJsonArray array;
    for (const QJsonObject &e : entries)
        array.append(e);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Makes the text of the older single-entry form, an object where the list key holds an array. Rows
// also put it under the list key on purpose, to get a value of the wrong shape.
QString objectText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The stored list as (nickname, type, owner) triples, newest first.
QStringList identities(const ScriptedStore &store, const SavedLoginKeys &keys)
{
    // Passwords and avatars are left out, so an entry replaced in place would look the same here.
    // The tests see a replacement by its move to the front, or check the password separately.
    QStringList out;
    // A missing key gives empty text, which does not parse, and array() then returns an empty
    // array. An empty result thus does not tell a missing list from an unreadable or empty one.
    const QJsonArray list =
        QJsonDocument::fromJson(store.values.value(keys.list()).toUtf8()).array();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        out << o.value(QStringLiteral("nickname")).toString() + QLatin1Char('/') +
                   o.value(QStringLiteral("type")).toString() +
                   (o.value(QStringLiteral("owner")).toBool() ? QStringLiteral("/owner")
                                                              : QString());
    }
    return out;
}

// Stands for what the user enters after the screen has opened, overwriting what a saved sign-in
// put there. The one-time code, its step and the room password are not touched, so a test that
// needs them sets them itself.
void fillForm(SignInForm &form, const QString &type, bool owner, const QString &nickname,
              const QString &password, int avatar, bool remember = true)
{
    form.loginType = type;
    form.ownerMode = owner;
    form.nickname = nickname;
    form.password = password;
    form.avatar = avatar;
    form.remember = remember;
}

} // namespace

using Values = QHash<QString, QString>;

class TstSavedLogins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The entry key is a fixed prefix, the server, an underscore and the room id. Room ids arrive
    // as JSON, so both numbers and text must work.
    void keys_data()
    {
        QTest::addColumn<QJsonValue>("roomId");
        QTest::addColumn<QString>("entry");
        QTest::newRow("number") << QJsonValue(2)
                                << QStringLiteral("tilmo_login_v1_https://api.tilmo.example_2");
        // 2 and 2.0 are the same room id in JSON, so both must end in "_2". A key ending in "_2.0"
        // would lose the sign-ins saved under the other form.
        QTest::newRow("whole double")
            << QJsonValue(2.0) << QStringLiteral("tilmo_login_v1_https://api.tilmo.example_2");
        // Slash, space and non-Latin letters go into the key as they are. Escaping them would give
        // another key, and entries already stored under the plain one would no longer be found.
        QTest::newRow("text, unescaped")
            << QJsonValue(QStringLiteral("music-3/ ا"))
            << QStringLiteral("tilmo_login_v1_https://api.tilmo.example_music-3/ ا");
    }

    void keys()
    {
        QFETCH(QJsonValue, roomId);
        QFETCH(QString, entry);
        const SavedLoginKeys keys = SavedLoginKeys::forRoom(kServer, roomId);
        QCOMPARE(keys.key(), entry);
        QCOMPARE(keys.list(), entry + QStringLiteral("_list"));
        // Has no room id in it, so the owner's device token is shared by all rooms of one server.
        QCOMPARE(keys.ownerDevice(),
                 QStringLiteral("tilmo_owner_device_https://api.tilmo.example"));
    }

    // Each row gives the stored values, then the form expected after opening, the number of list
    // entries and whether the read error shows. With nothing usable stored, the form is a visitor
    // with no name and avatar 1.
    void screenOpens_data()
    {
        QTest::addColumn<QJsonValue>("roomId");
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("avatar");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("error");

        const SavedLoginKeys k = SavedLoginKeys::forRoom(kServer, 2);
        // Newest first: omar has to fill the form, while ali just adds to the count of 2.
        const QString member =
            listText({entry(QStringLiteral("omar"), QStringLiteral("member"), false,
                            QStringLiteral("pw"), 9),
                      entry(QStringLiteral("ali"), QStringLiteral("visitor"), false, {}, 4)});
        // No "owner" field, and the avatar is text. Reading it must give ownerMode false and the
        // number 5.
        const QString older =
            objectText(QJsonObject{{QStringLiteral("nickname"), QStringLiteral("قديم")},
                                   {QStringLiteral("type"), QStringLiteral("member")},
                                   {QStringLiteral("password"), QStringLiteral("old")},
                                   {QStringLiteral("avatar"), QStringLiteral("5")}});
        const QString visitor = QStringLiteral("visitor");

        QTest::newRow("first visit") << QJsonValue(2) << Values{} << visitor << false << QString()
                                     << QString() << 1 << 0 << false;
        QTest::newRow("last avatar only")
            << QJsonValue(2) << Values{{kLastAvatar, QStringLiteral("12")}} << visitor << false
            << QString() << QString() << 12 << 0 << false;
        // Avatars are held to 1..34, so 99 becomes 34. Text that is no number, as in the next row,
        // falls back to 1 instead.
        QTest::newRow("last avatar clamped")
            << QJsonValue(2) << Values{{kLastAvatar, QStringLiteral("99")}} << visitor << false
            << QString() << QString() << 34 << 0 << false;
        QTest::newRow("last avatar not a number")
            << QJsonValue(2) << Values{{kLastAvatar, QStringLiteral("seven")}} << visitor << false
            << QString() << QString() << 1 << 0 << false;
        // The avatar must be 9 from omar's entry and not 20: the last avatar counts only when
        // there is no saved sign-in to apply.
        QTest::newRow("newest entry wins over last avatar")
            << QJsonValue(2) << Values{{k.list(), member}, {kLastAvatar, QStringLiteral("20")}}
            << QStringLiteral("member") << false << QStringLiteral("omar") << QStringLiteral("pw")
            << 9 << 2 << false;
        // An empty list still counts as a list, so the older entry under the other key must not
        // come back. The empty nickname and 0 entries show it was ignored; avatar 5 comes from the
        // last-avatar key.
        QTest::newRow("empty list uses last avatar")
            << QJsonValue(2)
            << Values{{k.list(), QStringLiteral("[]")},
                      {k.key(), older},
                      {kLastAvatar, QStringLiteral("5")}}
            << visitor << false << QString() << QString() << 5 << 0 << false;
        QTest::newRow("older single entry")
            << QJsonValue(2) << Values{{k.key(), older}} << QStringLiteral("member") << false
            << QStringLiteral("قديم") << QStringLiteral("old") << 5 << 1 << false;
        QTest::newRow("list wins over older entry")
            << QJsonValue(2) << Values{{k.list(), member}, {k.key(), older}}
            << QStringLiteral("member") << false << QStringLiteral("omar") << QStringLiteral("pw")
            << 9 << 2 << false;
        QTest::newRow("malformed JSON")
            << QJsonValue(2) << Values{{k.list(), QStringLiteral("[{\"nick")}} << visitor << false
            << QString() << QString() << 1 << 0 << true;
        QTest::newRow("list is not a list") << QJsonValue(2) << Values{{k.list(), older}} << visitor
                                            << false << QString() << QString() << 1 << 0 << true;
        // One bad element rejects the whole list. The entry "a" before it is not kept, so the
        // expected count is 0 and not 1.
        QTest::newRow("list holds a non-object")
            << QJsonValue(2) << Values{{k.list(), QStringLiteral("[{\"nickname\":\"a\"},3]")}}
            << visitor << false << QString() << QString() << 1 << 0 << true;
        QTest::newRow("older entry not an object")
            << QJsonValue(2) << Values{{k.key(), QStringLiteral("null")}} << visitor << false
            << QString() << QString() << 1 << 0 << true;
        // After an error the form keeps its starting avatar 1, although a usable 8 is stored.
        QTest::newRow("bad list keeps the last avatar unused")
            << QJsonValue(2)
            << Values{{k.list(), QStringLiteral("{")}, {kLastAvatar, QStringLiteral("8")}}
            << visitor << false << QString() << QString() << 1 << 0 << true;

        // Room "2_list": its older key is room 2's list key.
        const SavedLoginKeys kl = SavedLoginKeys::forRoom(kServer, QStringLiteral("2_list"));
        // The two names really are equal: "..._2_list" is room 2 plus the list suffix and also
        // room "2_list" with no suffix. Only the shape of the value tells them apart, an array
        // being room 2's list and an object the older entry of room "2_list".
        QCOMPARE(kl.key(), k.list());
        QTest::newRow("room id ending _list ignores another room's list")
            << QJsonValue(QStringLiteral("2_list")) << Values{{k.list(), member}} << visitor
            << false << QString() << QString() << 1 << 0 << false;
        QTest::newRow("room id ending _list reads its own older entry")
            << QJsonValue(QStringLiteral("2_list")) << Values{{kl.key(), older}}
            << QStringLiteral("member") << false << QStringLiteral("قديم") << QStringLiteral("old")
            << 5 << 1 << false;
    }

    void screenOpens()
    {
        QFETCH(QJsonValue, roomId);
        // The alias matters here: QFETCH is a macro, and the comma in QHash<QString, QString>
        // would split its argument in two.
        QFETCH(Values, stored);
        QFETCH(QString, type);
        QFETCH(bool, owner);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(int, avatar);
        QFETCH(int, entries);
        QFETCH(bool, error);

        auto store = std::make_shared<ScriptedStore>();
        store->values = stored;
        Screen screen(roomId);
        screen.open(store);
        QCOMPARE(screen.form.loginType, type);
        QCOMPARE(screen.form.ownerMode, owner);
        QCOMPARE(screen.form.nickname, nickname);
        QCOMPARE(screen.form.password, password);
        QCOMPARE(screen.form.avatar, avatar);
        QCOMPARE(screen.savedLogins.size(), entries);
        QCOMPARE(screen.errorText,
                 error ? QString::fromUtf8(signin::kSavedLoginsReadError) : QString());
        // Both sign-in keys are read, in this order, before anything else.
        QCOMPARE(store->log.mid(0, 2), QStringList({QStringLiteral("read ") + screen.keys.list(),
                                                    QStringLiteral("read ") + screen.keys.key()}));
        // With nothing stored, opening takes exactly three reads, the third being the last avatar.
        // Rows with stored values skip this check, since how far reading goes can depend on what
        // is found.
        QVERIFY(!stored.isEmpty() || store->log.size() == 3);
    }

    // The last of the three reads fails after the two sign-in reads went through. Opening still
    // counts as failed as a whole, with no list and `loaded` false.
    void storeFailureOnOpen()
    {
        auto store = std::make_shared<ScriptedStore>();
        store->failOn = QStringLiteral("read ") + kLastAvatar;
        Screen screen(2);
        screen.open(store);
        QCOMPARE(screen.errorText, QString::fromUtf8(signin::kSavedLoginsReadError));
        QVERIFY(screen.savedLogins.isEmpty());
        QVERIFY(!screen.loaded);
    }

    void screenGoneBetweenReads()
    {
        auto store = std::make_shared<ScriptedStore>();
        store->values = {{kLastAvatar, QStringLiteral("3")}};
        // The callback reports the screen as gone from the start, yet two reads are logged. So it
        // does not hold back the sign-in reads, but it does stop the work before the last avatar.
        const auto stored = test::await(
            readSavedLogins(store, SavedLoginKeys::forRoom(kServer, 2), [] { return false; }));
        QVERIFY(!stored);
        QCOMPARE(store->log.size(), 2); // the last avatar was not read any more
    }

    // Each row is one stored entry and the form it must give. Entries can be incomplete or odd, so
    // every field needs a usable result whatever the entry holds.
    void applyEntry_data()
    {
        QTest::addColumn<QJsonObject>("saved");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("avatar");

        const QString m = QStringLiteral("member");
        const QString v = QStringLiteral("visitor");
        QTest::newRow("member") << entry(QStringLiteral("omar"), m, false, QStringLiteral("pw"), 7)
                                << m << false << QStringLiteral("omar") << QStringLiteral("pw")
                                << 7;
        QTest::newRow("owner") << entry(QStringLiteral("o"), m, true, QStringLiteral("pw"), 1) << m
                               << true << QStringLiteral("o") << QStringLiteral("pw") << 1;
        // A password belongs to members only, so "pw" must not end up in the form of a visitor,
        // where it could be sent or saved again.
        QTest::newRow("visitor drops a stored password")
            << entry(QStringLiteral("ali"), v, false, QStringLiteral("pw"), 3) << v << false
            << QStringLiteral("ali") << QString() << 3;
        QTest::newRow("visitor never owner") << entry(QStringLiteral("ali"), v, true, {}, 3) << v
                                             << false << QStringLiteral("ali") << QString() << 3;
        // Ownership is a flag on a member entry, not a type of its own. A type other than "member"
        // is taken as a visitor, which also drops the owner flag and the password.
        QTest::newRow("type owner is a visitor")
            << entry(QStringLiteral("o"), QStringLiteral("owner"), true, QStringLiteral("pw"), 2)
            << v << false << QStringLiteral("o") << QString() << 2;
        QTest::newRow("avatar 99") << entry(QStringLiteral("a"), v, false, {}, 99) << v << false
                                   << QStringLiteral("a") << QString() << 34;
        QTest::newRow("avatar 0") << entry(QStringLiteral("a"), v, false, {}, 0) << v << false
                                  << QStringLiteral("a") << QString() << 1;
        QTest::newRow("avatar as text")
            << entry(QStringLiteral("a"), v, false, {}, QStringLiteral("12")) << v << false
            << QStringLiteral("a") << QString() << 12;
        QTest::newRow("avatar not a number")
            << entry(QStringLiteral("a"), v, false, {}, QStringLiteral("x")) << v << false
            << QStringLiteral("a") << QString() << 1;
        // 7.5 is not rounded to 7 or 8. It is treated as no valid number and gives 1, the same as
        // the text "x".
        QTest::newRow("avatar with a fraction")
            << entry(QStringLiteral("a"), v, false, {}, 7.5) << v << false << QStringLiteral("a")
            << QString() << 1;
        QTest::newRow("everything missing")
            << QJsonObject{} << v << false << QString() << QString() << 1;
    }

    void applyEntry()
    {
        QFETCH(QJsonObject, saved);
        QFETCH(QString, type);
        QFETCH(bool, owner);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(int, avatar);
        SignInForm form;
        // These four values are set against what is expected afterwards, so the checks at the end
        // prove that applying the entry changed them or, for the room password, left it alone.
        form.otp = QStringLiteral("123456");
        form.otpStep = true;
        form.remember = false;
        form.roomPassword = QStringLiteral("room pw");
        applySavedLogin(form, SavedLogin(saved));
        QCOMPARE(form.loginType, type);
        QCOMPARE(form.ownerMode, owner);
        QCOMPARE(form.nickname, nickname);
        QCOMPARE(form.password, password);
        QCOMPARE(form.avatar, avatar);
        // A code typed for the previous identity must not carry over to the chosen one. Remember
        // goes on because the entry came from the saved list, and signing in with it off would
        // forget that entry.
        QVERIFY(form.otp.isEmpty() && !form.otpStep && form.remember);
        QCOMPARE(form.roomPassword, QStringLiteral("room pw"));
    }

    void savingStepOrderAndFormat()
    {
        auto store = std::make_shared<ScriptedStore>();
        Screen screen(2);
        screen.open(store);
        fillForm(screen.form, QStringLiteral("member"), true, QStringLiteral("tilmo_owner"),
                 QStringLiteral("pw"), 9);
        // Both are filled so that the exact comparison of the stored list shows that neither gets
        // into it.
        screen.form.otp = QStringLiteral("123456");
        screen.form.roomPassword = QStringLiteral("room secret");
        store->log.clear();
        const SaveOutcome outcome =
            screen.signedIn(store, {{QStringLiteral("deviceToken"), QStringLiteral("dev-1")}});
        // The log check that follows has no read in it. The saving step takes the current list
        // from inside the update, so nothing can change between reading and writing it.
        QVERIFY(outcome.ok);
        // The list goes in one write of its own, together with the removal of the older entry.
        QCOMPARE(store->log, QStringList({QStringLiteral("write ") + screen.keys.ownerDevice(),
                                          QStringLiteral("write ") + kLastAvatar,
                                          QStringLiteral("update ") + screen.keys.list()}));
        QCOMPARE(store->values.value(screen.keys.ownerDevice()), QStringLiteral("dev-1"));
        QCOMPARE(store->values.value(kLastAvatar), QStringLiteral("9"));
        // An owner sign-in is kept as a member with "owner" true; no code, no room password.
        QCOMPARE(store->values.value(screen.keys.list()),
                 QStringLiteral(R"([{"nickname":"tilmo_owner","type":"member","owner":true,)"
                                R"("password":"pw","avatar":9}])"));
    }

    // A token is replaced only by text. A reply with no token, null or the number 5 must leave
    // "old" in place, or this device would lose its token through an ordinary sign-in.
    void deviceToken_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("stored");
        QTest::newRow("text token after a visitor sign-in replaces it")
            << QJsonObject{{QStringLiteral("deviceToken"), QStringLiteral("new")}}
            << QStringLiteral("new");
        QTest::newRow("no token keeps it") << QJsonObject{} << QStringLiteral("old");
        QTest::newRow("null token keeps it")
            << QJsonObject{{QStringLiteral("deviceToken"), QJsonValue()}} << QStringLiteral("old");
        QTest::newRow("number token keeps it")
            << QJsonObject{{QStringLiteral("deviceToken"), 5}} << QStringLiteral("old");
    }

    void deviceToken()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, stored);
        auto store = std::make_shared<ScriptedStore>();
        Screen screen(2);
        store->values.insert(screen.keys.ownerDevice(), QStringLiteral("old"));
        screen.open(store);
        // A visitor on purpose: whether the token is saved depends on the reply and not on the
        // kind of sign-in.
        fillForm(screen.form, QStringLiteral("visitor"), false, QStringLiteral("ali"), {}, 1);
        QVERIFY(screen.signedIn(store, reply).ok);
        QCOMPARE(store->values.value(screen.keys.ownerDevice()), stored);
        // Read back through the routine too, which gets the server but no room, so saving and
        // reading must agree on the key.
        QCOMPARE(test::await(readOwnerDeviceToken(store, kServer)), stored);
    }

    void sameNicknameAsVisitorAndMember()
    {
        auto store = std::make_shared<ScriptedStore>();
        // A visit of the sign-in screen that ends in a sign-in; false when anything failed.
        auto visit = [&](const QString &type, bool owner, const QString &password, int avatar,
                         bool remember = true) {
            // A new screen for each visit, so what passes from one visit to the next goes through
            // the store and not through a list kept in memory.
            Screen screen(2);
            screen.open(store);
            fillForm(screen.form, type, owner, QStringLiteral("ali"), password, avatar, remember);
            return screen.errorText.isEmpty() && screen.signedIn(store).ok;
        };
        const SavedLoginKeys keys = SavedLoginKeys::forRoom(kServer, 2);
        const QString m = QStringLiteral("member");
        // An entry is identified by nickname, type and owner flag together. Three sign-ins as
        // "ali" therefore give three entries, with the latest in front.
        QVERIFY(visit(QStringLiteral("visitor"), false, {}, 3));
        QVERIFY(visit(m, false, QStringLiteral("pw1"), 4));
        QVERIFY(visit(m, true, QStringLiteral("pw1"), 5));
        QCOMPARE(identities(*store, keys),
                 QStringList({QStringLiteral("ali/member/owner"), QStringLiteral("ali/member"),
                              QStringLiteral("ali/visitor")}));

        // The member again: only that entry is replaced, and it moves to the front.
        QVERIFY(visit(m, false, QStringLiteral("pw2"), 6));
        QCOMPARE(identities(*store, keys),
                 QStringList({QStringLiteral("ali/member"), QStringLiteral("ali/member/owner"),
                              QStringLiteral("ali/visitor")}));
        // identities() does not show passwords, so opening the screen again proves that the front
        // entry holds the new "pw2" and avatar 6 rather than the old "pw1" and 4.
        Screen reopened(2);
        reopened.open(store);
        QCOMPARE(reopened.form.password, QStringLiteral("pw2"));
        QCOMPARE(reopened.form.avatar, 6);

        // Remember off forgets that one entry and keeps the others; the last avatar still goes in.
        QVERIFY(visit(QStringLiteral("visitor"), false, {}, 11, false));
        QCOMPARE(identities(*store, keys),
                 QStringList({QStringLiteral("ali/member"), QStringLiteral("ali/member/owner")}));
        QCOMPARE(store->values.value(kLastAvatar), QStringLiteral("11"));
    }

    void olderEntryMovesIntoTheList()
    {
        auto store = std::make_shared<ScriptedStore>();
        Screen screen(2);
        // Entries of the older form carry no "owner".
        store->values.insert(
            screen.keys.key(),
            QStringLiteral(R"({"nickname":"omar","type":"member","password":"pw","avatar":7})"));
        screen.open(store);
        QCOMPARE(screen.savedLogins.size(), 1);
        // The form is used as opening left it, filled from the older entry. The saved sign-in has
        // the same identity as that entry, so the list ends with one omar and not two.
        QVERIFY(screen.signedIn(store).ok);
        QVERIFY(!store->values.contains(screen.keys.key()));
        QCOMPARE(identities(*store, screen.keys), QStringList({QStringLiteral("omar/member")}));
    }

    // `attempted` is the place of the failing write in the saving order: token 1, last avatar 2,
    // list 3. It also proves that nothing is tried after the failure.
    void writeFailure_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("attempted");
        const SavedLoginKeys k = SavedLoginKeys::forRoom(kServer, 2);
        QTest::newRow("device token") << QStringLiteral("write ") + k.ownerDevice() << 1;
        QTest::newRow("last avatar") << QStringLiteral("write ") + kLastAvatar << 2;
        // Matches because this store has no older entry. With one present, the update would name
        // two keys and the scripted failure would not fire.
        QTest::newRow("list") << QStringLiteral("update ") + k.list() << 3;
    }

    void writeFailure()
    {
        QFETCH(QString, failing);
        QFETCH(int, attempted);
        auto store = std::make_shared<ScriptedStore>();
        Screen screen(2);
        screen.open(store);
        fillForm(screen.form, QStringLiteral("member"), false, QStringLiteral("omar"),
                 QStringLiteral("pw"), 7);
        store->log.clear();
        store->failOn = failing;
        // The reply must carry a token. Without one the token write would be skipped, its row
        // would not fail, and the other counts would be one lower.
        const SaveOutcome outcome =
            screen.signedIn(store, {{QStringLiteral("deviceToken"), QStringLiteral("t")}});
        // Reported, not thrown: the sign-in goes on and the screen shows the notice.
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, QStringLiteral("disk full"));
        QCOMPARE(store->log.size(), attempted);
        QCOMPARE(store->log.last(), failing);
    }

    // The saving step runs before the read of the screen's list has finished, or after it
    // failed: it must not write that empty list over the room's saved sign-ins.
    void savingBeforeOrAfterAFailedRead_data()
    {
        // Empty text means that open() is not called at all, which leaves the screen as it is
        // while its read is still under way.
        QTest::addColumn<QString>("failOnOpen");
        QTest::newRow("read not finished") << QString();
        QTest::newRow("read failed")
            << QStringLiteral("read ") + SavedLoginKeys::forRoom(kServer, 2).list();
    }

    void savingBeforeOrAfterAFailedRead()
    {
        QFETCH(QString, failOnOpen);
        auto store = std::make_shared<ScriptedStore>();
        Screen screen(2);
        store->values.insert(
            screen.keys.list(),
            listText({entry(QStringLiteral("a"), QStringLiteral("visitor"), false, {}, 1),
                      entry(QStringLiteral("b"), QStringLiteral("member"), false,
                            QStringLiteral("pw"), 2)}));
        if (!failOnOpen.isEmpty()) {
            store->failOn = failOnOpen;
            screen.open(store);
            QVERIFY(!screen.errorText.isEmpty());
        }
        QVERIFY(!screen.loaded && screen.savedLogins.isEmpty());
        fillForm(screen.form, QStringLiteral("member"), false, QStringLiteral("b"),
                 QStringLiteral("new"), 3);
        // Starting from [a, b] in the store and an empty list in the screen, signing in as b must
        // give [b, a]. The old b is replaced and a survives, which works only if the list is taken
        // from the store again.
        QVERIFY(screen.signedIn(store).ok);
        QCOMPARE(identities(*store, screen.keys),
                 QStringList({QStringLiteral("b/member"), QStringLiteral("a/visitor")}));
    }

    // A list that cannot be parsed may still hold sign-ins, so saving reports an error instead of
    // replacing it. The older entry stays too, because its removal belongs to the same update.
    void unreadableListIsLeftAlone()
    {
        auto store = std::make_shared<ScriptedStore>();
        Screen screen(2);
        const QString damaged = QStringLiteral("[{\"nickname\":\"a\"");
        store->values.insert(screen.keys.list(), damaged);
        store->values.insert(screen.keys.key(), QStringLiteral(R"({"nickname":"x"})"));
        screen.open(store);
        QCOMPARE(screen.errorText, QString::fromUtf8(signin::kSavedLoginsReadError));
        fillForm(screen.form, QStringLiteral("visitor"), false, QStringLiteral("c"), {}, 3);
        const SaveOutcome outcome =
            screen.signedIn(store, {{QStringLiteral("deviceToken"), QStringLiteral("t")}});
        QVERIFY(!outcome.ok);
        QCOMPARE(store->values.value(screen.keys.list()), damaged);
        QVERIFY(store->values.contains(screen.keys.key()));
        // The token is written before the list and in a separate call, so it is kept although the
        // list step fails.
        QCOMPARE(store->values.value(screen.keys.ownerDevice()), QStringLiteral("t"));
    }

    void roomIdsEndingInList()
    {
        auto store = std::make_shared<ScriptedStore>();
        Screen room2(2);
        room2.open(store);
        fillForm(room2.form, QStringLiteral("member"), false, QStringLiteral("omar"),
                 QStringLiteral("pw"), 7);
        QVERIFY(room2.signedIn(store).ok);
        // The exact text is kept, so the later comparison notices any rewrite of room 2's list and
        // not just its removal.
        const QString room2List = store->values.value(room2.keys.list());

        // Room "2_list": its older key is room 2's list, which it neither reads nor deletes.
        Screen other(QStringLiteral("2_list"));
        other.open(store);
        QVERIFY(other.errorText.isEmpty());
        QVERIFY(other.savedLogins.isEmpty());
        fillForm(other.form, QStringLiteral("visitor"), false, QStringLiteral("zed"), {}, 2);
        QVERIFY(other.signedIn(store).ok);
        QCOMPARE(store->values.value(room2.keys.list()), room2List);
        QCOMPARE(identities(*store, other.keys), QStringList({QStringLiteral("zed/visitor")}));

        // Its own older entry (an object) still goes after a sign-in.
        store->values.insert(room2.keys.list(), QStringLiteral(R"({"nickname":"own"})"));
        QVERIFY(other.signedIn(store).ok);
        QVERIFY(!store->values.contains(other.keys.key()));
    }
};

// The tests cover stored values and a plain form with no widgets, so a QCoreApplication is enough
// and no display is needed.
QTEST_GUILESS_MAIN(TstSavedLogins)
#include "tst_saved_logins.moc"
