/*
 * Prepares the application for a test, saves pictures and waits on conditions, with time limits
 * stretched by one environment variable that is read on each call. The QApplication must already
 * exist, since qApp is dereferenced.
 */
#include "tests/support/test_env.h"

#include "platform/base/assets.h"
#include "platform/ui/animation_controller.h"
#include "shell/tilmo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace tilmo::test {

void initAppEnvironment(bool animationsOff)
{
    setAssetRoot(QStringLiteral(TILMO_TEST_ASSET_DIR));
    Tilmo::applyAppSettings(*qApp);
    if (animationsOff)
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
}

QString saveScreenshot(const QImage &image, const QString &name)
{
    const QString dir = QStringLiteral(TILMO_TEST_BUNDLE_DIR "/../screenshots");
    // QImage::save does not create missing folders.
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    return saveScreenshot(widget->grab().toImage(), name);
}

double timeScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("TILMO_TEST_TIME_SCALE").toDouble(&ok);
    // Unset, unreadable or below 1 gives 1, so limits never shrink: "3" turns 5000 ms into 15000,
    // "0.5" leaves 5000.
    return ok && scale >= 1 ? scale : 1.0;
}

bool waitUntil(const std::function<bool()> &predicate, int ms)
{
    const qint64 limit = qint64(ms * timeScale());
    QElapsedTimer clock;
    clock.start();
    // Tested before the clock, so the predicate runs at least once even when `ms` is 0.
    while (!predicate()) {
        if (clock.elapsed() > limit)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace tilmo::test
