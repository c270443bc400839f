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

} // namespace tilmo
