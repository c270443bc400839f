#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace tilmo {

// A map by text key that remembers the order keys first came in: the join and leave lines
// and the private bubbles walk their maps in that order. Re-inserting a key keeps its place.
template<typename V> class OrderedMap
{
public:
    bool contains(const QString &key) const { return values_.contains(key); }
    bool isEmpty() const { return keys_.isEmpty(); }
    qsizetype size() const { return keys_.size(); }
    const QList<QString> &keys() const { return keys_; }

    V value(const QString &key, const V &fallback = V()) const
    {
        return values_.value(key, fallback);
    }

    void insert(const QString &key, V value)
    {
        if (!values_.contains(key))
            keys_.append(key);
        values_.insert(key, std::move(value));
    }

    void remove(const QString &key)
    {
        if (values_.remove(key))
            keys_.removeOne(key);
    }

    void clear()
    {
        keys_.clear();
        values_.clear();
    }

private:
    QList<QString> keys_;
    QHash<QString, V> values_;
};

} // namespace tilmo
