#pragma once

#include "tests/support/screenshot_check.h"

#include <QString>
#include <QTest>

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

// QTRY_VERIFY, QTRY_COMPARE and their _WITH_TIMEOUT forms wait as long as a plain build needs
// (five seconds unless given); a sanitizer build stretches the wait by timeScale() like every
// other limit of the tests.
// clang-format off
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) \
    const int qt_test_timeoutValue = int((timeout) * ::tilmo::test::timeScale()); \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) } \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
// clang-format on
