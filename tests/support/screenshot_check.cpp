#include "tests/support/screenshot_check.h"

#include "tests/support/test_env.h"

#include <QImage>
#include <QSet>
#include <QWidget>

namespace tilmo::test {

namespace {
// Fewer colours than this in a whole window means it was not drawn.
constexpr int kWindowColours = 16;
// A part must paint at least this share of its box.
constexpr double kPaintedShare = 0.01;

struct Colours
{
    int distinct = 0;
    qsizetype opaque = 0;
};

Colours coloursOf(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> seen;
    Colours c;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            ++c.opaque;
            if (seen.size() < kWindowColours)
                seen.insert(row[x]);
        }
    }
    c.distinct = int(seen.size());
    return c;
}
} // namespace

QString checkScreenshot(QWidget *widget, const QString &name, const QList<QWidget *> &keyParts)
{
    saveScreenshot(widget, name);
    const Colours whole = coloursOf(widget->grab().toImage());
    if (whole.distinct < kWindowColours)
        return QStringLiteral("%1: the window shows only %2 colours").arg(name).arg(whole.distinct);
    for (QWidget *part : keyParts) {
        const QString partName = part->objectName().isEmpty()
                                     ? QString::fromLatin1(part->metaObject()->className())
                                     : part->objectName();
        if (!part->isVisible() || part->width() <= 0 || part->height() <= 0)
            return QStringLiteral("%1: %2 is not shown").arg(name, partName);
        const QImage image = part->grab().toImage();
        const Colours colours = coloursOf(image);
        const qsizetype box = qsizetype(image.width()) * image.height();
        if (colours.distinct < 2 || colours.opaque < kPaintedShare * box)
            return QStringLiteral("%1: %2 paints nothing").arg(name, partName);
    }
    return QString();
}

} // namespace tilmo::test
