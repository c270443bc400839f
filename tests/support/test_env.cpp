#include "tests/support/test_env.h"

#include "platform/base/assets.h"
#include "platform/ui/animation_controller.h"
#include "shell/tilmo.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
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

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = QStringLiteral(TILMO_TEST_BUNDLE_DIR "/../screenshots");
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

double timeScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("TILMO_TEST_TIME_SCALE").toDouble(&ok);
    return ok && scale >= 1 ? scale : 1.0;
}

QRect regionOf(const QWidget *inner, const QWidget *outer)
{
    return QRect(inner->mapTo(outer, QPoint(0, 0)), inner->size());
}

namespace {

bool flat(const QImage &img, const QRect &area)
{
    const QRgb first = img.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != first)
                return false;
    return true;
}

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

} // namespace

QString missingFrom(const QImage &image, const QList<KeyRegion> &regions)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull() || flat(img, img.rect()))
        return QStringLiteral("the grab is blank");
    const qreal dpr = img.devicePixelRatio();
    for (const KeyRegion &region : regions) {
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
                   (region.color.isValid() ? QStringLiteral(" in ") + region.color.name() : QString());
    }
    return QString();
}

QString checkScreenshot(QWidget *widget, const QString &name, const QList<KeyRegion> &regions)
{
    const QImage img = widget->grab().toImage();
    const QString dir = QStringLiteral(TILMO_TEST_BUNDLE_DIR "/../screenshots");
    QDir().mkpath(dir);
    img.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    return missingFrom(img, regions);
}

bool waitUntil(const std::function<bool()> &predicate, int ms)
{
    const qint64 limit = qint64(ms * timeScale());
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.elapsed() > limit)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace tilmo::test
