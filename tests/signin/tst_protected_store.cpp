// A member sign-in through the screen with the real protected store in a temporary folder:
// the saved sign-in comes back on the next visit, and the file on disk holds no readable
// password or name.

#include "platform/base/config.h"
#include "platform/base/json_text.h"
#include "platform/store/protected_file_store.h"
#include "shell/api.h"
#include "shell/lobby.h"
#include "tests/signin/signin_fixture.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace tilmo;

class TstProtectedStoreSignIn : public QObject
{
    Q_OBJECT
    test::BackendDouble backend;
    test::ScreenHost host;

private Q_SLOTS:
    void initTestCase()
    {
        test::initAppEnvironment();
        QVERIFY(backend.start());
    }

    void memberSignInLeavesNoReadableSecret()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // No keyring: the key goes to the owner-only key file beside the store.
        setProtectedStore(std::make_shared<ProtectedFileStore>(dir.path()));
        RoomInfo room;
        for (const QJsonValue &r : test::await(api(QStringLiteral("/rooms"))).toArray())
            if (jsonText(r[QStringLiteral("id")]) == QLatin1String("1"))
                room = RoomInfo(r.toObject());
        const QString nickname = QStringLiteral("member_omar");
        const QString password = QStringLiteral("member-pass");

        IdentityLogin *screen = host.open(room, backendBaseUrl(), &Lobby::signIn);
        QVERIFY(host.settled());
        host.click(host.button("typeMember"));
        host.type("nicknameInput", nickname);
        host.type("passwordInput", password);
        host.click(host.button("submitButton"));
        QVERIFY(host.waitClosed());
        QCOMPARE(host.result().value<SessionInfo>().role(), QStringLiteral("admin"));

        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(ProtectedFileStore::kFileName)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY(!raw.isEmpty());
        for (const QString &secret : {password, nickname}) {
            QVERIFY2(!raw.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!raw.contains(QByteArray(reinterpret_cast<const char *>(secret.utf16()),
                                              secret.size() * 2)),
                     qPrintable(secret));
            QVERIFY2(!raw.contains(secret.toUtf8().toBase64()), qPrintable(secret));
        }
        QVERIFY(!raw.contains("tilmo_login_v1_"));

        // A fresh store over the same folder, as the next run of the app has it.
        setProtectedStore(std::make_shared<ProtectedFileStore>(dir.path()));
        screen = host.open(room, backendBaseUrl(), &Lobby::signIn);
        QVERIFY(host.settled());
        QVERIFY(screen->loaded());
        QCOMPARE(screen->savedLogins().size(), 1);
        QCOMPARE(host.field("nicknameInput")->text(), nickname);
        QCOMPARE(host.field("passwordInput")->text(), password);
        host.close();
        setProtectedStore(std::make_shared<MemoryKeyValueStore>());
    }
};

QTEST_MAIN(TstProtectedStoreSignIn)
#include "tst_protected_store.moc"
