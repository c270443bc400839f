#pragma once

#include "room/state/room_event_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tilmo {

// What one row of a chat list draws.
enum class ChatRowKind { Welcome, System, Text, Emoji, Image };

struct ChatRow
{
    ChatRowKind kind = ChatRowKind::Text;
    // Identity across reloads: the message id, or the welcome card's own key.
    QString key;
    RoomChatMessage message;
    QStringList emojis; // emoji-only rows
    QString welcome;    // the welcome card's text
};

// The rows of one chat list: the visible messages, with the welcome card first when it is
// shown. A new list is applied as a change against the rows already here, matched by message
// id, so a reload that brings one new message inserts one row and leaves the others (and
// their cached layouts) alone.
class ChatRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const ChatRow &row(int index) const { return rows_[index]; }
    int size() const { return int(rows_.size()); }

    // `welcome`: the welcome card's text, nothing when it is not shown.
    void apply(const QList<RoomChatMessage> &messages, const std::optional<QString> &welcome = {});

    static ChatRow rowFor(const RoomChatMessage &message);

private:
    // Replaces rows [first, first + count) by `incoming`; one removal and one insertion.
    void replaceRange(int first, int count, QList<ChatRow> incoming);
    void applyMessages(const QList<RoomChatMessage> &messages, int offset);
    // Rows [from, to) stand for messages[from, to): those whose message reads otherwise now
    // take it and say so.
    void refreshChanged(const QList<RoomChatMessage> &messages, int offset, int from, int to);

    QList<ChatRow> rows_;
    // The rows' records side by side, so a reload finds the ones it hands back unchanged by
    // comparing runs of them at once instead of walking every row.
    QList<RoomChatMessage> held_;
};

} // namespace tilmo
