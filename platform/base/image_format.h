#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QImageReader;

// Picking the decoder of a picture from its first bytes. Left to itself, QImageReader asks
// every image plugin whether it reads a format before using its own PNG decoder, and tries
// them all on bytes of no named format: each plugin and the libraries behind it (TIFF, MNG,
// SVG, colour management) then stay mapped for the life of the process.
namespace tilmo {

// The reader's name of the format that `head` (a picture's first bytes, 12 are enough)
// starts with: "png", "jpeg", "gif" or "webp"; empty for anything else.
QByteArray imageFormatOf(QByteArrayView head);

// Sets `reader` to decode its device's content with the one decoder of its format, read
// from the first bytes (the device is opened if it is not). Returns whether it knew the
// format; for anything else the reader keeps its own search.
bool pinImageFormat(QImageReader &reader);

} // namespace tilmo
