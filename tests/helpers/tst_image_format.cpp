// Telling a picture's format from its first bytes, and decoding with that one decoder: a
// picture under any name decodes, and no other image plugin gets loaded on the way.

#include "platform/base/assets.h"
#include "platform/base/image_format.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace tilmo;

namespace {
const QString kAvatar = QStringLiteral("assets/avatar_3.png");
const QString kLounge = QStringLiteral("assets/lounge.jpg");
const QString kMoving = QStringLiteral("assets/entrance_owner.webp");

// The image plugins mapped into this process now, by file name.
QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // The placeholder matches no expected list, so an unreadable map fails the comparison instead
    // of passing as "no plugins loaded".
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("?")};
    QStringList out;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int at = line.indexOf("/imageformats/");
        if (at < 0)
            continue;
        // 14 is the length of "/imageformats/", which leaves just the file name, such as
        // libqjpeg.so.
        const QString name = QString::fromUtf8(line.mid(at + 14));
        // One library is mapped in several segments, each with its own line in maps, so repeats of
        // a name are dropped.
        if (!out.contains(name))
            out.append(name);
    }
    // Lines come in address order, which can change between runs; sorting makes the list
    // comparable to a fixed one.
    out.sort();
    return out;
}
} // namespace

class TstImageFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    // First, while nothing else in this process has read a picture.
    void decodingLoadsOnlyTheDecoderOfTheFormat()
    {
        if (!QFile::exists(QStringLiteral("/proc/self/maps")))
            QSKIP("needs /proc/self/maps");
        QCOMPARE(decodeAsset(kAvatar).size(), QSize(256, 256));
        QCOMPARE(assetPixmapCovering(kAvatar, QSize(64, 64)).size(), QSize(64, 64));
        // Qt reads PNG without a plugin, so two PNG decodes must leave the list empty. A plugin
        // stays mapped once loaded, which is why this slot has to run before the others; Qt Test
        // runs slots in the order they are declared.
        QCOMPARE(loadedImagePlugins(), QStringList());
        QVERIFY(!assetPixmap(kLounge).isNull());
        QVERIFY(!decodeAsset(kMoving).isNull());
        // Exactly one plugin for each of the two formats just read. A reader that probed its
        // plugins in turn would have brought in others as well.
        QCOMPARE(loadedImagePlugins(),
                 (QStringList{QStringLiteral("libqjpeg.so"), QStringLiteral("libqwebp.so")}));
    }

    void formatFromTheFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("format");
        // The explicit lengths matter: without one, QByteArray would stop at the first zero byte
        // and the row would test a shorter head.
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12) << QByteArray("png");
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0\x01", 12)
                              << QByteArray("jpeg");
        QTest::newRow("gif 89a") << QByteArray("GIF89a\x10\0\x10\0\x80\0", 12) << QByteArray("gif");
        QTest::newRow("gif 87a") << QByteArray("GIF87a\x10\0\x10\0\x80\0", 12) << QByteArray("gif");
        QTest::newRow("webp") << QByteArray("RIFF\x24\0\0\0WEBP", 12) << QByteArray("webp");
        // RIFF is a container shared by several formats, so the first four bytes are not enough;
        // bytes 8 to 11 must read WEBP.
        QTest::newRow("riff of sound") << QByteArray("RIFF\x24\0\0\0WAVE", 12) << QByteArray();
        // Ten bytes end in the middle of the tag at offset 8. The answer must be "unknown", with
        // no read past the end.
        QTest::newRow("riff cut short") << QByteArray("RIFF\x24\0\0\0WE", 10) << QByteArray();
        // Six of the eight signature bytes are not enough for a PNG.
        QTest::newRow("png cut short") << QByteArray("\x89PNG\r\n", 6) << QByteArray();
        // An empty result means "not recognised here", not "not a picture";
        // unknownContentKeepsTheReadersOwnSearch shows that a BMP still decodes.
        QTest::newRow("bmp, left to the reader")
            << QByteArray("BM\x36\0\0\0\0\0\0\0\x36\0", 12) << QByteArray();
        QTest::newRow("text") << QByteArray("<!DOCTYPE html>") << QByteArray();
        QTest::newRow("nothing") << QByteArray() << QByteArray();
    }
    void formatFromTheFirstBytes()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, format);
        QCOMPARE(imageFormatOf(head), format);
    }

    // The content decides, not the name: a server's ".png" that is a JPEG still shows.
    void picturesDecodeUnderAnyName_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::newRow("png named jpg") << kAvatar << QStringLiteral("face.jpg");
        QTest::newRow("jpeg named png") << kLounge << QStringLiteral("room.png");
        QTest::newRow("webp named png") << kMoving << QStringLiteral("moving.png");
        QTest::newRow("png without a suffix") << kAvatar << QStringLiteral("face");
    }
    void picturesDecodeUnderAnyName()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        const QString root = assetRoot();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(assetPath(source), dir.filePath(name)));
        // Decoded while the root still points at the real assets, since source is a path relative
        // to it.
        const QImage expected = decodeAsset(source);
        setAssetRoot(dir.path());
        const QImage image = decodeAsset(name);
        const QPixmap covering = assetPixmapCovering(name, QSize(32, 32));
        // Restored before any check can return early, as the root is shared by the later tests.
        setAssetRoot(root);
        QVERIFY(!expected.isNull());
        // Pixel equality shows the misnamed copy went through the same decoder as the original,
        // not merely that something was decoded.
        QCOMPARE(image, expected);
        QVERIFY(!covering.isNull());
    }

    void unknownContentKeepsTheReadersOwnSearch()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage bmp(4, 3, QImage::Format_RGB32);
        bmp.fill(Qt::red);
        QVERIFY(bmp.save(dir.filePath(QStringLiteral("red.bmp")), "BMP"));
        QImageReader reader(dir.filePath(QStringLiteral("red.bmp")));
        // False means no format was fixed on the reader. The read that follows must still work
        // from the start of the file, so looking at the first bytes may not use them up.
        QVERIFY(!pinImageFormat(reader));
        QCOMPARE(reader.read().pixelColor(1, 1), QColor(Qt::red));

        QImageReader missing(dir.filePath(QStringLiteral("missing.png")));
        // A file that cannot be opened also gives false, and the reader then reports the failure
        // itself through a null image.
        QVERIFY(!pinImageFormat(missing));
        QVERIFY(missing.read().isNull());
    }
};

QTEST_MAIN(TstImageFormat)
#include "tst_image_format.moc"
