#pragma once

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tilmo {

// The per-user key-value store of string values that screens keep their preferences and
// saved sign-ins in. Every call may fail with tilmo::Failure (a text the caller can show);
// a failed write or removal leaves the stored values as they were.
class KeyValueStore
{
public:
    using Values = QHash<QString, QString>;

    virtual ~KeyValueStore() = default;

    // The value under `key`, or nothing when none is stored.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
    // Reads the stored values afresh, lets `change` edit them and stores the result as one
    // write, with nothing else writing in between (nor another copy of the app): several keys
    // change together or not at all. When `change` throws, nothing is written and the failure
    // goes to the caller.
    virtual QCoro::Task<> update(std::function<void(Values &values)> change) = 0;
};

// Writes every (key, value) pair in one write.
QCoro::Task<> writeAll(std::shared_ptr<KeyValueStore> store,
                       QList<std::pair<QString, QString>> values);

// The process-wide store: the protected file store of the user's application-data folder,
// created on first use, unless one was set (tests and previews substitute their own).
std::shared_ptr<KeyValueStore> protectedStore();
void setProtectedStore(std::shared_ptr<KeyValueStore> store);

// Values held in memory only (previews and tests).
class MemoryKeyValueStore : public KeyValueStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> update(std::function<void(Values &values)> change) override;

    const QHash<QString, QString> &values() const { return values_; }
    void setValues(QHash<QString, QString> values) { values_ = std::move(values); }

private:
    QHash<QString, QString> values_;
};

} // namespace tilmo
