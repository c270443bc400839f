// Two copies of the app signing in to the same room at the same time, each with its own
// protected store over one folder: every sign-in that either saved is in the list afterwards.

#include "platform/base/failure.h"
#include "platform/store/protected_file_store.h"
#include "shell/saved_logins.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace tilmo;

namespace {

// Both values serve here just to build the SavedLoginKeys. The parent and both children must use
// the same pair, or they would write different lists and never meet.
const QString kServer = QStringLiteral("https://api.tilmo.example");
const QJsonValue kRoom = 4;

// Child process: `count` visits of the sign-in screen, each reading the room's saved sign-ins
// as the screen does when it opens, then saving "<name>_<i>" after its sign-in.
int signInMany(const QString &dir, const QString &name, int count)
{
    // Each process builds a store object of its own, so the two copies share nothing in memory and
    // can see each other's sign-ins only through the folder.
    auto store = std::make_shared<ProtectedFileStore>(dir);
    const SavedLoginKeys keys = SavedLoginKeys::forRoom(kServer, kRoom);
    for (int i = 0; i < count; ++i) {
        SignInForm form;
        QList<SavedLogin> savedLogins;
        try {
            // The list is read again on each visit, yet it can be stale by the time of the save
            // below, because the other process may have saved in between. That overlap is what the
            // test is after.
            const auto stored = test::await(readSavedLogins(store, keys), 60000);
            applyStoredSignIns(form, savedLogins, *stored);
        } catch (const Failure &f) {
            std::fprintf(stderr, "read %d failed: %s\n", i, qPrintable(f.text()));
            return 2;
        }
        // Set after applyStoredSignIns, which was handed the same form, so these values decide
        // what is saved.
        form.loginType = QStringLiteral("visitor");
        form.ownerMode = false;
        form.nickname = name + QLatin1Char('_') + QString::number(i);
        form.password.clear();
        // Stays within 1 to 34: i = 33 gives 34 and i = 34 starts again at 1.
        form.avatar = 1 + i % 34;
        form.remember = true;
        const SaveOutcome outcome =
            test::await(saveAfterSignIn(store, keys, savedLogins, form, QJsonObject{}), 60000);
        if (!outcome.ok) {
            std::fprintf(stderr, "save %d failed: %s\n", i, qPrintable(outcome.error));
            return 2;
        }
    }
    return 0;
}

// Reads through a fresh store, so the result comes from the folder. Being a set, it counts a
// nickname that was saved twice as one.
QSet<QString> savedNicknames(const QString &dir)
{
    auto store = std::make_shared<ProtectedFileStore>(dir);
    const auto stored =
        test::await(readSavedLogins(store, SavedLoginKeys::forRoom(kServer, kRoom)), 60000);
    QSet<QString> names;
    for (const SavedLogin &entry : stored->entries)
        names.insert(entry.nickname());
    return names;
}

} // namespace

class TstSavedLoginsTwoCopies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoCopiesKeepEachOthersSignIns()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString dir = tmp.filePath(QStringLiteral("store"));
        constexpr int kEach = 40;
        // One earlier sign-in both screens see when they open.
        QCOMPARE(signInMany(dir, QStringLiteral("before"), 1), 0);

        QProcess a;
        QProcess b;
        for (QProcess *p : {&a, &b})
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList common{QStringLiteral("--sign-in-many"), dir};
        // The children are this same executable; main() sees the flag and runs signInMany instead
        // of the tests. Both are started before either is waited for, so their visits overlap.
        a.start(QCoreApplication::applicationFilePath(),
                common + QStringList{QStringLiteral("a"), QString::number(kEach)});
        b.start(QCoreApplication::applicationFilePath(),
                common + QStringList{QStringLiteral("b"), QString::number(kEach)});
        QVERIFY(a.waitForFinished(180000));
        QVERIFY(b.waitForFinished(180000));
        // signInMany's return value arrives here as the exit code: 2 means that a read or a save
        // failed, with the reason on the forwarded error channel.
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);

        const QSet<QString> saved = savedNicknames(dir);
        QStringList lost;
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")})
            for (int i = 0; i < kEach; ++i)
                if (!saved.contains(name + QLatin1Char('_') + QString::number(i)))
                    lost << name + QLatin1Char('_') + QString::number(i);
        if (!saved.contains(QStringLiteral("before_0")))
            lost << QStringLiteral("before_0");
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 lost: ").arg(lost.size()) +
                                            lost.join(QLatin1Char(' '))));
        // 40 names from each child and before_0 make 81, so a name that nobody saved fails here
        // too.
        QCOMPARE(saved.size(), 2 * kEach + 1);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Five arguments are the program, the flag, the folder, the name and the count. Anything else
    // goes to QTest, so its usual options keep working.
    if (argc >= 5 && qstrcmp(argv[1], "--sign-in-many") == 0)
        return signInMany(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toInt());
    TstSavedLoginsTwoCopies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_saved_logins_two_copies.moc"
