#include "room/chat/chat_row_model.h"

#include "shell/emoji_helpers.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tilmo {

namespace chatrows {
constexpr const char *kWelcomeKey = "\x01welcome";
// How far from either end the quick match looks for the rows it already holds.
constexpr int kEndSearch = 64;
// Rows compared between the ends before the quick match is trusted.
constexpr int kSamples = 8;
} // namespace chatrows

using namespace chatrows;

int ChatRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChatRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ChatRow &r = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return r.kind == ChatRowKind::Welcome ? r.welcome : r.message.body();
    case KeyRole:
        return r.key;
    default:
        return {};
    }
}

ChatRow ChatRowModel::rowFor(const RoomChatMessage &message)
{
    ChatRow row;
    row.key = message.id();
    row.message = message;
    const QString kind = message.kind();
    if (kind == QLatin1String("system")) {
        row.kind = ChatRowKind::System;
    } else if (kind == QLatin1String("image")) {
        row.kind = ChatRowKind::Image;
    } else if (std::optional<QStringList> emojis = extractPureEmojis(message.body())) {
        row.kind = ChatRowKind::Emoji;
        row.emojis = std::move(*emojis);
    }
    return row;
}

void ChatRowModel::replaceRange(int first, int count, QList<ChatRow> incoming)
{
    if (count > 0) {
        beginRemoveRows({}, first, first + count - 1);
        rows_.remove(first, count);
        held_.remove(first, count);
        endRemoveRows();
    }
    if (!incoming.isEmpty()) {
        // A load of many rows takes the room it needs and no more; a few new rows at a time
        // grow the list as usual.
        if (incoming.size() > rows_.size())
            rows_.reserve(rows_.size() + incoming.size());
        beginInsertRows({}, first, first + int(incoming.size()) - 1);
        for (qsizetype i = 0; i < incoming.size(); ++i) {
            held_.insert(first + i, incoming[i].message);
            rows_.insert(first + i, std::move(incoming[i]));
        }
        endInsertRows();
    }
}

void ChatRowModel::apply(const QList<RoomChatMessage> &messages,
                         const std::optional<QString> &welcome)
{
    const bool hadWelcome = !rows_.isEmpty() && rows_.first().kind == ChatRowKind::Welcome;
    if (welcome) {
        if (!hadWelcome) {
            ChatRow card;
            card.kind = ChatRowKind::Welcome;
            card.key = QString::fromLatin1(kWelcomeKey);
            card.welcome = *welcome;
            replaceRange(0, 0, {card});
        } else if (rows_.first().welcome != *welcome) {
            rows_.first().welcome = *welcome;
            Q_EMIT dataChanged(index(0), index(0));
        }
    } else if (hadWelcome) {
        replaceRange(0, 1, {});
    }
    applyMessages(messages, welcome ? 1 : 0);
}

void ChatRowModel::applyMessages(const QList<RoomChatMessage> &messages, int offset)
{
    const int oldCount = int(rows_.size()) - offset;
    const int newCount = int(messages.size());
    auto oldKey = [&](int i) -> const QString & {
        return rows_[offset + i].key;
    };
    // Ids are read from the new list only where they are needed: in a long chat that gains
    // one message, a handful of them, with nothing allocated for the rest.
    auto newKey = [&](int i) {
        return messages[i].id();
    };
    auto rowsFrom = [&](int from, int to) {
        QList<ChatRow> out;
        out.reserve(to - from);
        for (int i = from; i < to; ++i)
            out.append(rowFor(messages[i]));
        return out;
    };

    if (oldCount == 0 || newCount == 0) {
        replaceRange(offset, oldCount, rowsFrom(0, newCount));
        return;
    }

    // The chat only grows at its end and loses its oldest messages at the front: when the first new
    // message is one of ours and our last one stands in the new list as far from it as it stood
    // here, everything between is ours.
    int dropped = -1;
    const QString firstId = newKey(0);
    for (int j = 0; j < std::min(oldCount, kEndSearch); ++j) {
        if (oldKey(j) == firstId) {
            dropped = j;
            break;
        }
    }
    if (dropped >= 0) {
        const int last = oldCount - 1 - dropped; // where our last row must stand
        bool same = last < newCount && newKey(last) == oldKey(oldCount - 1);
        for (int s = 1; same && s < kSamples; ++s) {
            const int i = int(qint64(last) * s / kSamples);
            same = newKey(i) == oldKey(dropped + i);
        }
        if (same) {
            replaceRange(offset, dropped, {});
            replaceRange(offset + last + 1, 0, rowsFrom(last + 1, newCount));
            refreshChanged(messages, offset, 0, last + 1);
            return;
        }
    }

    // Anything else (a deletion, a hidden message, another conversation): keep the rows the
    // two lists share at both ends; between them, drop the rows that are gone and put in the
    // new ones around those that stay.
    int head = 0;
    while (head < oldCount && head < newCount && oldKey(head) == newKey(head))
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           oldKey(oldCount - 1 - tail) == newKey(newCount - 1 - tail))
        ++tail;
    const int newEnd = newCount - tail;
    QStringList middle; // the new ids between the shared ends
    middle.reserve(newEnd - head);
    for (int i = head; i < newEnd; ++i)
        middle.append(newKey(i));
    auto midKey = [&](int i) -> const QString & {
        return middle[i - head];
    };
    const QSet<QString> incoming(middle.cbegin(), middle.cend());
    for (int i = oldCount - tail - 1; i >= head;) {
        if (incoming.contains(oldKey(i))) {
            --i;
            continue;
        }
        int first = i;
        while (first - 1 >= head && !incoming.contains(oldKey(first - 1)))
            --first;
        replaceRange(offset + first, i - first + 1, {});
        i = first - 1;
    }
    int kept = int(rows_.size()) - offset - tail; // end of the rows that stay in the middle
    int r = head;
    for (int n = head; n < newEnd;) {
        if (r < kept && oldKey(r) == midKey(n)) {
            ++r;
            ++n;
            continue;
        }
        int m = n;
        while (m < newEnd && !(r < kept && oldKey(r) == midKey(m)))
            ++m;
        replaceRange(offset + r, 0, rowsFrom(n, m));
        r += m - n;
        kept += m - n;
        n = m;
    }
    // Rows that stayed but in another order than the new list: their keys were put in anew.
    if (r < kept)
        replaceRange(offset + r, kept - r, {});
    refreshChanged(messages, offset, 0, newCount);
}

void ChatRowModel::refreshChanged(const QList<RoomChatMessage> &messages, int offset, int from,
                                  int to)
{
    // A reload hands back the records the rows already hold; another record under a row's id
    // is the message as it reads now. A record is one shared pointer, so runs of the records
    // held and handed back compare as bytes.
    static_assert(sizeof(RoomChatMessage) == sizeof(void *));
    to = std::min<qsizetype>(to, rows_.size() - offset);
    constexpr int kRun = 256;
    for (int i = from; i < to;) {
        const int run = std::min(kRun, to - i);
        if (std::memcmp(std::as_const(held_).constData() + offset + i, messages.constData() + i,
                        size_t(run) * sizeof(RoomChatMessage)) == 0) {
            i += run;
            continue;
        }
        for (const int end = i + run; i < end; ++i) {
            if (held_.at(offset + i).sharesWith(messages.at(i)))
                continue;
            ChatRow &row = rows_[offset + i];
            const RoomChatMessage &m = messages[i];
            if (row.message != m) {
                row = rowFor(m);
                Q_EMIT dataChanged(index(offset + i), index(offset + i));
            } else {
                row.message = m; // one copy of the record, not two
            }
            held_[offset + i] = row.message;
        }
    }
}

} // namespace tilmo
