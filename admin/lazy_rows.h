#pragma once

#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The rows of a painted list, each made from its record the first time it is needed (to be
// measured, painted, hit or read), so a list of thousands of records costs what the rows in
// view cost. Rows handed over already made are kept as they are.
namespace tilmo::admin {

template<typename Row> class LazyRows
{
public:
    using Make = std::function<Row(const QJsonObject &)>;

    // Rows to be made from `records` by `make` when first needed.
    void assign(QList<QJsonObject> records, Make make)
    {
        records_ = std::move(records);
        make_ = std::move(make);
        rows_.assign(std::size_t(records_.size()), std::nullopt);
        made_ = 0;
    }
    // Rows made already.
    void assign(QList<Row> rows)
    {
        records_.clear();
        make_ = {};
        rows_.clear();
        rows_.reserve(std::size_t(rows.size()));
        for (Row &r : rows)
            rows_.emplace_back(std::move(r));
        made_ = int(rows_.size());
    }

    int size() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    const Row &at(int i) const
    {
        std::optional<Row> &slot = rows_[std::size_t(i)];
        if (!slot) {
            slot = make_(records_[i]);
            ++made_;
        }
        return *slot;
    }
    // How many rows were made so far.
    int made() const { return made_; }

private:
    QList<QJsonObject> records_;
    Make make_;
    mutable std::vector<std::optional<Row>> rows_;
    mutable int made_ = 0;
};

} // namespace tilmo::admin
