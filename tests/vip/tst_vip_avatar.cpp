// The framed avatar and the tier badge: geometry and decode sizes, the avatar clamp, where
// the photo comes from (built-in, network, failed loads), missing frames, badge variants
// and the glow margin.

#include "platform/base/assets.h"
#include "platform/io/network_image.h"
#include "tests/support/test_env.h"
#include "tests/vip/vip_test_support.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTest>

using namespace tilmo;
using tilmo::test::PaintBoard;
using tilmo::test::PictureServer;

namespace {

// Encodes a one-colour picture to PNG in memory, for the tests to hand to the picture server.
// QBuffer writes straight into `bytes`, so `bytes` is declared first and outlives it.
QByteArray png(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Renders at scale 1.0, so a pixel position in the result equals a logical position in the avatar.
// The fixed format matters because two QImages with the same colours still compare unequal when
// their formats differ.
QImage rendered(const VipAvatarLook &look)
{
    return TilmoVipAvatar::render(look, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Asks the avatar's own geometry for the centre, because a framed photo sits below the middle of
// the square. For king at 42 the box starts at (8.61, 11.214) and is 24.78 wide, so the centre
// (21, 23.604) rounds to (21, 24). The point is logical and matches a pixel only at scale 1.
QPoint photoCentre(const VipAvatarLook &look)
{
    return TilmoVipAvatar::geometryFor(vipTierFromCode(look.tier), look.size)
        .photoBox.center()
        .toPoint();
}

// Both caches have to go together: a picture left in either could be served again after the asset
// root has changed, and missingFrameStillDrawsTheAvatar would then not notice that the frame is
// gone.
void resetCaches()
{
    vipsprites::clear();
    QPixmapCache::clear();
}

} // namespace

// Qt Test runs the private slots in order and feeds each `name_data` table to the slot `name`, one
// run per row. Sprite and pixmap caches are emptied before each run, but the network image store
// is not, so the tests that download photos clear it themselves.
class TstVipAvatar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }
    // Runs before each data row as well as before each test, so the checks on cache keys and used
    // memory start from empty caches.
    void init() { resetCaches(); }

    // The callers' sizes: framed tiers shrink the photo to 59 % and sit it low; the plain
    // ring holds 78 %. Photos decode at 2 × diameter (64 … 320), frames at 2 × side
    // (100 … 360).
    void geometry_data()
    {
        // The expected boxes follow from the size alone. A framed photo is 0.59 × size wide,
        // centred across, with its top at 0.267 × size; a plain one is 0.78 × size and centred
        // both ways. Plain avatars load no frame, hence a frame decode width of 0.
        QTest::addColumn<QString>("tier");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QRectF>("photo");
        QTest::addColumn<int>("photoDecode");
        QTest::addColumn<int>("frameDecode");
        // Both lower limits apply here: 42 × 0.59 = 24.78, doubled 49.56, is raised to 64, and the
        // frame's 2 × 42 = 84 is raised to 100.
        QTest::newRow("king 42 (private sheet)")
            << "king" << 42.0 << true << QRectF(8.61, 11.214, 24.78, 24.78) << 64 << 100;
        // The photo's 2 × 127.44 = 254.88 rounds to 255, while the frame's 2 × 216 = 432 is cut to
        // 360.
        QTest::newRow("owner 216 (profile dialog)")
            << "owner" << 216.0 << true << QRectF(44.28, 57.672, 127.44, 127.44) << 255 << 360;
        // This row tells rounding from rounding up: 2 × 92.04 = 184.08 must give 184, not 185.
        QTest::newRow("queen 156 (profile sheet)")
            << "queen" << 156.0 << true << QRectF(31.98, 41.652, 92.04, 92.04) << 184 << 312;
        QTest::newRow("owner 54 (admin row)")
            << "owner" << 54.0 << true << QRectF(11.07, 14.418, 31.86, 31.86) << 64 << 108;
        QTest::newRow("queen 72 (online card)")
            << "queen" << 72.0 << true << QRectF(14.76, 19.224, 42.48, 42.48) << 85 << 144;
        QTest::newRow("none 42") << "none" << 42.0 << false << QRectF(4.62, 4.62, 32.76, 32.76)
                                 << 66 << 0;
        // Uncapped, this would be 2 × 168.48 = 336.96, so the upper limit of 320 takes over.
        QTest::newRow("none 216: photo decode capped")
            << "none" << 216.0 << false << QRectF(23.76, 23.76, 168.48, 168.48) << 320 << 0;
        // Tier codes match only in their exact spelling. Any other text, as in this row and the
        // next, ends in the plain form instead of an error.
        QTest::newRow("case differs: plain")
            << "KING" << 46.0 << false << QRectF(5.06, 5.06, 35.88, 35.88) << 72 << 0;
        QTest::newRow("stored text 'visitor': plain")
            << "visitor" << 54.0 << false << QRectF(5.94, 5.94, 42.12, 42.12) << 84 << 0;
    }

    void geometry()
    {
        QFETCH(QString, tier);
        QFETCH(qreal, size);
        QFETCH(bool, framed);
        QFETCH(QRectF, photo);
        QFETCH(int, photoDecode);
        QFETCH(int, frameDecode);
        const VipAvatarGeometry g = TilmoVipAvatar::geometryFor(vipTierFromCode(tier), size);
        QCOMPARE(g.framed, framed);
        // The box comes from floating-point products, so it is compared with a tiny tolerance, and
        // a failure prints the box actually computed.
        QVERIFY2(std::abs(g.photoBox.x() - photo.x()) < 1e-9 &&
                     std::abs(g.photoBox.y() - photo.y()) < 1e-9 &&
                     std::abs(g.photoBox.width() - photo.width()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2 %3")
                                .arg(g.photoBox.x())
                                .arg(g.photoBox.y())
                                .arg(g.photoBox.width())));
        QCOMPARE(g.photoDecodeWidth, photoDecode);
        QCOMPARE(g.frameDecodeWidth, frameDecode);
    }

    // The built-in pictures are numbered 1 to 34. Numbers below the range become 1 and numbers
    // above it become 34, so a bad stored value still leads to a picture that exists.
    void avatarNumberIsClamped_data()
    {
        QTest::addColumn<int>("avatar");
        QTest::addColumn<int>("number");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("negative") << -7 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("17") << 17 << 17;
        QTest::newRow("34") << 34 << 34;
        QTest::newRow("99") << 99 << 34;
    }

    void avatarNumberIsClamped()
    {
        QFETCH(int, avatar);
        QFETCH(int, number);
        QCOMPARE(TilmoVipAvatar::avatarNumber(avatar), number);
        // And the picture drawn is that built-in image, in both forms.
        for (const char *tier : {"king", "none"}) {
            // The first look carries the raw number and the second the clamped one. Equal renders
            // show that drawing applies the clamp itself, so callers need not do it first.
            const VipAvatarLook asked{tier, avatar, {}, {}, 60};
            const VipAvatarLook clamped{tier, number, {}, {}, 60};
            QCOMPARE(rendered(asked), rendered(clamped));
        }
        // Guards against a hollow pass: if each number drew the same picture, the comparisons
        // above would hold too. The other picture is 1, or 2 when the expected number is already
        // 1; for 99, clamped to 34, it is 1.
        const VipAvatarLook other{"king", number == 1 ? 2 : 1, {}, {}, 60};
        QVERIFY(rendered(VipAvatarLook{"king", avatar, {}, {}, 60}) != rendered(other));
    }

    // Base and path are joined with exactly one slash, whether or not the path brings its own. A
    // path that is already an http or https address ignores the base, and a blank path gives an
    // empty address even when a base is set.
    void photoUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("relative with slash") << "https://api.example"
                                             << "/uploads/a.png"
                                             << "https://api.example/uploads/a.png";
        QTest::newRow("relative without slash") << "https://api.example"
                                                << "uploads/a.png"
                                                << "https://api.example/uploads/a.png";
        QTest::newRow("absolute https unchanged") << "https://api.example"
                                                  << "https://cdn.example/x.webp"
                                                  << "https://cdn.example/x.webp";
        QTest::newRow("absolute http unchanged") << "https://api.example"
                                                 << "http://cdn.example/x.png"
                                                 << "http://cdn.example/x.png";
        QTest::newRow("only spaces") << "https://api.example"
                                     << "   "
                                     << "";
        QTest::newRow("empty") << "https://api.example"
                               << ""
                               << "";
        QTest::newRow("visitors list: empty base and path") << ""
                                                            << ""
                                                            << "";
    }

    void photoUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(TilmoVipAvatar::photoUrl(VipAvatarLook{"king", 3, path, base, 42}), url);
    }

    // A blank photo path draws the built-in picture at once and asks the network nothing.
    void blankPhotoMakesNoRequest()
    {
        // The server's own address is the base, so a request made by mistake for a blank path
        // would reach it and show up in `paths`.
        PictureServer server;
        for (const QString &path : {QString(), QStringLiteral("   ")}) {
            const VipAvatarLook look{"queen", 5, path, server.url(), 54};
            QCOMPARE(TilmoVipAvatar::photoState(look), TilmoVipAvatar::Photo::BuiltIn);
            QCOMPARE(rendered(look), rendered(VipAvatarLook{"queen", 5, {}, {}, 54}));
        }
        // Requests travel through the event loop. Checking `paths` at once would pass even if one
        // were on its way, so the loop runs for a moment first.
        QTest::qWait(50);
        QVERIFY(server.paths.isEmpty());
    }

    // Relative and absolute addresses load the photo (decoded at the avatar's width); until
    // then the circle stays empty, without a placeholder.
    void remotePhotoLoads_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<qreal>("size");
        QTest::newRow("king, relative path") << "king" << false << 42.0;
        QTest::newRow("none, absolute address") << "none" << true << 72.0;
        QTest::newRow("owner, relative, big") << "owner" << false << 216.0;
    }

    void remotePhotoLoads()
    {
        QFETCH(QString, tier);
        QFETCH(bool, absolute);
        QFETCH(qreal, size);
        // The image store is shared by the whole process and survives init(). Without clearing it,
        // a photo or failure remembered from an earlier run could replace the Loading state
        // expected below.
        NetworkImages::instance().clear();
        PictureServer server;
        // The source is 400 px wide, more than any decode width asked for here (64, 112 and 255),
        // so the width check below passes only if the photo really was scaled down.
        server.answer("/uploads/red.png", png(QSize(400, 300), Qt::red));
        const QString path = absolute ? server.url() + QStringLiteral("/uploads/red.png")
                                      : QStringLiteral("/uploads/red.png");
        // In the absolute row the base names a host that cannot resolve, since `.invalid` is a
        // reserved ending. The photo can then arrive only if the base is ignored.
        const QString base = absolute ? QStringLiteral("https://elsewhere.invalid") : server.url();
        const VipAvatarLook look{tier, 7, path, base, size};

        QCOMPARE(TilmoVipAvatar::photoState(look), TilmoVipAvatar::Photo::Loading);
        // The frame is transparent over the photo, so alpha 0 here means nothing was drawn in the
        // circle. This render also tests the cache: the same look must come out red later, so the
        // empty picture may not be kept as its final one.
        QCOMPARE(qAlpha(rendered(look).pixel(photoCentre(look))), 0);

        // Built while the photo is still loading, on purpose: the grab at the end shows that an
        // existing widget picks up the photo once it has arrived.
        TilmoVipAvatar widget(look);
        QCOMPARE(widget.sizeHint(), QSize(int(std::ceil(size)), int(std::ceil(size))));
        QVERIFY(test::waitUntil(
            [&] { return TilmoVipAvatar::photoState(look) == TilmoVipAvatar::Photo::Remote; }));
        // The state queries, the render and the widget all asked for the same photo, yet the
        // server saw a single request, so they share one download.
        QCOMPARE(server.paths, QStringList{QStringLiteral("/uploads/red.png")});
        const int width = TilmoVipAvatar::geometryFor(vipTierFromCode(tier), size).photoDecodeWidth;
        // The store is asked with the same address and decode width that the avatar uses. For none
        // at 72 that is 72 × 0.78 × 2 = 112.32, so 112.
        QCOMPARE(NetworkImages::instance().image(TilmoVipAvatar::photoUrl(look), width).width(),
                 width);
        QCOMPARE(QColor(rendered(look).pixel(photoCentre(look))), QColor(Qt::red));
        const QImage shown = widget.grab().toImage();
        QCOMPARE(QColor(shown.pixel(photoCentre(look))), QColor(Qt::red));
    }

    // A photo that cannot be had falls back to the built-in picture, silently.
    void failedPhotoFallsBack_data()
    {
        // Two different failures: the first path was never given an answer on the server, while
        // the second is delivered but does not decode as a picture. Both must end in the same
        // fallback.
        QTest::addColumn<QString>("path");
        QTest::newRow("404") << "/uploads/missing.png";
        QTest::newRow("not a picture") << "/uploads/garbage.png";
    }

    void failedPhotoFallsBack()
    {
        QFETCH(QString, path);
        NetworkImages::instance().clear();
        PictureServer server;
        server.answer("/uploads/garbage.png", QByteArray("<html>no picture here</html>"));
        const VipAvatarLook look{"king", 12, path, server.url(), 66};
        QCOMPARE(TilmoVipAvatar::photoState(look), TilmoVipAvatar::Photo::Loading);
        // Nothing has been rendered up to here, so the download has to start without any drawing.
        // The failure is looked up under the full address, base plus path, because that is how the
        // store knows the photo.
        QVERIFY(test::waitUntil(
            [&] { return NetworkImages::instance().hasFailed(server.url() + path); }));
        QCOMPARE(TilmoVipAvatar::photoState(look), TilmoVipAvatar::Photo::BuiltIn);
        QCOMPARE(rendered(look), rendered(VipAvatarLook{"king", 12, {}, {}, 66}));
        QCOMPARE(server.paths.size(), 1); // and no retry
        // Drawing again is what could set off a second request. The wait gives it time to reach
        // the server before the count is checked again, so the failure has to be remembered.
        rendered(look);
        QTest::qWait(30);
        QCOMPARE(server.paths.size(), 1);
    }

    // The frame covers the square (crown above the photo); without the frame file the
    // photo still draws, in the same place.
    void missingFrameStillDrawsTheAvatar()
    {
        const VipAvatarLook look{"king", 9, {}, {}, 100};
        // At size 100 the photo's box starts at y = 26.7, so a painted pixel at (50, 12) can come
        // only from the frame.
        const QPoint crown(50, 12);
        const QImage framed = rendered(look);
        QVERIFY(qAlpha(framed.pixel(crown)) > 0);
        const QRgb photo = framed.pixel(photoCentre(look));

        QTemporaryDir dir;
        // Only the built-in photo is copied. With this directory as the asset root the photo can
        // be found, but the frame file cannot.
        QVERIFY(QFile::copy(assetPath(QStringLiteral("assets/avatar_9.png")),
                            dir.filePath(QStringLiteral("avatar_9.png"))));
        const QString root = assetRoot();
        setAssetRoot(dir.path());
        // The framed picture of this very look was rendered a few lines up and would be served
        // from the cache, so the caches are emptied after the root is switched.
        resetCaches();
        const QImage bare = rendered(look);
        TilmoVipAvatar widget(look);
        const QImage shown = widget.grab().toImage();
        // The root goes back before any of the results are checked, because a failing QCOMPARE
        // returns from the function at once and would leave the later tests on a directory that is
        // deleted with `dir`. The widget is grabbed before this point, since painting may still
        // need the files.
        setAssetRoot(root);
        // Emptied once more so that the frameless king does not stay cached for a look that has
        // its frame again.
        resetCaches();

        QCOMPARE(qAlpha(bare.pixel(crown)), 0);
        QCOMPARE(bare.pixel(photoCentre(look)), photo);
        // Without a frame the photo is all that is painted, so the centre of the painted area
        // shows where it sits. Two pixels of slack cover rounding and soft edges.
        const QPoint offset = test::paintedBounds(bare).center() - photoCentre(look);
        QVERIFY(offset.manhattanLength() <= 2);
        QCOMPARE(QColor(shown.pixel(photoCentre(look))), QColor(photo));
    }

    // Plain form: the photo fills 78 % inside a faint 1.5 px ring; nothing outside it.
    void plainRing()
    {
        const VipAvatarLook look{"none", 4, {}, {}, 100};
        const QImage img = rendered(look);
        const QRect bounds = test::paintedBounds(img);
        // 78 % of 100 is 78 px, starting at (100 − 78) / 2 = 11. That is also why the ring is
        // sampled at y = 11 below. One pixel of slack allows for the antialiased edge.
        QVERIFY2(std::abs(bounds.width() - 78) <= 1, qPrintable(QString::number(bounds.width())));
        QVERIFY((bounds.center() - QPoint(50, 50)).manhattanLength() <= 2);
        // The ring's pixel is the translucent white, not the photo.
        const QColor ring = QColor::fromRgba(img.pixel(50, 11));
        QVERIFY2(ring.alpha() > 20 && ring.alpha() < 90, qPrintable(QString::number(ring.alpha())));
        QCOMPARE(qAlpha(img.pixel(50, 50)), 255);
    }

    void renderFollowsScale()
    {
        // The pixmap grows with the scale while its logical size stays at 54: at 2.0 it has 108 ×
        // 108 pixels and a device pixel ratio of 2. Equal cache keys mean the very same pixmap
        // data, which is stronger than equal pixels.
        const VipAvatarLook look{"owner", 3, {}, {}, 54};
        const QPixmap one = TilmoVipAvatar::render(look, 1.0);
        const QPixmap two = TilmoVipAvatar::render(look, 2.0);
        QCOMPARE(one.size(), QSize(54, 54));
        QCOMPARE(two.size(), QSize(108, 108));
        QCOMPARE(two.deviceIndependentSize(), QSizeF(54, 54));
        // Cached: the same look gives the same pixmap.
        QCOMPARE(TilmoVipAvatar::render(look, 1.0).cacheKey(), one.cacheKey());
    }

    // Looks that differ in one part each (tier, picture, size, screen scale, framed or plain)
    // get pictures of their own, asked for in any order, as a seat grid asks on every frame;
    // the same look asked again gets its picture again.
    void eachLookKeepsItsPicture()
    {
        struct Asked
        {
            VipAvatarLook look;
            qreal dpr;
        };
        // The first entry is the reference, and each of the others changes one part of it:
        // picture, tier, size by a single pixel, screen scale, and plain instead of framed. A
        // cache key that left out one of these would return the wrong picture for that entry.
        const std::vector<Asked> looks{
            {{"king", 3, {}, {}, 62}, 1.0},  {{"king", 4, {}, {}, 62}, 1.0},
            {{"queen", 3, {}, {}, 62}, 1.0}, {{"king", 3, {}, {}, 63}, 1.0},
            {{"king", 3, {}, {}, 62}, 2.0},  {{"none", 3, {}, {}, 62}, 1.0},
        };
        std::vector<QPixmap> first;
        for (const Asked &a : looks)
            first.push_back(TilmoVipAvatar::render(a.look, a.dpr));
        // Compares each pair once, 15 for six looks, and names the two that clash.
        for (std::size_t i = 0; i < first.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                QVERIFY2(first[i].toImage() != first[j].toImage(),
                         qPrintable(QStringLiteral("looks %1 and %2").arg(i).arg(j)));
        // Goes through the looks backwards, so a cache that remembers only the latest picture
        // fails. The test `i-- > 0` compares before it decrements, so the body sees 5 down to 0
        // and the unsigned index never wraps inside it.
        for (std::size_t i = looks.size(); i-- > 0;)
            QCOMPARE(TilmoVipAvatar::render(looks[i].look, looks[i].dpr).cacheKey(),
                     first[i].cacheKey());
    }

    // The decoded frame an avatar is made from serves the avatars built with it,
    // then go once none was built for a moment; the finished avatar stays.
    void partsGoOnceTheAvatarsAreBuilt()
    {
        const VipAvatarLook look{"queen", 5, {}, {}, 100};
        const QPixmap avatar = TilmoVipAvatar::render(look, 1.0);
        // The finished avatar's share, at 4 bytes a pixel in whole KiB: 100 × 100 × 4 / 1024 gives
        // 39. Anything the store reports above that belongs to parts.
        const qsizetype avatarKiB = qsizetype(avatar.width()) * avatar.height() * 4 / 1024;
        QVERIFY2(vipsprites::usedKiB() > avatarKiB,
                 qPrintable(QString::number(vipsprites::usedKiB())));
        int made = 0;
        auto make = [&] {
            ++made;
            return QPixmap(10, 10);
        };
        // The maker runs only when the key is not in the store, so the second call must leave the
        // count at 1.
        vipsprites::part(QStringLiteral("test-part"), make);
        vipsprites::part(QStringLiteral("test-part"), make);
        QCOMPARE(made, 1);

        // Dropping the parts takes a while, so the total is polled for up to 5 seconds. It must
        // land exactly on the avatar's share, which shows both that the parts are gone and that
        // the avatar is still counted.
        QTRY_COMPARE_WITH_TIMEOUT(vipsprites::usedKiB(), avatarKiB, 5000);
        QCOMPARE(TilmoVipAvatar::render(look, 1.0).cacheKey(), avatar.cacheKey());
        // Proof that the part itself was dropped, not merely left out of the total: its maker has
        // to run a second time.
        vipsprites::part(QStringLiteral("test-part"), make);
        QCOMPARE(made, 2);
    }

    // A part is kept packed and comes back with the pixels it was made with, at its ratio, for
    // a picture with alpha and an opaque one; a picture of an empty middle holds a fraction.
    void partsComeBackAsMade_data()
    {
        QTest::addColumn<bool>("opaque");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("ring with alpha") << false << 1.0;
        QTest::newRow("ring with alpha at 2") << false << 2.0;
        QTest::newRow("opaque") << true << 1.0;
    }
    void partsComeBackAsMade()
    {
        QFETCH(bool, opaque);
        QFETCH(qreal, dpr);
        // Starts from an empty store, so the memory measured at the end belongs to this one part.
        vipsprites::clear();
        QImage ring(120, 90, QImage::Format_ARGB32_Premultiplied);
        ring.fill(opaque ? Qt::darkBlue : Qt::transparent);
        {
            // The inner scope ends the painter before the image is turned into a pixmap.
            QPainter p(&ring);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(230, 180, 60, 200), 9));
            p.drawEllipse(QRectF(8.5, 6.5, 101, 75));
        }
        QPixmap made = QPixmap::fromImage(ring);
        made.setDevicePixelRatio(dpr);
        const QString key = QStringLiteral("test-ring-%1-%2").arg(opaque).arg(dpr);
        vipsprites::part(key, [&] { return made; });
        // This maker returns a null pixmap, so the comparisons below can pass only if the part
        // comes from the store and the maker is not used.
        const QPixmap again = vipsprites::part(key, [] { return QPixmap(); });
        QCOMPARE(again.devicePixelRatio(), dpr);
        ring.setDevicePixelRatio(dpr);
        QCOMPARE(again.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), ring);
        // Unpacked, the picture takes 120 × 90 × 4 / 1024 = 42 KiB in whole numbers, so the mostly
        // empty ring must stay under 21. The opaque picture is only checked for its pixels.
        if (!opaque)
            QVERIFY2(vipsprites::usedKiB() < 120 * 90 * 4 / 1024 / 2,
                     qPrintable(QString::number(vipsprites::usedKiB())));
        vipsprites::clear();
    }

    // ---- badge -------------------------------------------------------------------------

    void badgeVariant_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("variant");
        QTest::addColumn<qreal>("height");
        QTest::newRow("normal") << false << false << int(VipBadgeVariant::Normal) << 18.5;
        QTest::newRow("compact") << true << false << int(VipBadgeVariant::Compact) << 14.775;
        QTest::newRow("large") << false << true << int(VipBadgeVariant::Large) << 25.95;
        QTest::newRow("large wins over compact")
            << true << true << int(VipBadgeVariant::Large) << 25.95;
    }

    void badgeVariant()
    {
        QFETCH(bool, compact);
        QFETCH(bool, large);
        QFETCH(int, variant);
        QFETCH(qreal, height);
        const VipBadgeVariant v = TilmoVipBadge::variantFor(compact, large);
        QCOMPARE(int(v), variant);
        // The widget gets the two flags and must settle on the same variant as variantFor, with
        // large taking precedence when both are set. Its pill must then have exactly the size that
        // pillSize gives for that variant.
        TilmoVipBadge badge(VipTier::King, compact, large);
        QCOMPARE(int(badge.variant()), variant);
        QVERIFY(std::abs(TilmoVipBadge::pillSize(QStringLiteral("king"), v).height() - height) <
                1e-9);
        QCOMPARE(badge.pillRect().size(), TilmoVipBadge::pillSize(QStringLiteral("king"), v));
    }

    void badgePerTier_data()
    {
        // Only the three named tiers have a label. Unknown or empty text behaves like none, and
        // those rows carry an invalid colour because the test returns before comparing it.
        QTest::addColumn<QString>("tier");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QColor>("fillEnd");
        QTest::newRow("owner") << "owner" << true << QColor(79, 62, 23, 242);
        QTest::newRow("king") << "king" << true << QColor(21, 73, 108, 242);
        QTest::newRow("queen") << "queen" << true << QColor(106, 40, 76, 242);
        QTest::newRow("none") << "none" << false << QColor();
        QTest::newRow("unknown text") << "gold" << false << QColor();
        QTest::newRow("empty") << "" << false << QColor();
    }

    void badgePerTier()
    {
        QFETCH(QString, tier);
        QFETCH(bool, shown);
        QFETCH(QColor, fillEnd);
        for (const VipBadgeVariant v :
             {VipBadgeVariant::Normal, VipBadgeVariant::Compact, VipBadgeVariant::Large}) {
            QCOMPARE(TilmoVipBadge::pillSize(tier, v).isEmpty(), !shown);
            QCOMPARE(TilmoVipBadge::render(vipTierFromCode(tier), v, 1.0).isNull(), !shown);
        }
        QWidget holder;
        // The holder owns the badge and is shown first, because isVisible() stays false for a
        // child of a window that is not shown.
        auto *badge = new TilmoVipBadge(vipTierFromCode(tier), false, false, &holder);
        holder.show();
        QCOMPARE(badge->isVisible(), shown);
        // A badge that changes tier shows and hides with its label.
        badge->setTier(shown ? VipTier::None : VipTier::Queen);
        QCOMPARE(badge->isVisible(), !shown);
        badge->setTier(vipTierFromCode(tier));
        QCOMPARE(badge->isVisible(), shown);
        if (!shown) {
            QCOMPARE(badge->sizeHint(), QSize(0, 0));
            return;
        }
        QCOMPARE(TilmoVipBadge::fillEnd(vipTierFromCode(tier)), fillEnd);
        // Wider text, wider pill; bigger variants are bigger.
        const QSizeF normal = TilmoVipBadge::pillSize(tier, VipBadgeVariant::Normal);
        const QSizeF compact = TilmoVipBadge::pillSize(tier, VipBadgeVariant::Compact);
        const QSizeF large = TilmoVipBadge::pillSize(tier, VipBadgeVariant::Large);
        QVERIFY(compact.width() < normal.width() && normal.width() < large.width());
        // The width must cover the padding on both sides and leave more than 20 px for the label.
        QVERIFY(normal.width() > 2 * vipbadge::kNormal.padX + 20);
        // The label's text is painted: the pill's middle holds the badge text colour.
        const QImage img =
            TilmoVipBadge::render(vipTierFromCode(tier), VipBadgeVariant::Large, 1.0).toImage();
        const QColor text = vipPaletteFor(tier).badgeText;
        bool found = false;
        // The rendered pixmap has the glow margin around the pill, so the pill's middle row is the
        // margin plus half its height: 25.95 / 2, cut to 12. The scan along that row accepts a
        // pixel within 12 of the text colour in each channel, since antialiased glyphs are blended
        // with the fill.
        const int y = TilmoVipBadge::overhang() + int(large.height() / 2);
        for (int x = 0; x < img.width() && !found; ++x) {
            const QColor c(img.pixel(x, y));
            found = std::abs(c.red() - text.red()) < 12 &&
                    std::abs(c.green() - text.green()) < 12 &&
                    std::abs(c.blue() - text.blue()) < 12;
        }
        QVERIFY(found);
    }

    // A badge without a label takes no space in its row, not even the row's spacing.
    void emptyBadgeTakesNoSpace()
    {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto *a = new QLabel(QStringLiteral("a"));
        auto *b = new QLabel(QStringLiteral("b"));
        layout->addWidget(a);
        layout->addWidget(new TilmoVipBadge(VipTier::None, true));
        layout->addWidget(b);
        layout->addStretch();
        row.resize(300, 40);
        row.show();
        // The labels have their final geometry only once the window is up and its layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Either direction: the two labels are one spacing apart.
        const QRect ra = a->geometry(), rb = b->geometry();
        // QRect::right() is the last pixel inside, hence the − 1: with one label ending at 9 and
        // the next starting at 16, the gap is 16 − 9 − 1 = 6. A badge that kept its place in the
        // row would add a second spacing and give at least 12. The maximum picks the positive
        // distance, whichever label comes first.
        QCOMPARE(std::max(ra.left() - rb.right(), rb.left() - ra.right()) - 1, 6);
    }

    // The glow fits its margin: nothing is cut at the pixmap's edge, and it does spill
    // past the pill.
    void badgeGlowFitsItsMargin()
    {
        for (const QString &tier :
             {QStringLiteral("owner"), QStringLiteral("king"), QStringLiteral("queen")}) {
            const QImage img =
                TilmoVipBadge::render(vipTierFromCode(tier), VipBadgeVariant::Normal, 1.0)
                    .toImage();
            // Shrinks the area by one pixel on each side. Painted bounds that are unchanged by the
            // intersection lie wholly inside it, so the outermost pixels stay free.
            const QRect inner = img.rect().adjusted(1, 1, -1, -1);
            QVERIFY(test::paintedBounds(img, 1).intersected(inner) == test::paintedBounds(img, 1));
            // The pill starts at the margin's width, so the pixel three to its left, at half
            // height, can be coloured only by the glow.
            const int m = TilmoVipBadge::overhang();
            QVERIFY(qAlpha(img.pixel(m - 3, img.height() / 2)) > 0);
        }
    }

    // ---- screenshots -------------------------------------------------------------------

    void screenshotTiers()
    {
        const QStringList tiers{"owner", "king", "queen", "none"};
        const QList<qreal> sizes{42, 54, 72, 156};
        PaintBoard board(QSize(880, 700), [&](QPainter &p) {
            qreal y = 16;
            for (const QString &tier : tiers) {
                qreal x = 16;
                for (const qreal size : sizes) {
                    // The picture number depends on the column: x is 16, 82, 160 and 256, which
                    // gives pictures 7, 10, 11 and 9. A change to the sizes or gaps therefore
                    // changes the pictures as well.
                    TilmoVipAvatar::paint(p, QPointF(x, y),
                                          VipAvatarLook{tier, 5 + int(x) % 7, {}, {}, size});
                    x += size + 24;
                }
                qreal bx = x + 10;
                for (const VipBadgeVariant v :
                     {VipBadgeVariant::Compact, VipBadgeVariant::Normal, VipBadgeVariant::Large}) {
                    // The variant's enum value sets the height at which it is drawn, not its place
                    // in the list above.
                    TilmoVipBadge::paint(p, QPointF(bx, y + 20 + int(v) * 34), tier, v);
                }
                y += 170;
            }
        });
        // Each tier's row shows its largest avatar, and the framed tiers their badges' accent.
        QList<test::KeyRegion> parts;
        // These regions repeat the board's arithmetic and must change along with it. The largest
        // avatar starts at 16 + 42 + 24 + 54 + 24 + 72 + 24 = 256, the badges at 256 + 156 + 24 +
        // 10 = 446, and the rows are 170 apart.
        for (int row = 0; row < tiers.size(); ++row) {
            const qreal y = 16 + row * 170;
            parts.append({QRect(16 + 42 + 24 + 54 + 24 + 72 + 24, int(y), 156, 156)});
            const TilmoVipPalette &palette = vipPaletteFor(vipTierFromCode(tiers[row]));
            if (!palette.label.isEmpty())
                parts.append(
                    {QRect(16 + 42 + 24 + 54 + 24 + 72 + 24 + 156 + 24 + 10, int(y) + 20, 180, 110),
                     palette.badgeText, 40});
        }
        QCOMPARE(test::checkScreenshot(&board, QStringLiteral("vip_avatars_and_badges"), parts),
                 QString());

        // The widgets in a row, as the administration rows place them.
        QWidget rows;
        rows.setStyleSheet(QStringLiteral("background: #0B0E24; color: white;"));
        auto *layout = new QVBoxLayout(&rows);
        for (const QString &tier : tiers) {
            auto *line = new QHBoxLayout;
            line->addWidget(new TilmoVipAvatar(tier, 11, {}, {}, 54));
            line->addWidget(new QLabel(QStringLiteral("Nickname ") + tier));
            line->addWidget(new TilmoVipBadge(vipTierFromCode(tier), true));
            line->addWidget(new TilmoVipBadge(vipTierFromCode(tier), false, true));
            line->addStretch();
            layout->addLayout(line);
        }
        rows.resize(520, 330);
        rows.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows));
        // The badges show their labels beside the avatars; the plain tier has none.
        QList<test::KeyRegion> widgetParts;
        // The layouts made all of these widgets children of `rows`, so the search finds them
        // although they were created without a parent.
        const auto badges = rows.findChildren<TilmoVipBadge *>();
        for (const TilmoVipBadge *badge : badges)
            if (badge->isVisible())
                widgetParts.append(
                    {test::regionOf(badge, &rows), vipPaletteFor(badge->tier()).badgeText, 40});
        // Four tiers with two badges each make eight, less the two hidden ones of the plain tier.
        // Without this count, a badge that wrongly stays hidden would just drop out of the list
        // unnoticed.
        QCOMPARE(widgetParts.size(), 6);
        for (const TilmoVipAvatar *avatar : rows.findChildren<TilmoVipAvatar *>())
            widgetParts.append({test::regionOf(avatar, &rows)});
        QCOMPARE(test::checkScreenshot(&rows, QStringLiteral("vip_avatar_widgets"), widgetParts),
                 QString());
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TstVipAvatar)
#include "tst_vip_avatar.moc"
