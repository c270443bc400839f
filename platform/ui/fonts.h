#pragma once

#include <QFont>
#include <QString>

// The app's two font families at the sizes the screens give in pixels.
namespace tilmo::ui {

// "Cairo" with its fallbacks, at a pixel size and weight (100..900).
QFont cairo(qreal pixelSize, int weight = 400);
QFont orbitron(qreal pixelSize, int weight = 400);
void setPixelSizeF(QFont &font, qreal pixelSize);
// A family for free text: "Orbitron" for plain ASCII text, "Cairo" otherwise.
QFont fontFor(const QString &text, qreal pixelSize, int weight, bool allowSpaces = true);
bool isAsciiText(const QString &text, bool allowSpaces = true);
// The width of `text` set in `font` (logical pixels), shaped once: for labels drawn again and
// again (names on plates, role chips, badges).
qreal textAdvance(const QString &text, const QFont &font);

} // namespace tilmo::ui
