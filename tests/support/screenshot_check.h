#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QImage;
class QWidget;

namespace tilmo::test {

// A part of a screenshot that must be drawn: in `rect` (the widget's coordinates) some pixel
// has `color` (each channel within `tolerance`); without a colour, the part must simply not be
// one flat colour.
struct KeyRegion
{
    QRect rect;
    QColor color = {};
    int tolerance = 24;
};

// The largest difference of a colour channel between two pictures of one size, leaving out
// the pixels `skip` names.
int worstChannel(const QImage &a, const QImage &b,
                 const std::function<bool(int x, int y)> &skip = {});

// Where `inner` sits in `outer`'s coordinates.
QRect regionOf(const QWidget *inner, const QWidget *outer);

// What is missing from `image` (grabbed from a widget): a blank grab, or a key region not drawn;
// empty when everything is there.
QString missingFrom(const QImage &image, const QList<KeyRegion> &regions);

// Saves the grab of `widget` for a person to look at (as saveScreenshot does) and checks that
// it shows something: the grab is not blank (it shows more than a handful of colours), every
// key region is drawn as missingFrom asks, and each of `keyParts` is visible and paints more
// than one colour of its own. Returns what is wrong, or an empty text:
//     QVERIFY2(noFault.isEmpty(), qPrintable(noFault));
QString checkScreenshot(QWidget *widget, const QString &name, const QList<KeyRegion> &regions = {},
                        const QList<QWidget *> &keyParts = {});

// The same check with key widgets only.
inline QString checkScreenshot(QWidget *widget, const QString &name,
                               const QList<QWidget *> &keyParts)
{
    return checkScreenshot(widget, name, QList<KeyRegion>{}, keyParts);
}

} // namespace tilmo::test
