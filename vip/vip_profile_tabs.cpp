/*
 * Builds the profile's gallery, posts and visitors pages, the full-size photo viewer and the
 * new-post dialog. A page's entries are painted by one widget instead of being widgets themselves:
 * PaintedList passes the visible dirty region to paintEntries, the list finds the entries that
 * meet it, and drawEntry keeps each as a picture under its index. A click runs through the same
 * rectangles in clickAt and ends in one of the page's actions. The dialogs are coroutines that
 * finish when their overlay entry closes, and the post dialog's upload and send runs share one
 * state object.
 */
#include "vip/vip_profile_tabs.h"

#include "platform/base/async.h"
#include "platform/io/network_image.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/rtl.h"
#include "vip/vip_avatar.h"
#include "vip/vip_profile_record.h"
#include "vip/vip_profile_view.h"
#include "vip/vip_profile_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace tilmo::vipprofile {

namespace {

constexpr qreal kTileRadius = 14;
constexpr qreal kTileDeleteInset = 6;
constexpr qreal kTileDelete = 28;
constexpr int kTileDeleteIcon = 15;
constexpr quint32 kTileDeleteFill = 0xDE000000; // black at 87 %
constexpr quint32 kDeleteRed = 0xFFEF4444;
// Alpha stands first in these colours: 0x14 is 20 of 255, so white at about 8 %.
constexpr quint32 kTilePlaceholder = 0x14FFFFFF;

constexpr quint32 kCardFill = 0x0FFFFFFF;      // white at 6 %
constexpr quint32 kMutedText = 0x8AFFFFFF;     // white at 54 %
constexpr quint32 kVisitorBorder = 0x1FFFFFFF; // white at 12 %
constexpr qreal kPostBorderAlpha = 0.32;
constexpr qreal kPostRadius = 14;
constexpr int kPostPad = 12;
constexpr int kPostGap = 10;
constexpr int kPostPicture = 210;
constexpr qreal kPostPictureRadius = 12;
constexpr qreal kPostLineHeight = 1.5;
constexpr qreal kPostTextSize = 13;
constexpr qreal kPostDelete = 26;

constexpr qreal kVisitorRadius = 12;
constexpr int kVisitorGap = 8;
constexpr int kVisitorHeight = 62;
constexpr int kVisitorAvatar = 42;

constexpr int kEmptyMinHeight = 160;

constexpr quint32 kPostDialogFill = 0xFF10131F;
constexpr int kPostDialogWidth = 400;

constexpr quint32 kViewerFill = 0xFF000000;
constexpr int kViewerMargin = 24;

ButtonLook addButtonLook(const TilmoVipPalette &palette)
{
    ButtonLook look;
    look.gradient = {palette.gradStart, palette.gradEnd};
    look.glow = ui::withAlpha(palette.glow, 0.45);
    return look;
}

// Takes over both widgets: the button and the list arrive without a parent and end up owned by the
// page, or, for an empty list, deleted. A null button leaves its row out.
QWidget *pageWithList(QWidget *list, QWidget *addButton, const QString &emptyText, bool empty,
                      QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (addButton) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(kPageInset, kPageInset, kPageInset, 0);
        addButton->setParent(page);
        row->addWidget(addButton);
        row->addStretch(1); // the button at the reading start (right)
        column->addLayout(row);
    }
    if (empty) {
        auto *label = textLabel(emptyText, ui::cairo(13, 600), ui::argb(kMutedText), page);
        label->setObjectName(QStringLiteral("profileEmptyPage"));
        label->setMinimumHeight(kEmptyMinHeight);
        column->addWidget(label, 1);
        // The caller has already built the list, and nothing else owns it once the label takes its
        // place.
        delete list;
    } else {
        list->setParent(page);
        column->addWidget(list);
        // Spare height goes below the list, so a short one stays at the top instead of being
        // stretched.
        column->addStretch(1);
    }
    return page;
}

// The box is in the painter's own coordinates, so callers first subtract their entry's corner. The
// icon stays at 15 in both disc sizes, leaving 6.5 around it in the 28 disc and 5.5 in the 26 one.
void paintDeleteDisc(QPainter &p, const QRectF &box, const QColor &fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box);
    const qreal icon = kTileDeleteIcon;
    ui::drawIcon(p, QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
                 QStringLiteral("delete"), ui::argb(kDeleteRed));
}

} // namespace

PaintedList::PaintedList(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Entries wrap or change size with the width, so the layout has to ask for the height at a
    // given width; without this flag it would use the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    // A picture that arrived changes the entries that show it: they are painted again.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this] {
        // The whole cache goes, because it is keyed by index and does not know which address an
        // entry shows. Only the entries on screen are rebuilt by the next paint.
        entries_.clear();
        update();
    });
}

// Draws one entry from its kept picture, painting that picture first when there is none or when
// its size or pixel ratio no longer fits. The callback must place everything relative to the box
// it is given: usually that box starts at the origin of the picture, but it can also be the real
// place in the widget.
void PaintedList::drawEntry(QPainter &p, int key, const QRectF &box,
                            const std::function<void(QPainter &, const QRectF &)> &paint) const
{
    const qreal dpr = devicePixelRatioF();
    // The size in device pixels: a tile of 180 at a ratio of 2 needs 360. The 1 by 1 minimum
    // avoids a null pixmap, which a painter cannot open.
    const QSize pixels = (box.size() * dpr).toSize().expandedTo(QSize(1, 1));
    QPixmap *kept = entries_.object(key);
    if (!kept || kept->size() != pixels || kept->devicePixelRatio() != dpr) {
        auto *picture = new QPixmap(pixels);
        picture->setDevicePixelRatio(dpr);
        // A new pixmap's content is undefined, and the area outside the rounded corners is never
        // painted over.
        picture->fill(Qt::transparent);
        {
            // A painter on a pixmap does not take the widget's font or direction, so both are set
            // by hand. The block ends this painter before the picture is cached and drawn.
            QPainter q(picture);
            q.setRenderHint(QPainter::Antialiasing);
            q.setRenderHint(QPainter::SmoothPixmapTransform);
            q.setLayoutDirection(layoutDirection());
            q.setFont(font());
            paint(q, QRectF(QPointF(), box.size()));
        }
        // The cost is in kilobytes at 4 bytes a pixel: 360 by 360 makes 506 and then 507. The
        // added 1 keeps tiny pictures from costing nothing, and qint64 keeps the product from
        // overflowing.
        const int kb = int(qint64(pixels.width()) * pixels.height() * 4 / 1024) + 1;
        entries_.insert(key, picture, kb);
        // The cache owns the picture from here and may already have deleted it, so it is looked up
        // again and the old pointer is not used.
        kept = entries_.object(key);
        if (!kept) // larger than the whole cache: drawn as it is
            return paint(p, box);
    }
    // Placed on a whole point, so that the picture is copied rather than blurred by resampling.
    p.drawPixmap(box.topLeft().toPoint(), *kept);
}

QSize PaintedList::sizeHint() const
{
    return {400, heightForWidth(std::max(width(), 400))};
}

void PaintedList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    painted_ = 0;
    // The part that is on screen: the scroll area clips the rest.
    paintEntries(p, event->region() & visibleRegion());
}

void PaintedList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        clickAt(event->position());
}

void PaintedList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A change of height alone leaves the entries as they are, so their pictures are kept.
    if (event->size().width() != event->oldSize().width())
        entries_.clear();
    // Asks the layout for the height that suits the new width. Once the two agree nothing more is
    // asked, which ends the round of resizes.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

// ---- gallery -----------------------------------------------------------------------------

GalleryGrid::GalleryGrid(QJsonArray photos, bool canEdit, QString baseUrl, PageActions actions,
                         QWidget *parent)
    : PaintedList(parent)
    , photos_(std::move(photos))
    , canEdit_(canEdit)
    , baseUrl_(std::move(baseUrl))
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("profileGallery"));
    setCursor(Qt::PointingHandCursor);
}

// Rounds up, so a width that does not divide evenly gets one more column of smaller tiles instead
// of tiles well over kTileMax. The result is at least 1, also before the widget has a width,
// because other methods divide by it.
int GalleryGrid::columns(int width) const
{
    const qreal usable = std::max(1, width - 2 * kPageInset);
    return std::max(1, int(std::ceil(usable / (kTileMax + kTileGap))));
}

qreal GalleryGrid::tileSide(int width) const
{
    const int n = columns(width);
    // What is left after the two insets and the n - 1 gaps, shared by n tiles. The minimum of 1
    // keeps the row pitch above zero when paintEntries divides by it.
    return std::max(1.0, (width - 2.0 * kPageInset - (n - 1) * kTileGap) / n);
}

int GalleryGrid::contentHeight(int width) const
{
    const int n = columns(width);
    // A rounded-up division: 7 photos in 3 columns give (7 + 2) / 3 = 3 rows, the last one holding
    // a single photo.
    const int rows = int((photos_.size() + n - 1) / n);
    if (rows == 0)
        return 0;
    return int(std::ceil(2 * kPageInset + rows * tileSide(width) + (rows - 1) * kTileGap));
}

QRectF GalleryGrid::tileRect(int index) const
{
    const int n = columns(width());
    const qreal side = tileSide(width());
    const int row = index / n;
    const int col = index % n;
    const QRectF logical(kPageInset + col * (side + kTileGap), kPageInset + row * (side + kTileGap),
                         side, side);
    // Cells are counted from the left and then flipped, so on a right-to-left screen photo 0
    // stands at the right.
    return ui::isRtl(this) ? ui::mirrored(logical, width()) : logical;
}

QRectF GalleryGrid::deleteRect(int index) const
{
    const QRectF tile = tileRect(index);
    // Taken from the tile after mirroring, so the disc sits in the left corner in both directions.
    return QRectF(tile.left() + kTileDeleteInset, tile.top() + kTileDeleteInset, kTileDelete,
                  kTileDelete);
}

QString GalleryGrid::photoUrl(int index) const
{
    return resolveTilmoMediaUrl(
        baseUrl_, profileText(photos_.at(index).toObject().value(QStringLiteral("image_url"))));
}

void GalleryGrid::paintEntries(QPainter &p, const QRegion &dirty)
{
    if (photos_.isEmpty() || dirty.isEmpty())
        return;
    const int n = columns(width());
    const qreal pitch = tileSide(width()) + kTileGap;
    const QRect bounds = dirty.boundingRect();
    // Rows are found by division instead of testing each photo. With a pitch of 120 and 3 columns,
    // a region from 300 to 500 below the inset covers rows 2 to 4, so indices 6 up to 15, cut to
    // the number of photos.
    const int firstRow = std::max(0, int((bounds.top() - kPageInset) / pitch));
    const int lastRow = int((bounds.bottom() - kPageInset) / pitch);
    const int end = std::min(int(photos_.size()), (lastRow + 1) * n);
    for (int i = firstRow * n; i < end; ++i) {
        const QRectF tile = tileRect(i);
        // The bounding rectangle can span tiles that lie between separate dirty parts; those are
        // skipped here.
        if (!dirty.intersects(tile.toAlignedRect()))
            continue;
        ++painted_;
        // The callback runs before drawEntry returns, so its references to the loop's variables
        // hold.
        drawEntry(p, i, tile, [&](QPainter &q, const QRectF &box) {
            QPainterPath clip;
            clip.addRoundedRect(box, kTileRadius, kTileRadius);
            q.setClipPath(clip);
            const QString url = photoUrl(i);
            const QPixmap photo =
                url.isEmpty() ? QPixmap() : NetworkImages::instance().image(url, kPhotoDecodeWidth);
            // The placeholder is kept in the cache like a photo would be; it gives way when the
            // settled signal clears the entries.
            if (photo.isNull())
                q.fillRect(box, ui::argb(kTilePlaceholder));
            else
                ui::drawCover(q, box, photo);
            q.setClipping(false);
            if (canEdit_)
                paintDeleteDisc(q, deleteRect(i).translated(-tile.topLeft()),
                                ui::argb(kTileDeleteFill));
        });
    }
}

void GalleryGrid::clickAt(QPointF pos)
{
    for (int i = 0; i < photos_.size(); ++i) {
        // Tested before the tile, which contains the disc: the other way round, a click on delete
        // would open the photo. The return stands outside the inner test, so a disc with no action
        // set does not open it either.
        if (canEdit_ && deleteRect(i).contains(pos)) {
            if (actions_.deletePhoto)
                actions_.deletePhoto(photos_.at(i).toObject().value(QStringLiteral("id")));
            return;
        }
        if (tileRect(i).contains(pos)) {
            if (actions_.openPhoto)
                actions_.openPhoto(photoUrl(i));
            return;
        }
    }
}

// ---- posts -------------------------------------------------------------------------------

PostsList::PostsList(QJsonArray posts, bool canEdit, const TilmoVipPalette &palette,
                     QString baseUrl, PageActions actions, QWidget *parent)
    : PaintedList(parent)
    , posts_(std::move(posts))
    , canEdit_(canEdit)
    , palette_(&palette)
    , baseUrl_(std::move(baseUrl))
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("profilePosts"));
    // Set on the widget because measuring, layout and the kept pictures all read font(). With
    // different fonts the text would wrap otherwise than its card was measured.
    setFont(ui::cairo(kPostTextSize, 500));
}

QString PostsList::pictureUrl(int index) const
{
    return resolveTilmoMediaUrl(
        baseUrl_, profileText(posts_.at(index).toObject().value(QStringLiteral("image_url"))));
}

bool PostsList::hasPicture(int index) const
{
    return !pictureUrl(index).isEmpty();
}

namespace {
// A post's text as it is laid out: its line breaks are the layout's own.
QString postText(const QJsonValue &content)
{
    QString text = profileText(content);
    // The pair goes first: replaced one character at a time, "a\r\nb" would get two breaks instead
    // of one. QTextLayout breaks a line at the separator, not at a plain newline.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

// Lines stand 1.5 times the text's size apart, whatever the font's own line height.
constexpr qreal kPostLine = kPostTextSize * kPostLineHeight;

void layOutPost(QTextLayout &layout, qreal width, bool rtl)
{
    QTextOption option(ui::startAlignment(rtl));
    // Breaks between words where it can, and inside a word too long for the line, so a long
    // unbroken text cannot run out of the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    int n = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        l.setPosition(QPointF(0, n * kPostLine + (kPostLine - l.height()) / 2));
        ++n;
    }
    layout.endLayout();
}
} // namespace

// Counts the lines at a width, laying out only what cannot be settled by one stored number.
// natural_ holds each text's unwrapped advance, with -1 for not yet measured.
int PostsList::lineCount(int index, qreal width) const
{
    if (natural_.size() != posts_.size())
        natural_ = QList<qreal>(posts_.size(), -1);
    const QJsonValue content = posts_.at(index).toObject().value(QStringLiteral("content"));
    // Most posts are one short line: its advance, measured once, tells at every width.
    qreal &natural = natural_[index];
    if (natural < 0) {
        ++measured_;
        const QString text = postText(content);
        // A text with its own breaks has more than one line however wide the card is; infinity
        // makes the comparison below fail at every width.
        natural = text.contains(QChar::LineSeparator)
                      ? std::numeric_limits<qreal>::infinity()
                      : QFontMetricsF(font()).horizontalAdvance(text);
    }
    if (natural <= width)
        return 1;
    ++measured_;
    // Thrown away after counting: heights are needed for posts far from the screen too, while
    // textLayout keeps the layouts that are really drawn.
    QTextLayout layout(postText(content), font());
    layOutPost(layout, width, ui::isRtl(this));
    return layout.lineCount();
}

// Adds up the same steps paintEntries draws; a change in one needs the same change in the other.
// With a date row of 26, two lines and no picture: 12 + 26 + 6 + 39 + 12 = 95, and a picture adds
// 10 + 210 for 315. One line gives 75.5, rounded up to 76.
qreal PostsList::measureCard(int index, int width) const
{
    const QJsonObject post = posts_.at(index).toObject();
    const qreal inner = width - 2.0 * kPageInset - 2 * kPostPad;
    qreal h = kPostPad + std::max<qreal>(kPostDelete, QFontMetricsF(font()).height());
    if (!profileBlank(post.value(QStringLiteral("content"))))
        h += 6 + lineCount(index, inner) * kPostLine;
    if (hasPicture(index))
        h += kPostGap + kPostPicture;
    // Whole pixels: the cards are kept as pictures and drawn one to one.
    return std::ceil(h + kPostPad);
}

// Keeps the cards' tops and heights for the last few widths asked for, since a layout may try
// several before it settles on one. Slots are reused in turn, so a returned reference must not be
// held while other widths are being asked for.
const PostsList::Geometry &PostsList::geometry(int width) const
{
    for (const Geometry &g : geometries_)
        if (g.width == width)
            return g;
    Geometry &g = geometries_[size_t(nextGeometry_)];
    nextGeometry_ = (nextGeometry_ + 1) % int(geometries_.size());
    g.width = width;
    g.tops.resize(posts_.size());
    g.heights.resize(posts_.size());
    qreal y = kPageInset;
    for (int i = 0; i < posts_.size(); ++i) {
        g.tops[i] = y;
        g.heights[i] = measureCard(i, width);
        y += g.heights[i] + kPostGap;
    }
    // The loop has added a gap after the last card; it is taken back and the bottom inset put in
    // its place.
    g.bottom = posts_.isEmpty() ? 0 : y - kPostGap + kPageInset;
    return g;
}

const QTextLayout &PostsList::textLayout(int index, qreal width) const
{
    // The inner width is the card's whole width less 24, so turning it into an int loses nothing.
    const QPair<int, int> key(index, int(width));
    if (QTextLayout *kept = layouts_.object(key))
        return *kept;
    auto *layout = new QTextLayout(
        postText(posts_.at(index).toObject().value(QStringLiteral("content"))), font());
    layOutPost(*layout, width, ui::isRtl(this));
    layouts_.insert(key, layout);
    // The cache keeps ownership. The reference is meant for drawing at once, as a later insert may
    // push this layout out.
    return *layouts_.object(key);
}

int PostsList::contentHeight(int width) const
{
    if (posts_.isEmpty())
        return 0;
    return int(std::ceil(geometry(width).bottom));
}

QRectF PostsList::cardRect(int index) const
{
    const Geometry &g = geometry(width());
    return QRectF(kPageInset, g.tops.at(index), width() - 2.0 * kPageInset, g.heights.at(index));
}

QRectF PostsList::deleteRect(int index) const
{
    const QRectF card = cardRect(index);
    // At the far end of the date row.
    const qreal x =
        ui::isRtl(this) ? card.left() + kPostPad : card.right() - kPostPad - kPostDelete;
    return QRectF(x, card.top() + kPostPad, kPostDelete, kPostDelete);
}

void PostsList::paintEntries(QPainter &p, const QRegion &dirty)
{
    if (posts_.isEmpty() || dirty.isEmpty())
        return;
    const Geometry &g = geometry(width());
    const QRect bounds = dirty.boundingRect();
    // The first card whose bottom reaches the part to paint.
    int i =
        int(std::upper_bound(g.tops.begin(), g.tops.end(), qreal(bounds.top())) - g.tops.begin()) -
        1;
    const QFontMetricsF fm(font());
    const bool rtl = ui::isRtl(this);
    // The search ends one card before the first that starts below the region's top: with tops at
    // 10, 100 and 200 and a region from 150 it gives card 1. A region above the first card gives
    // -1, raised to 0 here.
    for (i = std::max(0, i); i < posts_.size(); ++i) {
        const QRectF card = cardRect(i);
        // Tops only grow with the index, so no later card can reach the region either.
        if (card.top() > bounds.bottom())
            break;
        if (!dirty.intersects(card.toAlignedRect()))
            continue;
        ++painted_;
        drawEntry(p, i, card, [&](QPainter &q, const QRectF &box) {
            const QJsonObject post = posts_.at(i).toObject();
            q.setPen(QPen(ui::withAlpha(palette_->accent, kPostBorderAlpha), 1));
            q.setBrush(ui::argb(kCardFill));
            // Half a pixel in, the 1-wide border falls wholly inside the picture; on the edge its
            // outer half would be cut off.
            q.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kPostRadius, kPostRadius);
            const QRectF inner = box.adjusted(kPostPad, kPostPad, -kPostPad, -kPostPad);
            const qreal rowH = std::max<qreal>(kPostDelete, fm.height());
            q.setFont(ui::cairo(11.5, 600));
            q.setPen(ui::argb(kMutedText));
            q.drawText(QRectF(inner.left(), inner.top(), inner.width(), rowH),
                       ui::startAlignment(rtl),
                       postDateText(profileText(post.value(QStringLiteral("created_at")))));
            if (canEdit_)
                paintDeleteDisc(q, deleteRect(i).translated(-card.topLeft()),
                                ui::withAlpha(ui::argb(kDeleteRed), 0.16));
            // From here y takes the steps that measureCard added up, which is what makes the
            // content end one padding above the card's bottom.
            qreal y = inner.top() + rowH;
            if (!profileBlank(post.value(QStringLiteral("content")))) {
                y += 6;
                const QTextLayout &layout = textLayout(i, inner.width());
                q.setPen(Qt::white);
                layout.draw(&q, QPointF(inner.left(), y));
                y += layout.lineCount() * kPostLine;
            }
            if (hasPicture(i)) {
                y += kPostGap;
                const QRectF picture(inner.left(), y, inner.width(), kPostPicture);
                QPainterPath clip;
                clip.addRoundedRect(picture, kPostPictureRadius, kPostPictureRadius);
                q.setClipPath(clip);
                const QPixmap shown = NetworkImages::instance().image(pictureUrl(i));
                if (shown.isNull())
                    q.fillRect(picture, ui::argb(kTilePlaceholder));
                else
                    ui::drawCover(q, picture, shown);
            }
        });
    }
}

void PostsList::clickAt(QPointF pos)
{
    // Deleting is the one thing a click does here, so without edit rights there is nothing to look
    // for.
    if (!canEdit_)
        return;
    for (int i = 0; i < posts_.size(); ++i) {
        if (deleteRect(i).contains(pos)) {
            if (actions_.deletePost)
                actions_.deletePost(posts_.at(i).toObject().value(QStringLiteral("id")));
            return;
        }
    }
}

// ---- visitors ----------------------------------------------------------------------------

VisitorsList::VisitorsList(QJsonArray visitors, QWidget *parent)
    : PaintedList(parent)
    , visitors_(std::move(visitors))
{
    setObjectName(QStringLiteral("profileVisitors"));
}

QString VisitorsList::visitorTier(const QJsonValue &visitor)
{
    const QJsonValue tier = visitor.toObject().value(QStringLiteral("visitor_vip_tier"));
    // "none" is also the value the painting compares with to leave the badge out.
    return tier.isUndefined() || tier.isNull() ? QStringLiteral("none") : profileText(tier);
}

int VisitorsList::contentHeight(int) const
{
    const int n = int(visitors_.size());
    // The width plays no part, as a row's text is shortened and never wrapped. Three visitors take
    // 3 * 62 + 2 * 8 = 202 plus both insets.
    return n == 0 ? 0 : 2 * kPageInset + n * kVisitorHeight + (n - 1) * kVisitorGap;
}

QRectF VisitorsList::rowRect(int index) const
{
    return QRectF(kPageInset, kPageInset + index * (kVisitorHeight + kVisitorGap),
                  width() - 2.0 * kPageInset, kVisitorHeight);
}

void VisitorsList::paintEntries(QPainter &p, const QRegion &dirty)
{
    if (dirty.isEmpty())
        return;
    const QRect visible = dirty.boundingRect();
    const bool rtl = ui::isRtl(this);
    const QFont nameFont = ui::cairo(13, 700);
    const QFont timeFont = ui::cairo(11, 500);
    // Rows repeat every 70, so a region starting 160 below the inset begins at row 2. A region
    // starting above the inset begins at row 0.
    const int first = std::max(0, (visible.top() - kPageInset) / (kVisitorHeight + kVisitorGap));
    for (int i = first; i < visitors_.size(); ++i) {
        const QRectF rowBox = rowRect(i);
        if (rowBox.top() > visible.bottom())
            break;
        if (!dirty.intersects(rowBox.toAlignedRect()))
            continue;
        ++painted_;
        drawEntry(p, i, rowBox, [&](QPainter &q, const QRectF &row) {
            const QJsonObject v = visitors_.at(i).toObject();
            q.setPen(QPen(ui::argb(kVisitorBorder), 1));
            q.setBrush(ui::argb(kCardFill));
            q.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), kVisitorRadius, kVisitorRadius);
            // The boxes below are worked out as if read from left to right and pass through m for
            // the screen's direction; their vertical offset is added afterwards.
            const ui::Mirror m(rtl, row.width(), row.left());
            const QString tier = visitorTier(v);
            VipAvatarLook look;
            look.tier = tier;
            look.avatar = profileInt(v.value(QStringLiteral("visitor_avatar")), 1);
            look.size = kVisitorAvatar;
            const QRectF avatarBox =
                m(QRectF(row.left() + 10, 0, kVisitorAvatar, kVisitorAvatar))
                    .translated(0, row.top() + (kVisitorHeight - kVisitorAvatar) / 2.0);
            TilmoVipAvatar::paint(q, avatarBox.topLeft(), look);
            const QSizeF badge = TilmoVipBadge::pillSize(tier, VipBadgeVariant::Compact);
            // A tier whose pill has no size is treated like none, so the name gets the room.
            const bool hasBadge = tier != QLatin1String("none") && !badge.isEmpty();
            const qreal textStart = 10 + kVisitorAvatar + 10;
            // The name and time stop short of the badge. In a row of 400 with a badge of 60 they
            // run from 62 to 320; without a badge they run to 390.
            const qreal textEnd = row.width() - 10 - (hasBadge ? badge.width() + 10 : 0);
            // The name takes 11 to 31 and the time, moved down by 21, takes 32 to 52 of the row's
            // 62.
            const QRectF nameBox = m(QRectF(row.left() + textStart, 0, textEnd - textStart, 20))
                                       .translated(0, row.top() + 11);
            q.setFont(nameFont);
            q.setPen(Qt::white);
            q.drawText(nameBox, ui::startAlignment(rtl),
                       QFontMetricsF(nameFont).elidedText(
                           profileText(v.value(QStringLiteral("visitor_name"))), Qt::ElideRight,
                           nameBox.width()));
            q.setFont(timeFont);
            q.setPen(ui::argb(kMutedText));
            // A date and a time read left to right whatever the screen's direction.
            q.setLayoutDirection(Qt::LeftToRight);
            q.drawText(nameBox.translated(0, 21), ui::startAlignment(rtl),
                       visitTimeText(profileText(v.value(QStringLiteral("visited_at")))));
            // Put back before the badge, which is painted with the same painter.
            q.setLayoutDirection(layoutDirection());
            if (hasBadge) {
                const QRectF badgeBox =
                    m(QRectF(row.left() + row.width() - 10 - badge.width(), 0, badge.width(),
                             badge.height()))
                        .translated(0, row.top() + (kVisitorHeight - badge.height()) / 2);
                TilmoVipBadge::paint(q, badgeBox.topLeft(), tier, VipBadgeVariant::Compact);
            }
        });
    }
}

// ---- pages -------------------------------------------------------------------------------

QWidget *buildGalleryTab(const QJsonArray &photos, bool canEdit, const TilmoVipPalette &palette,
                         const QString &baseUrl, const PageActions &actions, QWidget *parent)
{
    GlowButton *add = nullptr;
    if (canEdit) {
        add = new GlowButton(QStringLiteral("add_photo_alternate"),
                             QString::fromUtf8("رفع صورة للمعرض"), addButtonLook(palette));
        add->setObjectName(QStringLiteral("profileGalleryUpload"));
        // The function is copied into the connection, which ends with the button. upload has to be
        // set wherever canEdit is true; the same holds for createPost on the posts page.
        QObject::connect(add, &QAbstractButton::clicked, add, actions.upload);
    }
    return pageWithList(new GalleryGrid(photos, canEdit, baseUrl, actions), add,
                        QString::fromUtf8("لا توجد صور في المعرض بعد"), photos.isEmpty(), parent);
}

QWidget *buildPostsTab(const QJsonArray &posts, bool canEdit, const TilmoVipPalette &palette,
                       const QString &baseUrl, const PageActions &actions, QWidget *parent)
{
    GlowButton *add = nullptr;
    if (canEdit) {
        add = new GlowButton(QStringLiteral("post_add"), QString::fromUtf8("نشر بوست جديد"),
                             addButtonLook(palette));
        add->setObjectName(QStringLiteral("profileNewPost"));
        QObject::connect(add, &QAbstractButton::clicked, add, actions.createPost);
    }
    return pageWithList(new PostsList(posts, canEdit, palette, baseUrl, actions), add,
                        QString::fromUtf8("لا توجد بوستات بعد"), posts.isEmpty(), parent);
}

QWidget *buildVisitorsTab(const QJsonArray &visitors, QWidget *parent)
{
    return pageWithList(new VisitorsList(visitors), nullptr,
                        QString::fromUtf8("لا يوجد زوار مسجلين بعد"), visitors.isEmpty(), parent);
}

// ---- photo viewer ------------------------------------------------------------------------

namespace {
// Shows one photo fitted into a panel, with the wheel to zoom and a drag to move it while zoomed.
// A click in the margin around the panel closes the overlay entry.
class PhotoViewer : public QWidget
{
public:
    explicit PhotoViewer(QString url)
        : url_(std::move(url))
    {
        setObjectName(QStringLiteral("profilePhotoViewer"));
        setAttribute(Qt::WA_TranslucentBackground);
        connect(&NetworkImages::instance(), &NetworkImages::settled, this,
                [this](const QString &u) {
                    // The signal comes for any picture that settles; only this one's arrival needs
                    // a repaint.
                    if (u == url_)
                        update();
                });
    }
    QRectF panel() const
    {
        return QRectF(rect()).adjusted(kViewerMargin, kViewerMargin, -kViewerMargin,
                                       -kViewerMargin);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = panel();
        p.fillRect(box, ui::argb(kViewerFill));
        const QPixmap photo = NetworkImages::instance().image(url_);
        if (photo.isNull())
            return;
        // A zoomed photo is larger than the panel and would otherwise cover the margin.
        p.setClipRect(box);
        QSizeF fitted = QSizeF(photo.size() / photo.devicePixelRatio());
        // A photo of 1600 by 800 in a panel of 800 by 600 becomes 800 by 400, and 1600 by 800
        // again at zoom 2. A small photo is enlarged to fit in the same way.
        fitted.scale(box.size(), Qt::KeepAspectRatio);
        fitted *= zoom_;
        const QRectF target(box.center() - QPointF(fitted.width(), fitted.height()) / 2 + pan_,
                            fitted);
        p.drawPixmap(target, photo, QRectF(photo.rect()));
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // A power makes equal turns up and down cancel out. One common wheel step of 120
        // multiplies the zoom by about 1.2, held between fitted and six times that.
        zoom_ = std::clamp(zoom_ * std::pow(1.0015, event->angleDelta().y()), 1.0, 6.0);
        // The clamp returns exactly 1.0 at the lower end, so the comparison holds. A fitted photo
        // cannot be dragged, so an old shift would leave it stuck off centre.
        if (zoom_ == 1.0)
            pan_ = {};
        update();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        press_ = event->position();
        moved_ = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || zoom_ <= 1.0)
            return;
        pan_ += event->position() - press_;
        // Moved along with the pointer, so each event adds only the distance since the last one.
        press_ = event->position();
        moved_ = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A drag that ends in the margin is not a click and leaves the viewer open.
        if (!moved_ && !panel().contains(event->position()))
            ui::Overlay::closeEntryOf(this);
    }

private:
    QString url_;
    qreal zoom_ = 1.0;
    QPointF pan_;
    QPointF press_;
    bool moved_ = false;
};
} // namespace

QCoro::Task<> showPhotoViewer(QWidget *context, QString url)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay || url.isEmpty())
        co_return;
    ui::OverlayOptions options;
    options.placement = ui::OverlayOptions::Placement::Fill;
    co_await overlay->show(new PhotoViewer(std::move(url)), options);
}

// ---- post dialog -------------------------------------------------------------------------

namespace {
// What the dialog's handlers and its two runs share. It is held by shared_ptr, because a run
// waiting for the network can outlast the dialog.
struct PostDialogState
{
    // The uploaded picture's address; unset until an upload has succeeded.
    std::optional<QString> picture;
    bool busy = false;
};
} // namespace

// Builds the dialog, wires its buttons to two separate coroutines and waits for it to close. The
// view is held weakly and tested again before each use, since it may be destroyed while an upload
// or a post is under way.
QCoro::Task<> runPostDialog(QPointer<TilmoVipProfileView> view)
{
    ui::Overlay *overlay = view ? ui::Overlay::of(view) : nullptr;
    if (!overlay)
        co_return;
    ui::PanelStyle style;
    style.fill = ui::argb(kPostDialogFill);
    style.radius = 18;
    style.border = Qt::transparent;
    auto *frame = new SizedDialogFrame(style, QSize(kPostDialogWidth, 330));
    frame->setObjectName(QStringLiteral("profilePostDialog"));
    frame->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    column->addWidget(textLabel(QString::fromUtf8("نشر بوست جديد"), ui::cairo(16, 900), Qt::white,
                                frame, false, Qt::AlignLeading | Qt::AlignVCenter));
    auto *field = new EditField(QString::fromUtf8("اكتب خاطرتك أو بوستك هنا..."), false, 4, frame);
    field->setObjectName(QStringLiteral("postText"));
    column->addWidget(field);
    ButtonLook outline;
    outline.gradient = {Qt::transparent};
    outline.text = Qt::white;
    outline.border = ui::withAlpha(Qt::white, 0.35);
    outline.radius = 12;
    auto *attach = new GlowButton(QStringLiteral("image"), QString(), outline, frame);
    attach->setObjectName(QStringLiteral("postAttach"));
    column->addWidget(attach);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(QString::fromUtf8("إلغاء"), frame);
    cancel->setObjectName(QStringLiteral("postCancel"));
    auto *send = new QPushButton(QString::fromUtf8("نشر"), frame);
    send->setObjectName(QStringLiteral("postSend"));
    actions->addWidget(cancel);
    actions->addWidget(send);
    column->addLayout(actions);

    auto state = std::make_shared<PostDialogState>();
    // Turns null when the frame is destroyed. attach and send are its children, so this one test
    // covers the plain pointers to them in refresh.
    QPointer<QWidget> shown = frame;
    auto refresh = [state, shown, attach, send] {
        // Set again on each change: the text changes the button's size.
        if (!shown)
            return;
        attach->setText(state->picture ? QString::fromUtf8("تم إرفاق الصورة ✅")
                                       : QString::fromUtf8("إرفاق صورة (اختياري)"));
        attach->updateGeometry();
        attach->setEnabled(!state->busy);
        send->setEnabled(!state->busy);
    };
    refresh();
    // Stays enabled during a run: closing does not stop the request, the run just finds no dialog
    // to update afterwards.
    QObject::connect(cancel, &QPushButton::clicked, frame,
                     [frame] { ui::Overlay::closeEntryOf(frame); });

    // Captures nothing and takes all it needs as parameters. Those are copied into the coroutine,
    // while captures live in the lambda object, which can be gone when the run resumes.
    auto attachRun = [](QPointer<TilmoVipProfileView> view, std::shared_ptr<PostDialogState> state,
                        QPointer<QWidget> shown, std::function<void()> refresh) -> QCoro::Task<> {
        state->busy = true;
        refresh();
        std::optional<QString> url;
        if (view) {
            const auto got = co_await attempt(view->pickAndUpload(QStringLiteral("post")));
            if (got && got.value())
                url = *got.value();
        }
        // A failed or abandoned upload leaves url unset, so a picture attached earlier stays.
        if (url && !url->isEmpty())
            state->picture = *url;
        state->busy = false;
        if (shown)
            refresh();
    };
    QObject::connect(attach, &QAbstractButton::clicked, frame,
                     [=] { detach(attachRun(view, state, shown, refresh)); });

    // The text is taken by value at the click, so typing during the request does not change what
    // is sent.
    auto sendRun = [](QPointer<TilmoVipProfileView> view, std::shared_ptr<PostDialogState> state,
                      QPointer<QWidget> shown, QString text,
                      std::function<void()> refresh) -> QCoro::Task<> {
        // A text or a picture is enough; only a post with neither is held back, with the dialog
        // left open.
        if (text.trimmed().isEmpty() && !state->picture)
            co_return;
        state->busy = true;
        refresh();
        bool ok = false;
        if (view) {
            const auto sent = co_await attempt(view->call(
                QString::fromLatin1(kPostPath), profilePostRequest(text, state->picture)));
            ok = bool(sent);
        }
        state->busy = false;
        if (!shown)
            co_return;
        // Closing ends the wait at the bottom of runPostDialog. After a failure the text and
        // picture are still there and the buttons work again.
        if (ok)
            ui::Overlay::closeEntryOf(shown);
        else
            refresh();
    };
    QObject::connect(send, &QPushButton::clicked, frame, [=] {
        // Uploading sets the same flag, so a post cannot go out while its picture is still on the
        // way.
        if (!state->busy)
            detach(sendRun(view, state, shown, field->text(), refresh));
    });

    ui::OverlayOptions options;
    options.maxWidth = kPostDialogWidth;
    co_await overlay->show(frame, options);
}

} // namespace tilmo::vipprofile
