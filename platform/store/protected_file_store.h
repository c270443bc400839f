#pragma once

#include "platform/store/key_value_store.h"
#include "platform/store/keyring.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tilmo {

// The protected store: all values in one file, sealed for the current user. On Windows the
// system's data protection seals it; elsewhere AES-256-GCM with a random key kept in the
// desktop keyring or, when no keyring takes it, in an owner-only key file beside the store.
//
// Each call reads the file afresh under a lock file that every copy of the app takes (so two
// running copies neither undo each other's writes nor make two keys) and a write replaces
// the file atomically. A file that cannot be read,
// opened or decrypted is renamed aside with a time stamp, never deleted; the next read then
// fails once with a note saying so, and the store starts empty. The sealed temporary copies
// that writes killed half way leave behind go at the store's first call. Values are never
// logged.
class ProtectedFileStore : public KeyValueStore
{
public:
    // The keyring may be null: the key then lives in the key file.
    explicit ProtectedFileStore(QString directory, std::shared_ptr<Keyring> keyring = {});
    ~ProtectedFileStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> update(std::function<void(Values &values)> change) override;

    QString directory() const;
    QString filePath() const;
    QString keyFilePath() const;

    // A keyring that has not answered by then counts as absent.
    void setKeyringTimeout(std::chrono::milliseconds limit);
    // Tests: runs after the new contents are on disk in the temporary file and before that
    // file replaces the store (a crash there must leave the old store whole).
    void setBeforeCommitHook(std::function<void()> hook);

    static constexpr const char *kFileName = "protected_store.dat";
    static constexpr const char *kKeyFileName = "protected_store.key";
    static constexpr const char *kLockFileName = "protected_store.lock";
    static constexpr std::chrono::milliseconds kKeyringTimeout{3000};

    // <roaming application data>/<company>/<product>, or $TILMO_STORE_DIR when set.
    static QString defaultDirectory();
    // The keyring service name: company and product.
    static QString keyringService();

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};

} // namespace tilmo
