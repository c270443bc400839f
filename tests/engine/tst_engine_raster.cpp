// Qt's raster helpers run on the painting thread in an executable that links them so; what
// our own code starts on the global pool still runs on a pool thread.

#include "platform/engine/raster_on_painting_thread.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <functional>

using namespace tilmo;

namespace {

int threadsOfProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// How far the worst pixel of `image` is from `expected`, channel by channel.
int worstChannel(const QImage &image, QRgb expected)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(line[x]) - qRed(expected)),
                              std::abs(qGreen(line[x]) - qGreen(expected)),
                              std::abs(qBlue(line[x]) - qBlue(expected)),
                              std::abs(qAlpha(line[x]) - qAlpha(expected))});
        }
    }
    return worst;
}

QImage filled(QSize size, QImage::Format format, QColor colour)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

} // namespace

class TstEngineRaster : public QObject
{
    Q_OBJECT

    int baseline_ = 0;

private Q_SLOTS:
    void initTestCase()
    {
        // Idle pool threads go soon, so each case starts without any and a case that used
        // the pool still shows its threads when it ends.
        QThreadPool::globalInstance()->setExpiryTimeout(100);
        baseline_ = threadsOfProcess();
    }

    void init() { QTRY_COMPARE(threadsOfProcess(), baseline_); }

    void foundQtsPool() { QVERIFY(engine::rasterHelpersRunInline()); }

    // Each of these is split into pieces across the pool by Qt when the image is this large.
    void helpersRunOnThePaintingThread_data()
    {
        QTest::addColumn<std::function<QImage()>>("draw");
        QTest::addColumn<QRgb>("expected");
        const QSize big(1200, 900);
        QTest::newRow("translucent fill") << std::function<QImage()>([big] {
            QImage image = filled(big, QImage::Format_ARGB32_Premultiplied, Qt::white);
            QPainter p(&image);
            p.fillRect(image.rect(), QColor(255, 0, 0, 128));
            return image;
        }) << qRgba(255, 127, 127, 255);
        QTest::newRow("gradient fill") << std::function<QImage()>([big] {
            QImage image(big, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            QLinearGradient gradient(0, 0, big.width(), 0);
            gradient.setColorAt(0, QColor(0, 0, 128));
            gradient.setColorAt(1, QColor(0, 0, 128));
            p.fillRect(image.rect(), gradient);
            return image;
        }) << qRgba(0, 0, 128, 255);
        QTest::newRow("turned picture") << std::function<QImage()>([big] {
            QImage image = filled(big, QImage::Format_RGB32, QColor(0, 90, 0));
            const QImage top = filled(big * 2, QImage::Format_RGB32, QColor(0, 90, 0));
            QPainter p(&image);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(-big.width() / 2, -big.height() / 2);
            p.rotate(3);
            p.drawImage(0, 0, top);
            return image;
        }) << qRgba(0, 90, 0, 255);
        QTest::newRow("smooth scale") << std::function<QImage()>([big] {
            return filled(big, QImage::Format_ARGB32, QColor(10, 200, 30))
                .scaled(big * 2 / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }) << qRgba(10, 200, 30, 255);
        QTest::newRow("format conversion") << std::function<QImage()>([big] {
            return filled(big, QImage::Format_ARGB32, QColor(40, 80, 160))
                .convertToFormat(QImage::Format_RGBA64_Premultiplied);
        }) << qRgba(40, 80, 160, 255);
    }

    void helpersRunOnThePaintingThread()
    {
        QFETCH(std::function<QImage()>, draw);
        QFETCH(QRgb, expected);
        const QImage result = draw();
        QCOMPARE(threadsOfProcess(), baseline_);
        // Every piece ran: no row is left as it was.
        QVERIFY2(
            worstChannel(result, expected) <= 1,
            qPrintable(QStringLiteral("worst channel %1").arg(worstChannel(result, expected))));
    }

    void ownWorkStaysOnThePool()
    {
        QSemaphore done;
        QThread *ranOn = nullptr;
        QThreadPool::globalInstance()->start([&] {
            ranOn = QThread::currentThread();
            done.release();
        });
        QVERIFY(done.tryAcquire(1, 5000));
        QVERIFY(ranOn != QThread::currentThread());
        QCOMPARE(threadsOfProcess(), baseline_ + 1);
    }
};

QTEST_MAIN(TstEngineRaster)
#include "tst_engine_raster.moc"
