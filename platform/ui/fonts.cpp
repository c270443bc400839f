/*
 * Builds the interface's fonts and measures text in them. fontFor chooses between two family lists
 * by the characters in the text, and both lists name further families to fall back on. textAdvance
 * keeps its measurements in static storage without a lock, so its calls must stay on one thread.
 */
#include "platform/ui/fonts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

namespace tilmo::ui {

namespace {
const QStringList &cairoFamilies()
{
    static const QStringList families{QStringLiteral("Cairo"), QStringLiteral("Segoe UI"),
                                      QStringLiteral("Noto Sans Arabic"), QStringLiteral("Arial"),
                                      QStringLiteral("Noto Color Emoji")};
    return families;
}
} // namespace

qreal textAdvance(const QString &text, const QFont &font)
{
    constexpr int kKept = 2048; // let go when it outgrows what screens show
    static QHash<QFont, QHash<QString, qreal>> byFont;
    static int kept = 0;
    if (const auto f = byFont.constFind(font); f != byFont.constEnd())
        if (const auto it = f->constFind(text); it != f->constEnd())
            return *it;
    // The count covers all fonts together, and the whole cache goes at once; the texts still in
    // use are measured again.
    if (kept >= kKept) {
        byFont.clear();
        kept = 0;
    }
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    byFont[font].insert(text, advance);
    ++kept;
    return advance;
}

// setPixelSize takes whole numbers only, so 13.5 pixels become 10.125 points. Whole sizes below 1
// are raised to 1.
void setPixelSizeF(QFont &font, qreal pixelSize)
{
    // Fractional pixel sizes (13.5 px) go in as points at the logical 96 DPI.
    if (pixelSize == qRound(pixelSize))
        font.setPixelSize(qMax(1, qRound(pixelSize)));
    else
        font.setPointSizeF(pixelSize * 72.0 / 96.0);
}

QFont cairo(qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies(cairoFamilies());
    setPixelSizeF(f, pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont orbitron(qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies({QStringLiteral("Orbitron"), QStringLiteral("Cairo"), QStringLiteral("Arial")});
    setPixelSizeF(f, pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// An empty text passes. Without allowSpaces a single space is enough to fail, so fontFor then
// gives "Room 5" the Cairo list although it is all ASCII.
bool isAsciiText(const QString &text, bool allowSpaces)
{
    for (QChar ch : text) {
        if (ch.unicode() > 0x7F)
            return false;
        if (!allowSpaces && ch.isSpace())
            return false;
    }
    return true;
}

QFont fontFor(const QString &text, qreal pixelSize, int weight, bool allowSpaces)
{
    return isAsciiText(text, allowSpaces) ? orbitron(pixelSize, weight) : cairo(pixelSize, weight);
}

} // namespace tilmo::ui
