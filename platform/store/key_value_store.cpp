/*
 * Hands out the one store the process shares and implements the in-memory variant. protectedStore
 * and setProtectedStore work on the same static slot, so a replacement reaches only callers that
 * fetch the store after it was set.
 */
#include "platform/store/key_value_store.h"

#include "platform/store/protected_file_store.h"

namespace tilmo {

namespace {

std::shared_ptr<KeyValueStore> &currentStore()
{
    static std::shared_ptr<KeyValueStore> store;
    return store;
}

} // namespace

std::shared_ptr<KeyValueStore> protectedStore()
{
    std::shared_ptr<KeyValueStore> &store = currentStore();
    if (!store) {
        store = std::make_shared<ProtectedFileStore>(
            ProtectedFileStore::defaultDirectory(),
            std::make_shared<QtKeychainKeyring>(ProtectedFileStore::keyringService()));
    }
    return store;
}

void setProtectedStore(std::shared_ptr<KeyValueStore> store)
{
    // A null store empties the slot, so the next protectedStore call builds the file store again.
    currentStore() = std::move(store);
}

QCoro::Task<std::optional<QString>> MemoryKeyValueStore::read(QString key)
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<> MemoryKeyValueStore::write(QString key, QString value)
{
    values_.insert(key, value);
    co_return;
}

QCoro::Task<> MemoryKeyValueStore::remove(QString key)
{
    values_.remove(key);
    co_return;
}

QCoro::Task<> MemoryKeyValueStore::update(std::function<void(Values &values)> change)
{
    // Edits a copy, so values_ stays whole when change throws.
    Values changed = values_;
    change(changed);
    values_ = std::move(changed);
    co_return;
}

QCoro::Task<> writeAll(std::shared_ptr<KeyValueStore> store,
                       QList<std::pair<QString, QString>> values)
{
    // The reference stays valid because values lives in this coroutine's frame until the await
    // ends. When a key occurs twice, the later pair wins.
    co_await store->update([&values](KeyValueStore::Values &stored) {
        for (const auto &[key, value] : std::as_const(values))
            stored.insert(key, value);
    });
}

} // namespace tilmo
