// The asset cache: pictures decoded at the size they are drawn, a decode that keeps nothing,
// and forgetting every cached size of an asset at once.

#include "platform/base/assets.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTest>

using namespace tilmo;

namespace {
const QString kLounge = QStringLiteral("assets/lounge.jpg");   // 1920 x 1080
const QString kAvatar = QStringLiteral("assets/avatar_3.png"); // 256 x 256

// The cast comes first so the product is computed in qsizetype, not int. depth() is in bits, hence
// the division: at 32 bits a 256 x 256 picture counts 256 * 256 * 32 / 8 = 262144 bytes.
qsizetype bytesOf(const QPixmap &pm)
{
    return qsizetype(pm.width()) * pm.height() * pm.depth() / 8;
}
} // namespace

class TstAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }
    // QPixmapCache is shared by the whole process, so it is emptied before every test function and
    // data row; otherwise the exact byte counts below would include earlier pictures.
    void init() { QPixmapCache::clear(); }

    void coveringDecodeKeepsOnlyTheDrawnSize_data()
    {
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<QSize>("decoded");
        // The larger of the two scale factors wins, so both sides are covered: 624/1080 beats
        // 890/1920, and 1920 * 624/1080 = 1109.3 gives a width of 1109.
        QTest::newRow("wider than the picture's shape") << QSize(890, 624) << QSize(1109, 624);
        // 1920 * 600/1080 is 1066.67 and the expected width is 1066, so the fraction is cut off,
        // not rounded up.
        QTest::newRow("taller than the picture's shape") << QSize(400, 600) << QSize(1066, 600);
        QTest::newRow("the picture's own shape") << QSize(960, 540) << QSize(960, 540);
        // Covering 2400 x 1400 would need enlarging; the decode stops at the file's own size
        // instead.
        QTest::newRow("larger than the file") << QSize(2400, 1400) << QSize(1920, 1080);
    }
    void coveringDecodeKeepsOnlyTheDrawnSize()
    {
        QFETCH(QSize, drawn);
        QFETCH(QSize, decoded);
        const QPixmap pm = assetPixmapCovering(kLounge, drawn);
        QCOMPARE(pm.size(), decoded);
        QCOMPARE(cachedAssetBytes(), bytesOf(pm));
        // An equal cacheKey means the second call handed back the same pixmap, not a fresh decode
        // with equal pixels.
        QCOMPARE(assetPixmapCovering(kLounge, drawn).cacheKey(), pm.cacheKey());
    }

    void forgetDropsEverySizeOfOneAsset()
    {
        const QPixmap full = assetPixmap(kAvatar);
        const QPixmap small = assetPixmapCovering(kAvatar, QSize(64, 64));
        const QPixmap room = assetPixmapCovering(kLounge, QSize(890, 624));
        QCOMPARE(small.size(), QSize(64, 64));
        // The full and the 64 x 64 avatar are separate entries under one asset, so both sizes add
        // to the total.
        QCOMPARE(cachedAssetBytes(), bytesOf(full) + bytesOf(small) + bytesOf(room));

        forgetAsset(kAvatar);
        QCOMPARE(cachedAssetBytes(), bytesOf(room));
        // What was handed out before stays drawable; the next call decodes the file again.
        QCOMPARE(full.size(), QSize(256, 256));
        const QPixmap again = assetPixmap(kAvatar);
        QCOMPARE(again.toImage(), full.toImage());
        QVERIFY(again.cacheKey() != full.cacheKey());
        QCOMPARE(cachedAssetBytes(), bytesOf(room) + bytesOf(again));

        forgetAsset(kLounge);
        // Forgetting a path that never had an entry must leave the total alone.
        forgetAsset(QStringLiteral("assets/never_cached.png"));
        QCOMPARE(cachedAssetBytes(), bytesOf(again));
    }

    void picturesTheCacheDroppedAreNotCounted()
    {
        QVERIFY(!assetPixmap(kAvatar).isNull());
        QVERIFY(cachedAssetBytes() > 0);
        // Emptied directly, without forgetAsset, so the byte count has to follow what the cache
        // really holds.
        QPixmapCache::clear();
        QCOMPARE(cachedAssetBytes(), 0);
        forgetAsset(kAvatar); // nothing left to drop: harmless
        QCOMPARE(assetPixmap(kAvatar).size(), QSize(256, 256));
    }

    void decodeKeepsNothing()
    {
        const QImage face = decodeAsset(kAvatar);
        QCOMPARE(face.size(), QSize(256, 256));
        QCOMPARE(QPixmap::fromImage(face).toImage(), assetPixmap(kAvatar).toImage());
        // The comparison above cached the avatar through assetPixmap; it is dropped so that the
        // zero below speaks for decodeAsset alone.
        forgetAsset(kAvatar);
        QVERIFY(!decodeAsset(kLounge).isNull());
        QCOMPARE(cachedAssetBytes(), 0);
        QVERIFY(decodeAsset(QStringLiteral("assets/missing.png")).isNull());
        QVERIFY(assetPixmapCovering(QStringLiteral("assets/missing.png"), QSize(10, 10)).isNull());
        QCOMPARE(cachedAssetBytes(), 0);
    }

    // Font files by suffix in any case; anything else in the folder is left alone.
    void bundledFontsAreTheFontFilesOfTheFolder()
    {
        const QString font = assetPath(QStringLiteral("fonts/Orbitron-400.ttf"));
        QVERIFY(QFile::exists(font));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("fonts"))));
        // Every copy has the same valid font bytes, so only the name can rule one out. The first
        // three count; "Four.ttf.bak" does not, because its last suffix is bak.
        for (const char *name : {"One.ttf", "Two.TTF", "Three.otf", "notes.txt", "Four.ttf.bak"})
            QVERIFY(
                QFile::copy(font, dir.filePath(QStringLiteral("fonts/") + QLatin1String(name))));
        const QString root = assetRoot();
        setAssetRoot(dir.path());
        const int loaded = loadBundledFonts();
        // The root is put back before the check: a failing QCOMPARE returns at once and would
        // leave later tests pointing at a deleted folder.
        setAssetRoot(root);
        QCOMPARE(loaded, 3);
    }
};

QTEST_MAIN(TstAssets)
#include "tst_assets.moc"
