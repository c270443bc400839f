#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Emoji in the room chat: recognising a message made only of emoji, the address of an
// emoji's animated picture, and the run's pick counts of the emoji sheet.
namespace tilmo {

// The animated emoji service (an https origin).
inline constexpr const char *kAnimatedEmojiService = "https://fonts.gstatic.com";

// One to four emoji clusters when the message is emoji only; nothing otherwise.
std::optional<QStringList> extractPureEmojis(const QString &text);
// Code points without U+FE0F, lower-case hex, joined with "_" ("2764_200d_1f525").
QString emojiCodePath(const QString &emoji);
QString animatedEmojiUrl(const QString &emoji);

// Emoji → pick count, in insertion order, for the whole run (never stored).
class EmojiCountTable
{
public:
    EmojiCountTable();
    // One more pick; a new emoji enters at count 1.
    void add(const QString &emoji);
    int count(const QString &emoji) const;
    const QList<QPair<QString, int>> &entries() const { return entries_; }

private:
    QList<QPair<QString, int>> entries_;
};

// The process-wide table, seeded with twelve emoji at count 1 on first use.
EmojiCountTable &tilmoEmojiCounts();

} // namespace tilmo
