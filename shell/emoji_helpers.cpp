/*
 * Recognises a chat text that is emoji only by trimming it, refusing it at the first letter or
 * digit and grouping the remaining code points into clusters. It also turns one emoji into the
 * address of its picture, by way of a path made from its code points. Pick counts sit in one table
 * shared by the process, a list searched from the front so that insertion order survives.
 */
#include "shell/emoji_helpers.h"

#include "platform/base/json_text.h"

namespace tilmo {

namespace {

constexpr int kMaxPureEmojis = 4;
constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kSkinToneFirst = 0x1F3FB;
constexpr char32_t kSkinToneLast = 0x1F3FF;

// One such code point makes the whole text ordinary: the keycap 1 + U+FE0F + U+20E3 is refused by
// its digit.
bool isLatinOrArabic(char32_t cp)
{
    return (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') || (cp >= U'0' && cp <= U'9') ||
           (cp >= 0x0600 && cp <= 0x06FF);
}

bool isWhiteSpace(char32_t cp)
{
    return QChar::isSpace(cp) || cp == 0xFEFF;
}

bool extendsCluster(char32_t cp)
{
    return cp == kVariationSelector16 || cp == kZeroWidthJoiner ||
           (cp >= kSkinToneFirst && cp <= kSkinToneLast);
}

} // namespace

std::optional<QStringList> extractPureEmojis(const QString &text)
{
    const QString trimmed = trimUnicode(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    QList<char32_t> points;
    for (char32_t cp : trimmed.toUcs4()) {
        if (isLatinOrArabic(cp))
            return std::nullopt;
        if (!isWhiteSpace(cp))
            points.append(cp);
    }
    QStringList clusters;
    qsizetype i = 0;
    // U+2764 U+FE0F U+1F525 gives two clusters, as U+1F525 extends nothing; with U+200D before
    // U+1F525 all four code points form one.
    while (i < points.size()) {
        QList<char32_t> cluster{points[i++]};
        while (i < points.size() && extendsCluster(points[i])) {
            const char32_t cp = points[i++];
            cluster.append(cp);
            // A joiner glues the next code point on, whatever it is.
            if (cp == kZeroWidthJoiner && i < points.size())
                cluster.append(points[i++]);
        }
        // Tested before the append, so four clusters pass and a fifth rejects the text as a whole.
        if (clusters.size() == kMaxPureEmojis)
            return std::nullopt;
        clusters.append(QString::fromUcs4(cluster.constData(), cluster.size()));
    }
    if (clusters.isEmpty())
        return std::nullopt;
    return clusters;
}

QString emojiCodePath(const QString &emoji)
{
    QStringList parts;
    for (char32_t cp : emoji.toUcs4())
        if (cp != kVariationSelector16)
            parts.append(QString::number(quint32(cp), 16));
    return parts.join(QLatin1Char('_'));
}

QString animatedEmojiUrl(const QString &emoji)
{
    return QString::fromLatin1(kAnimatedEmojiService) + QStringLiteral("/s/e/notoemoji/latest/") +
           emojiCodePath(emoji) + QStringLiteral("/512.webp");
}

EmojiCountTable::EmojiCountTable()
{
    static const char *const kSeeds[] = {
        "\u2764\uFE0F", "😂", "🔥", "👑", "😍", "👍", "🌹", "☕", "🎧", "✨", "💯", "🎉"};
    for (const char *seed : kSeeds)
        entries_.append({QString::fromUtf8(seed), 1});
}

void EmojiCountTable::add(const QString &emoji)
{
    for (auto &entry : entries_) {
        if (entry.first == emoji) {
            ++entry.second;
            return;
        }
    }
    entries_.append({emoji, 1});
}

int EmojiCountTable::count(const QString &emoji) const
{
    for (const auto &entry : entries_)
        if (entry.first == emoji)
            return entry.second;
    return 0;
}

EmojiCountTable &tilmoEmojiCounts()
{
    static EmojiCountTable table;
    return table;
}

} // namespace tilmo
