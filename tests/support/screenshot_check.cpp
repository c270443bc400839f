/*
 * Decides whether a grabbed widget was really drawn and puts what is missing into words.
 * checkScreenshot grabs and saves the picture, then goes from coarse to fine: the number of
 * colours in the whole grab, the key regions through missingFrom, and last a separate grab of each
 * key widget. The first check that fails ends the run and its text is returned, so an empty text
 * means that all of them passed. worstChannel stands apart from this path and compares two
 * pictures pixel by pixel.
 */
#include "tests/support/screenshot_check.h"

#include "tests/support/test_env.h"

#include <QImage>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace tilmo::test {

namespace {
// Fewer colours than this in a whole grab means it was not drawn.
constexpr int kWindowColours = 16;
// A key part must paint at least this share of its box.
constexpr double kPaintedShare = 0.01;

// `distinct` stops at the limit given to coloursOf, so it only answers "at least that many?".
// `opaque` also counts half-transparent pixels.
struct Colours
{
    int distinct = 0;
    qsizetype opaque = 0;
};

Colours coloursOf(const QImage &image, int enough)
{
    // In this format a scan line is an array of QRgb, which the cast below relies on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> seen;
    Colours c;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            ++c.opaque;
            // Only the set stops growing at `enough`; the scan runs on because `opaque` needs the
            // whole picture.
            if (seen.size() < enough)
                seen.insert(row[x]);
        }
    }
    c.distinct = int(seen.size());
    return c;
}

// The area must be non-empty and inside the picture, which missingFrom makes sure of before it
// calls. Alpha counts as part of the colour here.
bool flat(const QImage &img, const QRect &area)
{
    const QRgb first = img.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != first)
                return false;
    return true;
}

// One matching pixel is enough. With a tolerance of 24, a wanted red of 200 accepts 176 to 224.
// The alpha test keeps a fully transparent pixel, often stored as zeros, from passing for black.
bool holds(const QImage &img, const QRect &area, const QColor &color, int tolerance)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            if (qAbs(c.red() - color.red()) <= tolerance &&
                qAbs(c.green() - color.green()) <= tolerance &&
                qAbs(c.blue() - color.blue()) <= tolerance && c.alpha() > 0)
                return true;
        }
    }
    return false;
}

QString partName(const QWidget *part)
{
    return part->objectName().isEmpty() ? QString::fromLatin1(part->metaObject()->className())
                                        : part->objectName();
}

} // namespace

// `outer` must be an ancestor of `inner`, as mapTo requires. The result is in widget coordinates,
// as KeyRegion expects.
QRect regionOf(const QWidget *inner, const QWidget *outer)
{
    return QRect(inner->mapTo(outer, QPoint(0, 0)), inner->size());
}

QString missingFrom(const QImage &image, const QList<KeyRegion> &regions)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // The null test comes first because flat reads a pixel straight away.
    if (img.isNull() || flat(img, img.rect()))
        return QStringLiteral("the grab is blank");
    const qreal dpr = img.devicePixelRatio();
    for (const KeyRegion &region : regions) {
        // Regions come in widget coordinates, the grab in device pixels: at a ratio of 2, a region
        // at 10,20 sized 30x40 becomes 20,40 sized 60x80. Clipping keeps the pixel reads inside
        // the picture, so a region partly outside is judged by the part that remains.
        const QRect area = QRect((QRectF(region.rect).topLeft() * dpr).toPoint(),
                                 (QSizeF(region.rect.size()) * dpr).toSize())
                               .intersected(img.rect());
        const QString where = QStringLiteral("%1,%2 %3x%4")
                                  .arg(region.rect.x())
                                  .arg(region.rect.y())
                                  .arg(region.rect.width())
                                  .arg(region.rect.height());
        if (area.isEmpty())
            return QStringLiteral("the region ") + where + QStringLiteral(" is outside the grab");
        if (region.color.isValid() ? !holds(img, area, region.color, region.tolerance)
                                   : flat(img, area))
            return QStringLiteral("nothing drawn in ") + where +
                   (region.color.isValid() ? QStringLiteral(" in ") + region.color.name()
                                           : QString());
    }
    return QString();
}

QString checkScreenshot(QWidget *widget, const QString &name, const QList<KeyRegion> &regions,
                        const QList<QWidget *> &keyParts)
{
    const QImage image = widget->grab().toImage();
    // Saving comes before the checks, so a picture that fails them is handed over too.
    saveScreenshot(image, name);
    const Colours whole = coloursOf(image, kWindowColours);
    if (whole.distinct < kWindowColours)
        return QStringLiteral("%1: the grab shows only %2 colours").arg(name).arg(whole.distinct);
    const QString missing = missingFrom(image, regions);
    if (!missing.isEmpty())
        return name + QStringLiteral(": ") + missing;
    for (QWidget *part : keyParts) {
        if (!part->isVisible() || part->width() <= 0 || part->height() <= 0)
            return QStringLiteral("%1: %2 is not shown").arg(name, partName(part));
        const QImage grab = part->grab().toImage();
        const Colours colours = coloursOf(grab, 2);
        const qsizetype box = qsizetype(grab.width()) * grab.height();
        // The box is measured in the grab's own pixels, so the share holds at any pixel ratio: a
        // 100x20 grab needs at least 20 pixels that are not fully transparent.
        if (colours.distinct < 2 || colours.opaque < kPaintedShare * box)
            return QStringLiteral("%1: %2 paints nothing").arg(name, partName(part));
    }
    return QString();
}

// `b` must be at least as large as `a`, whose size drives the loops. Alpha is ignored, and an
// empty `skip` leaves nothing out. The result runs from 0 (same colours) to 255.
int worstChannel(const QImage &a, const QImage &b, const std::function<bool(int, int)> &skip)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (skip && skip(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                              qAbs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace tilmo::test
