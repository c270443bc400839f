#include "platform/store/protected_file_store.h"

#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/store/store_crypto.h"
#include "platform/store/store_file.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef _WIN32
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>
#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#endif
#endif

namespace tilmo {

namespace {

using namespace storefile;

// Another copy of the app holds the lock for a few milliseconds per call, or for as long as a
// keyring takes while it makes the key; waiting is polled, so the event loop runs meanwhile.
constexpr std::chrono::milliseconds kLockWait{20000};
constexpr std::chrono::milliseconds kLockPoll{5};
// A lock file this old whose process holds no lock on it is taken over: that is one a killed
// process left half-made (no owner written yet). A live holder keeps a system lock on the
// file, so age alone never takes its lock away.
constexpr int kStaleLockMs = 2000;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyDir = kOwnerOnly | QFileDevice::ExeOwner |
                                                   QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                   QFileDevice::ExeUser;

} // namespace

struct ProtectedFileStore::Impl
{
    QString dir;
    std::shared_ptr<Keyring> keyring;
    std::chrono::milliseconds keyringTimeout = ProtectedFileStore::kKeyringTimeout;
    std::function<void()> beforeCommit;

    std::optional<QByteArray> key;
    char keyHome = kNoKey;
    bool preparing = false;
    SettleSignal prepared;
    // Set when a damaged file was renamed aside; the next read reports it.
    QString setAsideNote;
    // Whether what killed writes left behind was looked for yet.
    bool swept = false;

    ~Impl()
    {
        if (key)
            storecrypto::wipe(*key);
    }

    QString filePath() const { return QDir(dir).filePath(QLatin1String(kFileName)); }
    QString lockFilePath() const { return QDir(dir).filePath(QLatin1String(kLockFileName)); }
    QString keyFilePath() const { return QDir(dir).filePath(QLatin1String(kKeyFileName)); }
    QString keyringEntry() const
    {
        return QStringLiteral("protected store key ") +
               QDir::cleanPath(QFileInfo(filePath()).absoluteFilePath());
    }

    void ensureDirectory() const
    {
        if (QFileInfo(dir).isDir())
            return;
        if (!QDir().mkpath(dir))
            throw Failure(QStringLiteral("The protected store's folder could not be created: ") +
                          dir);
        QFile::setPermissions(dir, kOwnerOnlyDir);
    }

    // A write makes its new file beside the old one under a temporary name and renames it over
    // the old one; a write killed half way leaves that copy behind, sealed but with values
    // (old passwords among them) that nothing would ever remove. Called under the lock, when no
    // other copy of the app can be writing one.
    void sweepKilledWrites() const
    {
        QDir folder(dir);
        for (const char *name : {kFileName, kKeyFileName}) {
            const QString prefix = QLatin1String(name) + QLatin1Char('.');
            const QStringList found =
                folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
            for (const QString &file : found)
                QFile::remove(folder.filePath(file));
        }
    }

    // Renames a damaged file aside (never deletes it); returns the new name.
    QString setAside(const QString &path) const
    {
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString target = path + QStringLiteral(".unreadable-") + stamp;
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') +
                     QString::number(n);
        if (!QFile::rename(path, target))
            throw Failure(
                QStringLiteral("The protected store file %1 cannot be read and could not be "
                               "moved aside; it was left as it is.")
                    .arg(path));
        return target;
    }

    // Another copy of the app may have made the key file since this one looked (after setting
    // a damaged one aside): the file, not the memory, is the truth for a key kept there.
    void refreshKeyFromFile()
    {
        if (keyHome != kKeyInFile)
            return;
        std::optional<QByteArray> current = keyFromFile();
        if (!current)
            return;
        if (key && *key == *current) {
            storecrypto::wipe(*current);
            return;
        }
        if (key)
            storecrypto::wipe(*key);
        key = std::move(current);
    }

    // The key file's key, when there is one of the right size.
    std::optional<QByteArray> keyFromFile() const
    {
        QFile file(keyFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray data = file.readAll();
        if (data.size() != storecrypto::kKeySize) {
            storecrypto::wipe(data);
            return std::nullopt;
        }
        return data;
    }

    // Where the current file says its key lives (nothing when there is no readable header).
    char recordedKeyHome() const
    {
        QFile file(filePath());
        if (!file.open(QIODevice::ReadOnly))
            return kNoKey;
        return storefile::recordedKeyHome(file.read(kHeaderSize));
    }

    void writeKeyFile(const QByteArray &newKey) const
    {
        ensureDirectory();
        const QString path = keyFilePath();
        if (QFileInfo::exists(path))
            setAside(path);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw Failure(QStringLiteral("The protected store's key file could not be written: ") +
                          file.errorString());
        file.setPermissions(kOwnerOnly);
        if (file.write(newKey) != newKey.size() || !file.commit())
            throw Failure(QStringLiteral("The protected store's key file could not be written: ") +
                          file.errorString());
    }

    std::optional<Values> decode(const QByteArray &data) const
    {
        return storefile::open(data, key);
    }

    // The stored values. A file that cannot be used is set aside and counts as empty.
    Values load()
    {
        const QString path = filePath();
        QFile file(path);
        if (!file.exists())
            return {};
        std::optional<Values> values;
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray data = file.readAll();
            const bool complete = file.error() == QFileDevice::NoError;
            file.close();
            if (complete)
                values = decode(data);
        }
        if (values)
            return *values;
        const QString aside = setAside(path);
        setAsideNote =
            QStringLiteral("The protected store could not be read; it was kept as %1 and "
                           "the saved values start empty.")
                .arg(QFileInfo(aside).fileName());
        return {};
    }

    void save(const Values &values)
    {
        ensureDirectory();
        const QByteArray contents = storefile::seal(values, key, keyHome);
        QSaveFile file(filePath());
        if (!file.open(QIODevice::WriteOnly))
            throw Failure(QStringLiteral("The protected store could not be saved: ") +
                          file.errorString());
        file.setPermissions(kOwnerOnly);
        if (file.write(contents) != contents.size())
            throw Failure(QStringLiteral("The protected store could not be saved: ") +
                          file.errorString());
        if (beforeCommit)
            beforeCommit();
        if (!file.commit())
            throw Failure(QStringLiteral("The protected store could not be saved: ") +
                          file.errorString());
    }
};

namespace {

using Impl = ProtectedFileStore::Impl;
using StoreLock = std::unique_ptr<QLockFile>;

// Locks the store against other copies of the app (and other stores on the same folder) for
// one read-modify-write or one key creation. A lock left by a process that died is taken over.
QCoro::Task<StoreLock> lockStore(std::shared_ptr<Impl> d)
{
    d->ensureDirectory();
    auto lock = std::make_unique<QLockFile>(d->lockFilePath());
    lock->setStaleLockTime(kStaleLockMs);
    QElapsedTimer clock;
    clock.start();
    while (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            throw Failure(QStringLiteral("The protected store's lock file could not be made in ") +
                          d->dir);
        if (std::chrono::milliseconds(clock.elapsed()) > kLockWait)
            throw Failure(QStringLiteral("The protected store is in use by another copy of the "
                                         "app; try again."));
        co_await delay(kLockPoll);
    }
    if (!d->swept) {
        d->swept = true;
        d->sweepKilledWrites();
    }
    co_return lock;
}

#ifndef _WIN32

// A keyring call that has not answered within the limit counts as no keyring.
QCoro::Task<Keyring::Result> limited(std::chrono::milliseconds limit,
                                     QCoro::Task<Keyring::Result> call)
{
    try {
        co_return co_await withTimeout(std::move(call), limit,
                                       QStringLiteral("the keyring did not answer in time"));
    } catch (const Failure &f) {
        Keyring::Result timedOut;
        timedOut.error = f.text();
        co_return timedOut;
    }
}

QCoro::Task<std::optional<QByteArray>> keyFromKeyring(std::shared_ptr<Impl> d, bool *unavailable)
{
    if (!d->keyring) {
        *unavailable = true;
        co_return std::nullopt;
    }
    Keyring::Result result =
        co_await limited(d->keyringTimeout, d->keyring->read(d->keyringEntry()));
    *unavailable = result.status == Keyring::Status::Unavailable;
    if (result.status == Keyring::Status::Found && result.secret.size() == storecrypto::kKeySize)
        co_return result.secret;
    storecrypto::wipe(result.secret);
    co_return std::nullopt;
}

// Finds the store's key, or makes one. Looks first where the file says the key lives, so
// a stale key in the other place is never tried on it.
QCoro::Task<> findOrMakeKey(std::shared_ptr<Impl> d)
{
    const char recorded = d->recordedKeyHome();
    bool keyringDown = false;
    if (recorded == kKeyInKeyring) {
        if (auto found = co_await keyFromKeyring(d, &keyringDown)) {
            d->key = std::move(found);
            d->keyHome = kKeyInKeyring;
            co_return;
        }
        if (keyringDown)
            throw Failure(QStringLiteral("The desktop keyring did not answer, so the protected "
                                         "store cannot be opened now."));
    }
    if (auto found = d->keyFromFile()) {
        d->key = std::move(found);
        d->keyHome = kKeyInFile;
        co_return;
    }
    if (recorded != kKeyInKeyring) {
        if (auto found = co_await keyFromKeyring(d, &keyringDown)) {
            d->key = std::move(found);
            d->keyHome = kKeyInKeyring;
            co_return;
        }
    }

    // No key anywhere: a new one. A file sealed with a lost key is set aside on its read.
    QByteArray fresh = storecrypto::randomBytes(storecrypto::kKeySize);
    if (d->keyring) {
        const Keyring::Result stored =
            co_await limited(d->keyringTimeout, d->keyring->write(d->keyringEntry(), fresh));
        if (stored.status == Keyring::Status::Found) {
            d->key = std::move(fresh);
            d->keyHome = kKeyInKeyring;
            co_return;
        }
    }
    d->writeKeyFile(fresh);
    d->key = std::move(fresh);
    d->keyHome = kKeyInFile;
}

#endif

// Makes sure the key is known before a call touches the file; calls that arrive while the
// keyring is being asked wait for that one answer instead of asking (or making a key) again.
QCoro::Task<> prepare(std::shared_ptr<Impl> d)
{
#ifdef _WIN32
    Q_UNUSED(d);
    co_return;
#else
    while (!d->key && d->preparing)
        co_await qCoro(&d->prepared, &SettleSignal::settled);
    if (d->key)
        co_return;
    d->preparing = true;
    struct Release
    {
        Impl *d;
        ~Release()
        {
            d->preparing = false;
            Q_EMIT d->prepared.settled();
        }
    } release{d.get()};
    // Under the lock, so two copies starting at once agree on one key.
    const StoreLock lock = co_await lockStore(d);
    co_await findOrMakeKey(d);
#endif
}

} // namespace

ProtectedFileStore::ProtectedFileStore(QString directory, std::shared_ptr<Keyring> keyring)
    : d_(std::make_shared<Impl>())
{
    d_->dir = std::move(directory);
    d_->keyring = std::move(keyring);
}

ProtectedFileStore::~ProtectedFileStore() = default;

QString ProtectedFileStore::directory() const
{
    return d_->dir;
}

QString ProtectedFileStore::filePath() const
{
    return d_->filePath();
}

QString ProtectedFileStore::keyFilePath() const
{
    return d_->keyFilePath();
}

void ProtectedFileStore::setKeyringTimeout(std::chrono::milliseconds limit)
{
    d_->keyringTimeout = limit;
}

void ProtectedFileStore::setBeforeCommitHook(std::function<void()> hook)
{
    d_->beforeCommit = std::move(hook);
}

QCoro::Task<std::optional<QString>> ProtectedFileStore::read(QString key)
{
    const std::shared_ptr<Impl> d = d_;
    co_await prepare(d);
    const StoreLock lock = co_await lockStore(d);
    d->refreshKeyFromFile();
    const Values values = d->load();
    if (!d->setAsideNote.isEmpty())
        throw Failure(std::exchange(d->setAsideNote, QString()));
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<> ProtectedFileStore::write(QString key, QString value)
{
    const std::shared_ptr<Impl> d = d_;
    co_await prepare(d);
    const StoreLock lock = co_await lockStore(d);
    d->refreshKeyFromFile();
    Values values = d->load();
    values.insert(key, value);
    d->save(values);
}

QCoro::Task<> ProtectedFileStore::remove(QString key)
{
    const std::shared_ptr<Impl> d = d_;
    co_await prepare(d);
    const StoreLock lock = co_await lockStore(d);
    d->refreshKeyFromFile();
    Values values = d->load();
    if (values.remove(key) == 0)
        co_return;
    d->save(values);
}

QCoro::Task<> ProtectedFileStore::update(std::function<void(Values &values)> change)
{
    const std::shared_ptr<Impl> d = d_;
    co_await prepare(d);
    const StoreLock lock = co_await lockStore(d);
    d->refreshKeyFromFile();
    const Values stored = d->load();
    Values values = stored;
    change(values);
    if (values != stored)
        d->save(values);
}

QString ProtectedFileStore::defaultDirectory()
{
    const QString configured = qEnvironmentVariable("TILMO_STORE_DIR");
    if (!configured.isEmpty())
        return configured;
    QString base;
#ifdef _WIN32
    PWSTR roaming = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)))
        base = QDir::fromNativeSeparators(QString::fromWCharArray(roaming));
    CoTaskMemFree(roaming);
#endif
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(companyName() + QLatin1Char('/') + productName());
}

QString ProtectedFileStore::keyringService()
{
    return companyName() + QLatin1Char(' ') + productName();
}

} // namespace tilmo
