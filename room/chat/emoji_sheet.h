#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace tilmo {

class RoomViewState;

struct EmojiCategory
{
    const char *key;
    const char *tab;   // the tab's emoji; empty: the clock icon
    const char *label; // the tab's tooltip
    QStringList emojis;
};

// The eight categories in tab order; "recent" is filled from the run's pick counts.
const QList<EmojiCategory> &emojiCategories();
// The most used emoji, highest count first, ties in the table's order; at most 32.
QStringList recentEmojis();
// The emoji of a category key (nothing for an unknown key).
QStringList emojisOf(const QString &key);
// A pick: appended to the composer (the caret after it, no focus) and counted.
void pickEmoji(RoomViewState &view, const QString &emoji);

// The emoji picker over the room; it appends to the composer and sends nothing.
void openEmojiSheet(RoomViewState *view, QWidget *context);

} // namespace tilmo
