// Our WebP frame reader against Qt's image reader: the same frames, pixel for pixel, whatever
// the order they are asked for in, for animations of whole frames and of frames built on
// those before (offsets, blending, clearing), for stills, and nothing for what is not WebP.

#include "assets/tools/animated_webp.h"
#include "platform/io/webp_frames.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace tilmo;
using assetgen::WebpFrame;

namespace {
// A picture with gradients, edges and, unless opaque, alpha that varies across it.
QImage pattern(QSize size, int seed, bool opaque)
{
    QImage img(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y,
                         qRgba((x * 7 + seed * 40) % 256, (y * 11 + seed * 13) % 256,
                               ((x + y) / 5 * 30 + seed * 70) % 256,
                               opaque ? 255 : (x * 5 + y * 3 + seed * 50) % 256));
    return img;
}

QByteArray stillWebp(const QImage &img, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(quality);
    return writer.write(img) ? out : QByteArray();
}

// What Qt's reader gives, frame after frame.
QList<QImage> qtFrames(const QString &path)
{
    QList<QImage> out;
    QImageReader reader(path);
    while (reader.canRead()) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        out << frame;
        if (reader.imageCount() > 0 && out.size() >= reader.imageCount())
            break;
    }
    return out;
}
} // namespace

class TstWebpFrames : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void sameFramesAsQtsReader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("delays");
        const QSize canvas(60, 34);
        QList<QImage> opaque, translucent;
        for (int i = 0; i < 4; ++i) {
            opaque << pattern(canvas, i, true);
            translucent << pattern(canvas, i, false);
        }
        QTest::newRow("whole frames, lossless, with alpha")
            << assetgen::animatedWebp(translucent, 80) << QList<int>{80, 80, 80, 80};
        QTest::newRow("whole frames, lossy, with alpha")
            << assetgen::animatedWebp(translucent, 50, 70) << QList<int>{50, 50, 50, 50};
        QTest::newRow("whole frames, lossy, opaque")
            << assetgen::animatedWebp(opaque, 120, 82) << QList<int>{120, 120, 120, 120};

        // Frames that build on the ones before: a whole one, a part drawn over it, a part
        // drawn in place of what lay under it and cleared after, another over the cleared
        // hole, a whole one in place of everything, a part over that, and a whole translucent
        // one drawn over all.
        const QList<WebpFrame> built{
            {pattern(canvas, 0, false), QPoint(0, 0), 40, false, false},
            {pattern(QSize(30, 20), 1, false), QPoint(10, 6), 50, true, false},
            {pattern(QSize(24, 16), 2, false), QPoint(30, 14), 60, false, true},
            {pattern(QSize(20, 10), 3, false), QPoint(24, 18), 70, true, false},
            {pattern(canvas, 4, false), QPoint(0, 0), 40, false, false},
            {pattern(QSize(16, 16), 5, false), QPoint(40, 8), 40, true, true},
            {pattern(QSize(8, 8), 6, false), QPoint(0, 0), 40, true, false},
            {pattern(canvas, 7, false), QPoint(0, 0), 30, true, false},
        };
        QTest::newRow("frames built on frames, lossless")
            << assetgen::animatedWebp(built, canvas) << QList<int>{40, 50, 60, 70, 40, 40, 40, 30};
        QTest::newRow("frames built on frames, lossy")
            << assetgen::animatedWebp(built, canvas, 75)
            << QList<int>{40, 50, 60, 70, 40, 40, 40, 30};
        // The first frame leaves most of the canvas as it starts: transparent.
        const QList<WebpFrame> sparse{
            {pattern(QSize(20, 12), 0, false), QPoint(4, 4), 100, true, false},
            {pattern(QSize(20, 12), 1, true), QPoint(30, 16), 100, true, true},
            {pattern(QSize(10, 10), 2, false), QPoint(34, 18), 100, false, false},
        };
        QTest::newRow("parts over an empty canvas")
            << assetgen::animatedWebp(sparse, canvas) << QList<int>{100, 100, 100};
        // Without the file's alpha flag every frame is drawn over what lies under it, opaque.
        const QList<WebpFrame> solid{
            {pattern(canvas, 0, true), QPoint(0, 0), 90, true, false},
            {pattern(QSize(20, 20), 1, true), QPoint(12, 8), 90, true, false},
            {pattern(QSize(20, 20), 2, true), QPoint(30, 10), 90, false, false},
        };
        QTest::newRow("opaque file, parts")
            << assetgen::animatedWebp(solid, canvas, 100, false) << QList<int>{90, 90, 90};
        QTest::newRow("still, lossless, with alpha")
            << stillWebp(pattern(canvas, 3, false), 100) << QList<int>{0};
        QTest::newRow("still, lossy, opaque")
            << stillWebp(pattern(canvas, 2, true), 80) << QList<int>{0};
    }

    void sameFramesAsQtsReader()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, delays);
        QVERIFY(!file.isEmpty());
        const QString path = put(QStringLiteral("a.webp"), file);
        const QList<QImage> want = qtFrames(path);
        QCOMPARE(want.size(), delays.size());

        WebpFrames frames(path);
        QVERIFY(!frames.isNull());
        QCOMPARE(frames.count(), want.size());
        QCOMPARE(frames.size(), want.first().size());
        QCOMPARE(frames.delays(), delays);
        // In order, then backwards, skipping, again from the start, and after letting go.
        QList<int> order;
        for (int i = 0; i < want.size(); ++i)
            order << i;
        for (int i = int(want.size()) - 1; i >= 0; i -= 2)
            order << i;
        order << 0 << int(want.size()) - 1 << 1 % int(want.size());
        for (int pass = 0; pass < 2; ++pass) {
            for (const int i : order) {
                const QImage got = frames.frame(i);
                QVERIFY2(!got.isNull(), qPrintable(QStringLiteral("frame %1").arg(i)));
                QCOMPARE(got.format(), want[i].format());
                QVERIFY2(got == want[i], qPrintable(QStringLiteral("frame %1 differs").arg(i)));
            }
            frames.release();
            QCOMPARE(frames.heldBytes(), 0);
        }
    }

    // Whole frames keep nothing between frames; frames built on frames keep one canvas.
    void holdsACanvasOnlyWhenFramesBuildOnFrames()
    {
        const QSize canvas(40, 20);
        const QString whole =
            put(QStringLiteral("whole.webp"),
                assetgen::animatedWebp(
                    QList<QImage>{pattern(canvas, 0, false), pattern(canvas, 1, false)}, 100));
        WebpFrames a(whole);
        QVERIFY(!a.frame(1).isNull());
        QCOMPARE(a.heldBytes(), 0);

        const QList<WebpFrame> built{
            {pattern(canvas, 0, false), QPoint(), 100, false, false},
            {pattern(QSize(10, 10), 1, false), QPoint(4, 4), 100, true, false}};
        WebpFrames b(put(QStringLiteral("built.webp"), assetgen::animatedWebp(built, canvas)));
        QVERIFY(!b.frame(1).isNull());
        QCOMPARE(b.heldBytes(), qint64(canvas.width()) * canvas.height() * 4);
        b.release();
        QCOMPARE(b.heldBytes(), 0);
    }

    void nothingFromWhatIsNotAWholeWebp_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not a picture") << QByteArray("RIFF\x10\0\0\0WEBPnothing here", 24);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pattern(QSize(8, 8), 0, true).save(&buffer, "PNG");
        QTest::newRow("a PNG") << png;
    }

    void nothingFromWhatIsNotAWholeWebp()
    {
        QFETCH(QByteArray, file);
        const QString path = file.isNull() ? dir_.filePath(QStringLiteral("none.webp"))
                                           : put(QStringLiteral("b.webp"), file);
        WebpFrames frames(path);
        QVERIFY(frames.isNull());
        QCOMPARE(frames.count(), 0);
        QVERIFY(frames.frame(0).isNull());
    }

    // A file cut short after it was opened, or whose frame bytes are damaged: no frame, and
    // no crash; a good file again gives its frames again.
    void aFileThatChangesUnderneathGivesNoFrame()
    {
        const QSize canvas(40, 20);
        const QByteArray good = assetgen::animatedWebp(
            QList<QImage>{pattern(canvas, 0, false), pattern(canvas, 1, false)}, 100);
        const QString path = put(QStringLiteral("c.webp"), good);
        WebpFrames frames(path);
        QCOMPARE(frames.count(), 2);
        frames.release();
        put(QStringLiteral("c.webp"), good.left(good.size() / 2));
        QVERIFY(frames.frame(1).isNull());
        frames.release();
        QByteArray damaged = good;
        for (qsizetype i = good.size() / 2; i < good.size(); ++i)
            damaged[i] = char(0xA5);
        put(QStringLiteral("c.webp"), damaged);
        QVERIFY(frames.frame(1).isNull());
        frames.release();
        put(QStringLiteral("c.webp"), good);
        QCOMPARE(frames.frame(1), qtFrames(path).value(1));
    }
};

QTEST_GUILESS_MAIN(TstWebpFrames)
#include "tst_webp_frames.moc"
