/*
 * Checks and conversions for chat text, text style and pictures that keep no state between calls.
 * Adding a mention first runs the token search, so mentioning the same name twice leaves the text
 * as it is. The readers of stored settings and the picture checks return an empty optional for
 * what they refuse, which for a picture address differs from an empty string.
 */
#include "room/state/chat_rules.h"

#include "platform/base/json_text.h"
#include "vip/vip_model.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

namespace tilmo {

namespace {
struct PictureSignature
{
    const char *ext;
    int offset;
    QByteArrayView magic;
};

// RIFF pictures name their format again at byte 8.
constexpr std::array<PictureSignature, 5> kSignatures{{
    {"png", 0, QByteArrayView("\x89PNG\r\n\x1a\n", 8)},
    {"jpg", 0, QByteArrayView("\xff\xd8\xff", 3)},
    {"gif", 0, QByteArrayView("GIF8", 4)},
    {"webp", 8, QByteArrayView("WEBP", 4)},
    {"bmp", 0, QByteArrayView("BM", 2)},
}};
} // namespace

QString chatTextColorCode(const QColor &color)
{
    // The mask drops alpha and the padding keeps leading zeros: red 0, green 10, blue 255 gives
    // "#000AFF".
    return QStringLiteral("#%1").arg(color.rgba() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

bool hasMentionToken(const QString &text, const QString &name)
{
    if (name.isEmpty())
        return false;
    const QString token = QLatin1Char('@') + name;
    // A hit may be only the start of a longer name, so the search goes on: for "Ann" in "@Anna
    // @Ann", the hit at 0 fails and the one at 6 counts.
    for (qsizetype at = text.indexOf(token); at >= 0; at = text.indexOf(token, at + 1)) {
        const qsizetype end = at + token.size();
        if (end == text.size() || text.at(end).isSpace())
            return true;
    }
    return false;
}

QString composerWithMention(const QString &text, const QString &name)
{
    if (hasMentionToken(text, name))
        return text;
    const QString token = QLatin1Char('@') + name + QLatin1Char(' ');
    if (text.isEmpty())
        return token;
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end) + QLatin1Char(' ') + token;
}

std::optional<QString> pictureExtension(const QByteArray &bytes)
{
    for (const PictureSignature &sig : kSignatures) {
        if (sig.offset == 8 && !bytes.startsWith("RIFF"))
            continue;
        // The size check must come first, as sliced() requires a range inside the data.
        if (bytes.size() >= sig.offset + sig.magic.size() &&
            QByteArrayView(bytes).sliced(sig.offset, sig.magic.size()) == sig.magic)
            return QString::fromLatin1(sig.ext);
    }
    return std::nullopt;
}

std::optional<QColor> storedChatColor(const QString &text)
{
    const std::optional<qint64> argb = parseIntegerText(text);
    // Checked before the cast to 32 bits, which would wrap a larger or negative number into some
    // other colour.
    if (!argb || *argb < 0 || *argb > 0xFFFFFFFFLL)
        return std::nullopt;
    QColor color = QColor::fromRgba(QRgb(*argb));
    // A colour stored fully transparent would hide the user's own text: take it opaque.
    if (color.alpha() == 0)
        color.setAlpha(255);
    return color;
}

std::optional<double> storedChatFontSize(const QString &text)
{
    bool ok = false;
    const double size = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(size))
        return std::nullopt;
    return std::clamp(size, chatprefs::kMinFontSize, chatprefs::kMaxFontSize);
}

std::optional<QString> chatPictureAddress(const QString &backendBase, const QString &body)
{
    const QString address = resolveTilmoMediaUrl(backendBase, body);
    if (address.isEmpty())
        return address;
    const QUrl url(address, QUrl::StrictMode);
    const QUrl base(backendBase);
    if (!url.isValid() || url.host().isEmpty() || url.host() != base.host())
        return std::nullopt;
    auto port = [](const QUrl &u) {
        // An address without a port compares equal to one that spells out its scheme's default.
        return u.port(u.scheme() == QLatin1String("https") ? 443 : 80);
    };
    const bool sameOrigin = url.scheme() == base.scheme() && port(url) == port(base);
    if (!sameOrigin && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return address;
}

} // namespace tilmo
