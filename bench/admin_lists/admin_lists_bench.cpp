// The panel's painted lists with few and with many records: the accounts tab's cards and the
// VIP tab's rows, measured once for the width (every row) and then painted frame after frame
// (only the rows in view). A long list should cost about what a short one costs per frame.
// Run by hand: build/bench/admin_lists/bench_admin_lists [frames]   (offscreen unless a display)

#include "admin/account_cards.h"
#include "admin/vip_accounts.h"
#include "admin/vip_rows.h"
#include "bench/support/bench_probe.h"
#include "platform/base/assets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>

#include <cstdio>

using namespace tilmo;
using namespace tilmo::admin;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 560;
// The length is repeated by hand in the `i % 5` of both builders below, so adding or removing a
// role means changing those too.
const char *const kRoles[] = {"master", "male_master", "female_master", "super_admin", "admin"};
const char *const kTiers[] = {"king", "queen", "none"};

// Every field follows from the index, so each run measures the same cards. Card 0 is disabled and
// IP locked, card 1 enabled and unlocked; the mix repeats after 105 cards (5 × 7 × 3).
QList<AccountCard> accounts(int n)
{
    QList<AccountCard> out;
    for (int i = 0; i < n; ++i)
        out.append(accountCard(QJsonObject{{"id", i},
                                           {"nickname", QStringLiteral("account_%1").arg(i)},
                                           {"role_code", kRoles[i % 5]},
                                           {"enabled", i % 7 != 0},
                                           {"ip_lock_enabled", i % 3 == 0}}));
    return out;
}

// Builds the rows from the index alone, like the cards: row 41 gets tier "none", 1 day remaining,
// role "male_master" and, being odd, a note.
QList<VipRow> vipRows(int n)
{
    QList<VipRow> out;
    for (int i = 0; i < n; ++i) {
        const QJsonObject r{{"id", i},
                            {"nickname", QStringLiteral("مشترك %1").arg(i)},
                            {"vipTier", kTiers[i % 3]},
                            {"daysRemaining", i % 40},
                            {"vipExpiresAt", "2027-01-25T10:00:00Z"},
                            {"roomName", "Velora Lounge"},
                            {"roleCode", kRoles[i % 5]},
                            {"vipNotes", i % 2 ? "فودافون كاش" : ""}};
        out.append({r, vipAccountView(r), QStringLiteral("Moderator")});
    }
    return out;
}

// Takes the first field of the file, the one-minute average; -1 means that it could not be opened.
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// Measures `list` after `fill`, then paints it `frames` times while scrolling down a row a
// frame.
template<typename List, typename Fill>
void run(const char *scene, int frames, List &list, Fill fill)
{
    // The size is set before the clock starts, so `fill` measures its rows at the final width.
    list.resize(kWidth, kHeight);
    QElapsedTimer t;
    const double cpu0 = bench::cpuSeconds();
    t.start();
    fill();
    const double layoutMs = t.nsecsElapsed() / 1e6;
    const double layoutCpu = (bench::cpuSeconds() - cpu0) * 1e3;
    // One image serves all frames, which keeps its allocation out of the figures.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const auto figures = bench::runFrames(frames, 0, [&](double) {
        // Rendering draws over what the image holds, so the last frame has to be wiped first. This
        // cost is part of every frame's figure.
        image.fill(Qt::transparent);
        QPainter p(&image);
        list.viewport()->render(&p);
        p.end();
        QScrollBar *bar = list.verticalScrollBar();
        // The bar clamps at its maximum, and the frame after that starts again from the top: with
        // a maximum of 100 it goes 0, 40, 80, 100, 0. A list that fits has a maximum of 0 and
        // stays put.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 40);
    });
    std::printf("%-26s measure %8.2f ms (%8.2f ms CPU)  paint %7.3f ms/frame  %7.3f ms CPU/frame"
                "  rows painted %d\n",
                scene, layoutMs, layoutCpu, figures.wallMs, figures.cpuMs, list.paintedRows());
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform while QApplication is constructed, so this has to come first.
    bench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    setAssetRoot(QStringLiteral(TILMO_BENCH_ASSET_DIR));
    loadBundledFonts();
    // Text that is not a number reads as 0 and is raised to one frame.
    const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    std::printf("load average %.2f, %d frames, %dx%d\n", loadAverage(), frames, kWidth, kHeight);
    for (int n : {10, 1000, 10000}) {
        // A new list for each size, so nothing carries over from the shorter one.
        AccountCardList list;
        QList<AccountCard> cards = accounts(n);
        char scene[64];
        std::snprintf(scene, sizeof scene, "account cards x%d", n);
        // The records are built above, outside the timing; only handing them to the list counts as
        // measuring.
        run(scene, frames, list, [&] { list.setCards(cards, {true, true, true}); });
    }
    for (int n : {10, 1000, 10000}) {
        VipRowList list;
        QList<VipRow> rows = vipRows(n);
        char scene[64];
        std::snprintf(scene, sizeof scene, "VIP rows x%d", n);
        run(scene, frames, list, [&] { list.setRows(rows, QStringLiteral("http://127.0.0.1:1")); });
    }
    return 0;
}
