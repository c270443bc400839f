#pragma once

#include "tests/support/screenshot_check.h"

#include <QString>

#include <functional>

class QImage;
class QWidget;

namespace tilmo::test {

// Assets from the build's bundle, the bundled fonts, the app theme, animations off.
void initAppEnvironment(bool animationsOff = true);

// Saves a screenshot under the build's screenshots folder (for a person to look at); the
// checked form, checkScreenshot, lives in screenshot_check.h.
QString saveScreenshot(QWidget *widget, const QString &name);
QString saveScreenshot(const QImage &image, const QString &name);

// Processes events until `predicate` holds or `ms` pass (scaled by timeScale()); returns
// whether it held.
bool waitUntil(const std::function<bool()> &predicate, int ms = 5000);

// How much slower than a plain build this one runs: TILMO_TEST_TIME_SCALE (a sanitizer build
// sets it), 1 otherwise. Limits that assume a plain build multiply by it.
double timeScale();

} // namespace tilmo::test
