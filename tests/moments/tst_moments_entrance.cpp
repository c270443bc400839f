// Entrances: how long each runs by role and tier, which look it takes, which pictures it may
// name, the queue the layouts play from, and an entrance that outlives its player.

#include "platform/audio/audio_player.h"
#include "room/room_view_state.h"
#include "room/standard/room_moments.h"
#include "tests/moments/moments_room.h"
#include "tests/support/screenshot_check.h"
#include "tests/support/virtual_clock.h"
#include "vip/entrance_specs.h"
#include "vip/owner_entrance.h"
#include "vip/vip_entry_banner.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {

QJsonObject entry(const QString &id, const QJsonValue &role, const QJsonValue &tier = {},
                  const QJsonValue &accountId = {})
{
    QJsonObject o{{"id", id}, {"nickname", "Sam"}, {"avatar", 3}};
    if (!role.isUndefined())
        o.insert("role", role);
    if (!tier.isUndefined())
        o.insert("vipTier", tier);
    if (!accountId.isUndefined())
        o.insert("accountId", accountId);
    return o;
}

class PaintRegions : public QObject
{
public:
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

class TstMomentsEntrance : public QObject
{
    Q_OBJECT
    BackendDouble backend;

private Q_SLOTS:
    void initTestCase()
    {
        // The entrances run, on the virtual clock.
        initAppEnvironment(false);
        QVERIFY(backend.start());
    }
    void init() { backend.reset(); }

    void timingAndLookByRoleAndTier_data()
    {
        QTest::addColumn<QJsonValue>("role");
        QTest::addColumn<QJsonValue>("tier");
        QTest::addColumn<int>("runMs");
        QTest::addColumn<bool>("vip");
        QTest::addColumn<QString>("title");
        QTest::newRow("owner, any tier") << QJsonValue("owner") << QJsonValue("none") << 7500
                                         << true << "Velora Entry — App Owner";
        QTest::newRow("king visitor") << QJsonValue("visitor") << QJsonValue("king") << 7500 << true
                                      << "Velora Entry — App Owner";
        QTest::newRow("king male master") << QJsonValue("male_master") << QJsonValue("king") << 5900
                                          << true << "Velora Entry — Velora Master";
        QTest::newRow("lady master plaque") << QJsonValue("female_master") << QJsonValue("none")
                                            << 5900 << false << "Velora Entry — Lady Master";
        QTest::newRow("room master plaque") << QJsonValue("master") << QJsonValue() << 7500 << false
                                            << "Velora Entry — Room Master";
        QTest::newRow("unknown role") << QJsonValue("dj") << QJsonValue("queen") << 7500 << true
                                      << "Velora Entry — App Owner";
        QTest::newRow("role not text")
            << QJsonValue(5) << QJsonValue("none") << 7500 << false << "Velora Entry — App Owner";
    }
    void timingAndLookByRoleAndTier()
    {
        QFETCH(QJsonValue, role);
        QFETCH(QJsonValue, tier);
        QFETCH(int, runMs);
        QFETCH(bool, vip);
        QFETCH(QString, title);
        OwnerEntrance e(entry("e", role, tier), {}, nullptr);
        QCOMPARE(int(e.runTime().count()), runMs);
        QCOMPARE(e.vipLook(), vip);
        QCOMPARE(e.spec().title, title);
        QVERIFY(title.contains(QStringLiteral(" \u2014 ")));
    }

    void picturesAreNamedOnlyAfterKnownRoles_data()
    {
        QTest::addColumn<QJsonValue>("role");
        QTest::addColumn<QString>("named"); // empty: no picture
        QTest::newRow("owner") << QJsonValue("owner") << "owner";
        QTest::newRow("female master") << QJsonValue("female_master") << "female_master";
        QTest::newRow("missing") << QJsonValue() << "owner";
        QTest::newRow("a path") << QJsonValue("../../../etc/passwd") << "";
        QTest::newRow("unknown") << QJsonValue("visitor") << "";
        QTest::newRow("a number") << QJsonValue(3) << "";
    }
    void picturesAreNamedOnlyAfterKnownRoles()
    {
        QFETCH(QJsonValue, role);
        QFETCH(QString, named);
        QCOMPARE(entranceArtworkRole(role).value_or(QString()), named);
    }

    void nicknameFont_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("orbitron");
        QTest::newRow("latin and digits") << "Sam77" << true;
        QTest::newRow("arabic") << "سام" << false;
        QTest::newRow("mixed") << "Sam سام" << false;
        QTest::newRow("empty") << "" << false;
    }
    void nicknameFont()
    {
        QFETCH(QString, nickname);
        QFETCH(bool, orbitron);
        QCOMPARE(entranceNameUsesOrbitron(nickname), orbitron);
    }

    void plaqueFrames()
    {
        // Wide 186 + 12, compact 112 + 12; the space closes in the last 700 ms.
        QCOMPARE(plaqueFrame(1000, 5200, false).height, 198.0);
        QCOMPARE(plaqueFrame(1000, 5200, true).height, 124.0);
        QCOMPARE(plaqueFrame(5200 + 350, 5200, false).height, 99.0);
        QCOMPARE(plaqueFrame(5900, 5200, false).height, 0.0);
        QCOMPARE(plaqueFrame(0, 5200, false).opacity, 0.0);
        QCOMPARE(plaqueFrame(0, 5200, false).slide, 70.0);
        QCOMPARE(plaqueFrame(5200, 5200, false).opacity, 1.0);
        // The VIP banner drops in from 42 px above and fades at the end.
        QCOMPARE(vipEntranceFrame(0).offsetY, -42.0);
        QCOMPARE(vipEntranceFrame(0.5).opacity, 1.0);
        QCOMPARE(vipEntranceFrame(1).opacity, 0.0);
        QVERIFY(qAbs(vipEntranceFrame(1).scale - 0.92) < 1e-9);
    }

    void endsOnceAtItsRunTime()
    {
        VirtualAnimationClock clock;
        int done = 0;
        auto *e = new OwnerEntrance(
            entry("m", "male_master"), [&] { ++done; }, nullptr);
        e->setWindowWidth(800);
        clock.advance(5900ms - 100ms);
        QCOMPARE(done, 0);
        // In its tail: the plaque is closing its space.
        QVERIFY(e->sizeHint().height() > 0 && e->sizeHint().height() < 198);
        clock.advance(200ms);
        QCOMPARE(done, 1);
        clock.advance(1000ms);
        QCOMPARE(done, 1);
        QCOMPARE(e->sizeHint().height(), 0);
        delete e;

        // One taken away before its end never reports done.
        int early = 0;
        auto *gone = new OwnerEntrance(
            entry("o", "owner"), [&] { ++early; }, nullptr);
        clock.advance(1000ms);
        delete gone;
        clock.advance(8000ms);
        QCOMPARE(early, 0);
    }

    void stopsItsPlayerButLeavesAReleasedOneAlone()
    {
        VirtualAnimationClock clock;
        auto player = std::make_unique<audio::AudioPlayer>();
        {
            OwnerEntrance e(entry("a", "owner"), {}, player.get());
            clock.advance(100ms);
        }
        QCoreApplication::processEvents();
        QCOMPARE(player->state(), audio::AudioPlayer::State::Stopped);
        // The room releases its players while the entrance still plays.
        auto *e = new OwnerEntrance(entry("b", "owner"), {}, player.get());
        clock.advance(100ms);
        player.reset();
        delete e; // must not reach the deleted player
        QCoreApplication::processEvents();
    }

    void onlyAVipBannerWithAnAccountIsTappable()
    {
        const auto open = [](const QJsonValue &) {
        };
        QVERIFY(OwnerEntrance(entry("a", "owner", "owner", 12), {}, nullptr, open).tappable());
        QVERIFY(!OwnerEntrance(entry("b", "owner", "owner"), {}, nullptr, open).tappable());
        QVERIFY(!OwnerEntrance(entry("c", "owner", "owner", 12), {}, nullptr).tappable());
        QVERIFY(!OwnerEntrance(entry("d", "master", "none", 12), {}, nullptr, open).tappable());
        OwnerEntrance passes(entry("e", "owner", "owner"), {}, nullptr, open);
        QVERIFY(passes.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void bannerFramesRepaintOnlyTheBanner_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<int>("ms"); // into the run when the frames are looked at
        for (const char *tier : {"owner", "king", "queen"}) {
            QTest::addRow("%s dropping in", tier) << QString::fromLatin1(tier) << 300;
            QTest::addRow("%s shown", tier) << QString::fromLatin1(tier) << 2500;
            QTest::addRow("%s leaving", tier) << QString::fromLatin1(tier) << -250;
        }
    }

    void bannerFramesRepaintOnlyTheBanner()
    {
        // A banner frame redraws the banner and where it just was, never the row beside it;
        // and what those partial repaints leave on screen is what a whole repaint draws.
        QFETCH(QString, tier);
        QFETCH(int, ms);
        VirtualAnimationClock clock;
        QWidget host;
        host.resize(1100, 300);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(30, 20, 60));
        host.setPalette(palette);
        auto *e = new OwnerEntrance(entry("v", "visitor", tier), {}, nullptr, {}, &host);
        e->setWindowWidth(900);
        e->setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(e->vipLook());
        const auto runTime = std::chrono::milliseconds(e->runTime());
        const std::chrono::milliseconds at(ms >= 0 ? ms : runTime.count() + ms);
        clock.advance(at - 48ms);
        PaintRegions regions;
        e->installEventFilter(&regions);
        clock.advance(48ms);
        QCoreApplication::processEvents();
        e->removeEventFilter(&regions);
        QVERIFY(!regions.painted.isEmpty());
        // The banner is at most 620 wide with its glow and wings, centred in 1100.
        const QRect bounds = regions.painted.boundingRect();
        QVERIFY2(bounds.left() > 100 && bounds.right() < 1000,
                 qPrintable(QStringLiteral("%1..%2").arg(bounds.left()).arg(bounds.right())));

        const QImage onScreen = host.screen()
                                    ->grabWindow(host.winId())
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage whole =
            host.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(onScreen.size(), whole.size());
        const int worst = worstChannel(onScreen, whole);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    void bannerShowsWhatAWholeDrawShows_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<qreal>("windowWidth");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<double>("t");
        for (const char *tier : {"owner", "king", "queen"})
            for (qreal dpr : {1.0, 2.0})
                // Wings at their largest, in between and at their smallest; wide and compact.
                for (double t : {0.0, 0.05, 1.0 / 12, 0.3, 0.45})
                    QTest::addRow("%s dpr %g t %g", tier, dpr, t)
                        << QString::fromLatin1(tier) << (t < 0.2 ? 900.0 : 400.0) << dpr << t;
    }

    void bannerShowsWhatAWholeDrawShows()
    {
        // At full opacity the banner leaves out the wings where the card's opaque middle goes
        // over them. A hair below full opacity it draws them whole, and the card then lets
        // 1/256 of them through: a level or two, where a wing left out beside the opaque
        // middle (a pixel off) shows by twenty levels and more.
        QFETCH(QString, tier);
        QFETCH(qreal, windowWidth);
        QFETCH(qreal, dpr);
        QFETCH(double, t);
        const VipEntryBannerGeometry g = vipEntryBannerGeometry(windowWidth);
        const QRectF box(vipbanner::kOverhang, vipbanner::kOverhang, g.width, g.height);
        VipEntryBannerLook look;
        look.tier = tier;
        look.nickname = QStringLiteral("Sam");
        look.avatar = 3;
        auto draw = [&](qreal opacity) {
            const QSizeF size = box.size() + QSizeF(2, 2) * vipbanner::kOverhang;
            QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            QPainter p(&image);
            // Not one colour, so that whatever shows through is seen.
            QLinearGradient backdrop(0, 0, size.width(), size.height());
            backdrop.setColorAt(0, QColor(30, 20, 60));
            backdrop.setColorAt(1, QColor(200, 120, 40));
            p.fillRect(QRectF(QPointF(), size), backdrop);
            p.setOpacity(opacity);
            TilmoVipEntryBanner::paint(p, box, look, t, g);
            return image;
        };
        const QImage shortcut = draw(1);
        const QImage whole = draw(0.9999);
        const int worst = worstChannel(shortcut, whole);
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
    }

    void sheenIsFilledOnlyWhereItsBandIs()
    {
        // The sheen is filled only over the rectangle it is said to reach: every pixel of the
        // card its gradient leaves not transparent must lie in it, at every phase.
        for (qreal windowWidth : {400.0, 900.0}) {
            const VipEntryBannerGeometry g = vipEntryBannerGeometry(windowWidth);
            VipEntryBannerLook look;
            look.tier = QStringLiteral("king");
            look.nickname = QStringLiteral("Sam");
            const QRectF card =
                TilmoVipEntryBanner::cardRect(QRectF(0, 0, g.width, g.height), look, g);
            const QPointF origin = card.topLeft().toPoint();
            QImage image(card.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
            for (int step = 0; step <= 200; ++step) {
                const double t = step / 200.0;
                // The sheen's gradient: transparent, the accent, transparent, between these
                // alignment points of the card.
                auto at = [&](qreal ax, qreal ay) {
                    return card.center() + QPointF(ax * card.width(), ay * card.height()) / 2;
                };
                const qreal m = vipEntrySheen(t);
                QLinearGradient sheen(at(m - 1.5, -0.4), at(m - 0.7, 0.4));
                sheen.setColorAt(0, Qt::transparent);
                sheen.setColorAt(0.5, Qt::white);
                sheen.setColorAt(1, Qt::transparent);
                image.fill(Qt::transparent);
                {
                    QPainter p(&image);
                    p.translate(-origin);
                    p.fillRect(card, sheen);
                }
                const QRectF reach = TilmoVipEntryBanner::sheenReach(card, t);
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        if (qAlpha(image.pixel(x, y)) == 0)
                            continue;
                        const QPointF pixel = origin + QPointF(x + 0.5, y + 0.5);
                        QVERIFY2(reach.contains(pixel),
                                 qPrintable(QStringLiteral("t %1: (%2, %3) outside %4,%5 %6x%7")
                                                .arg(t)
                                                .arg(pixel.x())
                                                .arg(pixel.y())
                                                .arg(reach.x())
                                                .arg(reach.y())
                                                .arg(reach.width())
                                                .arg(reach.height())));
                    }
            }
        }
    }

    void theQueuePlaysInOrderAndStopsWhenLeaving()
    {
        auto r = momentsRoom(backend, fastConfig());
        VirtualAnimationClock clock;
        RoomViewState view;
        QWidget window;
        window.resize(800, 600);
        auto *area = new QWidget(&window);
        area->setGeometry(0, 200, 800, 400);
        auto *slot = new QWidget(&window);
        RoomMoments moments(r->state(), &view, area, slot, true);
        window.show();
        r->channel().push("velora:entry", entry("f1", "female_master"));
        r->channel().push("velora:entry", entry("k1", "visitor", "king"));
        r->channel().push("velora:entry", entry("v1", "visitor")); // no entrance of its own
        QCOMPARE((*r)->effects().entryQueue().size(), 2);
        QTRY_VERIFY(moments.entrance());
        QCOMPARE(moments.entrance()->id(), QStringLiteral("f1"));
        QVERIFY(!moments.entrance()->vipLook());
        clock.advance(5900ms + 50ms);
        QTRY_VERIFY(moments.entrance() && moments.entrance()->id() == QStringLiteral("k1"));
        QVERIFY(moments.entrance()->vipLook());
        QCOMPARE((*r)->effects().entryQueue().size(), 1);

        r->seam().setLeaving(true);
        QTRY_VERIFY(!moments.entrance());
        QVERIFY(slot->isHidden());
        clock.advance(8000ms);
        QCOMPARE((*r)->effects().entryQueue().size(), 1); // a leaving room removes nothing
    }
};

QTEST_MAIN(TstMomentsEntrance)
#include "tst_moments_entrance.moc"
