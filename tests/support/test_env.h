#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QImage;
class QWidget;

namespace tilmo::test {

// Assets from the build's bundle, the bundled fonts, the app theme, animations off.
void initAppEnvironment(bool animationsOff = true);

// Saves a screenshot under the build's screenshots folder (for a person to look at).
QString saveScreenshot(QWidget *widget, const QString &name);

// A part of a screenshot that must be drawn: in `rect` (the widget's coordinates) some pixel
// has `color` (each channel within `tolerance`); without a colour, the part must simply not be
// one flat colour.
struct KeyRegion
{
    QRect rect;
    QColor color = {};
    int tolerance = 24;
};
// Where `inner` sits in `outer`'s coordinates.
QRect regionOf(const QWidget *inner, const QWidget *outer);
// What is missing from `image` (grabbed from a widget): a blank grab, or a key region not drawn;
// empty when everything is there.
QString missingFrom(const QImage &image, const QList<KeyRegion> &regions);
// Saves the screenshot and checks it as missingFrom does.
QString checkScreenshot(QWidget *widget, const QString &name, const QList<KeyRegion> &regions = {});

// Processes events until `predicate` holds or `ms` pass (scaled by timeScale()); returns
// whether it held.
bool waitUntil(const std::function<bool()> &predicate, int ms = 5000);

// How much slower than a plain build this one runs: TILMO_TEST_TIME_SCALE (a sanitizer build
// sets it), 1 otherwise. Limits that assume a plain build multiply by it.
double timeScale();

} // namespace tilmo::test
