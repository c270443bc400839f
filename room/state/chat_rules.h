#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>

// The chat's small rules that need no room: the colour a text goes out with, mention tokens
// in the composer, telling a picture by its first bytes and where chat pictures may load from.
namespace tilmo {

namespace chatrules {
// The largest chat picture, in bytes.
inline constexpr qint64 kMaxPictureBytes = 5242880;
} // namespace chatrules

namespace chatprefs {
inline constexpr quint32 kDefaultColor = 0xFFEEF0FF;
inline constexpr double kDefaultFontSize = 19;
inline constexpr double kMinFontSize = 14;
inline constexpr double kMaxFontSize = 30;
} // namespace chatprefs

// A stored chat colour: its ARGB value in decimal digits; nothing when it does not read.
std::optional<QColor> storedChatColor(const QString &text);
// A stored chat text size, clamped to 14 … 30; nothing when it does not read.
std::optional<double> storedChatFontSize(const QString &text);

// "#" and the red, green and blue of `color` as six upper-case hexadecimal digits.
QString chatTextColorCode(const QColor &color);

// Whether "@" + name stands in `text` as a token of its own: followed by the end of the
// text or by white space.
bool hasMentionToken(const QString &text, const QString &name);
// The composer after mentioning `name`: unchanged when the token is already there, else the
// text without trailing white space, a space (none for an empty text), "@", the name and a
// space.
QString composerWithMention(const QString &text, const QString &name);

// The extension a picture is stored under, told by its leading bytes: "png", "jpg", "gif",
// "webp" or "bmp"; nothing for anything else.
std::optional<QString> pictureExtension(const QByteArray &bytes);

// Where a picture message's body loads from: a path on the backend, or a full address on
// the backend's own origin or over https on its host. Any other address is refused (nothing),
// so no message makes the client fetch from a host its sender names. An empty body gives an
// empty address.
std::optional<QString> chatPictureAddress(const QString &backendBase, const QString &body);

} // namespace tilmo
