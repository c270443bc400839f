/*
 * Builds the bar across the top of a room and keeps it in step with the room's state. Changes in
 * the state reach refresh(), which pushes names, counts, colours, badges and visibility down into
 * the child widgets; clicks go the other way, into the room state, the view state or the functions
 * that open dialogs, mostly as detached coroutines. The chip, the pill and the word mark paint
 * from cached pictures whose keys must name whatever changes their look. The compact flag picks
 * sizes and decides whether the people button opens a sheet or toggles a panel. The notices dialog
 * at the end works from a snapshot of the room's chat.
 */
#include "room/standard/room_header.h"

#include "platform/base/async.h"
#include "platform/ui/busy_ring.h"
#include "platform/ui/clear_scroll.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/pixmap_cache.h"
#include "platform/ui/sliced_paint.h"
#include "platform/ui/style_rules.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/standard/people_list.h"
#include "room/standard/room_line_list.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/marquee_text.h"
#include "shell/theme.h"
#include "shell/tilmo.h"
#include "vip/vip_model.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tilmo {

namespace header {
constexpr int kCompactHeight = 44;
constexpr int kStandardHeight = 76;
constexpr int kPadSide = 8;
constexpr int kGap = 4;
constexpr int kCompactButton = 32;
constexpr int kCompactIcon = 18;
constexpr int kStandardButton = 38;
constexpr int kStandardIcon = 20;
constexpr quint32 kBottomEdge = palette::kGoldHaze;

constexpr quint32 kExit = palette::kDanger;
constexpr quint32 kPeopleIcon = palette::kAccentPale;
constexpr quint32 kBell = palette::kTextSecondary;
constexpr quint32 kTools = 0xFFD8B4FE;
constexpr quint32 kRequests = palette::kAccent;
constexpr quint32 kPanelFallback = palette::kTextSecondary;

constexpr qreal kCompactNameSize = 14.5;
constexpr qreal kStandardNameSize = 18;
constexpr int kNameWeight = 900;
constexpr quint32 kNameStops[] = {0xFFFFF6D1, palette::kGold, 0xFFFF9E00};
constexpr int kBrandHeight = 28;
constexpr int kCompactPill = 32;
constexpr int kStandardPill = 38;
constexpr qreal kDot = 8;
constexpr quint32 kDotOn = palette::kSuccess;
constexpr quint32 kDotOff = palette::kWarning;
constexpr qreal kDotGlowBlur = 6;
constexpr qreal kCrownIcon = 17;
constexpr quint32 kCrown = palette::kGold;
constexpr int kPillPadStart = 12;
constexpr int kPillPadEnd = 14;
constexpr qreal kPillInnerGap = 6;
constexpr quint32 kPillFill = 0x66000000;
constexpr quint32 kPillEdge = palette::kGoldFaint;

constexpr int kChipHeightCompact = 30;
constexpr int kChipHeight = 34;
constexpr qreal kChipText = 13;
constexpr qreal kChipIcon = 18;
constexpr int kChipPad = 10;
constexpr quint32 kChipFill = palette::kGlassFill;
constexpr quint32 kChipEdge = 0x3D9BF6FF;

constexpr const char *kExitTip = "خروج";
constexpr const char *kLeavingTip = "جارٍ الخروج...";
constexpr const char *kVipTip = "بروفايلي الفاخر";
constexpr const char *kPanelTip = "لوحة التحكم";
constexpr const char *kToolsTip = "أدوات الغرفة والمزيد";
constexpr const char *kRequestsTip = "طلبات المايك";
constexpr const char *kLoading = "…";

constexpr int kDialogWidth = 360;
constexpr int kDialogScrollBar = 10;
constexpr int kDialogListMin = 120;
constexpr int kDialogChrome = 208; // margins, title and button around the list
constexpr int kDialogPad = 20;
constexpr int kDialogGap = 12;
constexpr quint32 kDialogTitle = palette::kGold;
constexpr qreal kDialogTitleSize = 18;
constexpr const char *kNoticesTitle = "الإشعارات";
constexpr const char *kNoNotices = "لا توجد إشعارات حالياً";
constexpr qreal kNoNoticesSize = 14;
constexpr quint32 kNoNoticesText = palette::kTextMuted;
constexpr const char *kNoticesButton = "فتح الخاص وقراءة الإشعارات";
} // namespace header

using namespace header;

namespace {
QString styleRules()
{
    return QStringLiteral("QLabel#notificationsTitle { color: %1; }"
                          "QLabel#noNotices { color: %2; }")
        .arg(ui::css(kDialogTitle), ui::css(kNoNoticesText));
}
// Takes the function and not its text, so the colours are put into the rules by a call to
// styleRules().
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

bool roomNameUsesOrbitron(const QString &name)
{
    // An empty name is turned down first, so a title without a name yet is set in Cairo; "Lounge"
    // gets Orbitron and an Arabic name Cairo.
    return !name.isEmpty() && theme::isAsciiText(name, true);
}

// ---- PeopleChip ----------------------------------------------------------------------------

PeopleChip::PeopleChip(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("peopleChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PeopleChip::setCount(const QString &text)
{
    // RoomHeader::refresh() passes the count on every run, so an unchanged text must not cost a
    // new layout and a repaint.
    if (text == count_)
        return;
    count_ = text;
    // The hinted width is measured from the text: going from "9" to "10" needs more room, which
    // only a new layout gives.
    updateGeometry();
    update();
}

void PeopleChip::setCompact(bool compact)
{
    compact_ = compact;
    // Only the hinted height depends on the flag. Painting goes by the real size of the widget, so
    // telling the layout is enough here.
    updateGeometry();
}

QSize PeopleChip::sizeHint() const
{
    // Measured with the same font, size and weight that paintEvent() sets; if the two drift apart,
    // the count no longer fits its space.
    const qreal text = QFontMetricsF(theme::cairo(kChipText, 800)).horizontalAdvance(count_);
    // The fixed part is 2 * 10 + 18 + 6 = 44. A text 20.3 wide gives 64.3, rounded up to 65 so
    // that the last digit is not cut.
    return QSize(int(std::ceil(2 * kChipPad + kChipIcon + kPillInnerGap + text)),
                 compact_ ? kChipHeightCompact : kChipHeight);
}

void PeopleChip::paintEvent(QPaintEvent *)
{
    // The pill is drawn once per size: the seats' effects reach over the header and repaint
    // the chip under them on every frame. The icon and the count go on as glyphs, as before.
    QPainter p(this);
    // The size is all that the drawing below reads from the widget, so it is all the key holds.
    // Anything new that changes the pill's look has to go into this string, or an old picture is
    // shown.
    const QString look = QStringLiteral("peopleChip|%1x%2").arg(width()).arg(height());
    const qreal dpr = ui::devicePixelRatio(this);
    pillKey_.set(ui::pixmapKey(look, dpr));
    ui::slices::drawPixmap(p, QPointF(0, 0), ui::cachedPixmap(look, size(), dpr, [&](QPainter &cp) {
                               cp.setRenderHint(QPainter::Antialiasing);
                               // A pen of width 1 is centred on its path, so the path lies half a
                               // pixel inside; on the bare rectangle the outer half of the edge
                               // would be cut off.
                               const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
                               cp.setPen(QPen(ui::argb(kChipEdge), 1));
                               cp.setBrush(ui::argb(kChipFill));
                               cp.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
                           }));
    p.setRenderHint(QPainter::Antialiasing);
    // Positions below are counted from the start side and turned round by this helper for
    // right-to-left layouts.
    const ui::Mirror place(this);
    const QRectF icon(kChipPad, (height() - kChipIcon) / 2, kChipIcon, kChipIcon);
    ui::drawIcon(p, place(icon), QStringLiteral("groups"), ui::argb(kPeopleIcon));
    // Starts at 10 + 18 + 6 = 34 and takes the width less 44, the same sum as in sizeHint(), so at
    // the hinted width the count just fits.
    const QRectF text(kChipPad + kChipIcon + kPillInnerGap, 0,
                      width() - 2 * kChipPad - kChipIcon - kPillInnerGap, height());
    p.setFont(theme::cairo(kChipText, 800));
    p.setPen(Qt::white);
    p.drawText(place(text), Qt::AlignCenter, count_);
}

// ---- RoomTitle -----------------------------------------------------------------------------

namespace {
// Pictures of parts of the title drawn over the bar's opaque fill, kept per look: the first
// line's speaking effects repaint the bar under them on every step, and a picture costs a
// plain copy where its texts would be shaped and laid out again. On the same opaque fill the
// glyphs get the same edges as on the window. No key while the fill lets something through,
// or at a fractional ratio, where the widget may start between device pixels.
QString backdropKey(const QWidget *w, const QColor &backdrop, const QString &look)
{
    const qreal dpr = ui::devicePixelRatio(w);
    // An empty key tells the callers to paint straight onto the widget. At a ratio of 1.5 the
    // rounded value is 2, so the test fails and no picture is kept; ratios of 1 and 2 pass.
    if (!backdrop.isValid() || backdrop.alpha() != 255 || w->width() <= 0 || w->height() <= 0 ||
        dpr != std::round(dpr))
        return QString();
    // Direction and fill are part of the key because both are baked into the picture: the contents
    // are mirrored and the edges blended with that very colour.
    return ui::pixmapKey(QStringLiteral("%1|%2x%3|%4|%5")
                             .arg(look)
                             .arg(w->width())
                             .arg(w->height())
                             .arg(int(ui::isRtl(w)))
                             .arg(backdrop.rgba(), 0, 16),
                         dpr);
}

// The picture under `key`, made by `paint` on the fill when it is not kept yet; the widget's
// picture under an earlier key goes.
template<typename Paint>
QPixmap backdropPicture(const QWidget *w, const QColor &backdrop, ui::KeptKey &kept,
                        const QString &key, Paint paint)
{
    // Set before the lookup and also when the key is empty, so that a widget which can no longer
    // use a picture lets go of its last one.
    kept.set(key);
    QPixmap pm;
    // With an empty key the pixmap is still null, which TitlePill takes as the sign to paint the
    // other way.
    if (key.isEmpty() || QPixmapCache::find(key, &pm))
        return pm;
    const qreal dpr = ui::devicePixelRatio(w);
    // Sized in device pixels: a widget 200 wide at a ratio of 2 needs 400. The lower bound of 1
    // keeps the pixmap from being null.
    pm = QPixmap(std::max(1, int(std::lround(w->width() * dpr))),
                 std::max(1, int(std::lround(w->height() * dpr))));
    // Has to come before `paint` runs, so that painters on the pixmap work in the widget's own
    // coordinates.
    pm.setDevicePixelRatio(dpr);
    pm.fill(backdrop);
    paint(pm);
    // The cache may drop or refuse a pixmap at any time, so the one just made is returned and not
    // looked up again.
    QPixmapCache::insert(key, pm);
    return pm;
}

// The word mark under the room's name, from its picture on the bar's fill. The picture is
// rendered from the mark's own paint routine, which cannot run inside another paint of the
// mark: a look not kept yet is drawn as it is and its picture made right after.
class HeaderBrand : public TilmoBrand
{
public:
    using TilmoBrand::TilmoBrand;
    void setBackdrop(const QColor &fill)
    {
        // The fill is part of the picture's key, so a new one calls for a repaint, which then
        // finds or orders the matching picture.
        if (fill == backdrop_)
            return;
        backdrop_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // render() in makePicture() comes back into this method. The flag sends that call to the
        // base class, which does the real drawing; without it the picture would be sought while it
        // is being made.
        if (rendering_)
            return TilmoBrand::paintEvent(event);
        QPixmap picture;
        const QString key = backdropKey(this, backdrop_, QStringLiteral("headerBrand"));
        if (key.isEmpty() || !QPixmapCache::find(key, &picture)) {
            TilmoBrand::paintEvent(event);
            // Several paints can arrive before the timer fires; the flag lets only the first of
            // them order a picture.
            if (!key.isEmpty() && !pending_) {
                pending_ = true;
                // A zero timeout runs from the event loop, once the current paint has returned.
                // With `this` as its context the call is dropped if the widget is destroyed first.
                QTimer::singleShot(0, this, [this] {
                    pending_ = false;
                    makePicture();
                });
            }
            return;
        }
        QPainter p(this);
        ui::slices::drawPixmap(p, QPointF(0, 0), picture);
    }

private:
    void makePicture()
    {
        // Worked out afresh, since size, ratio or fill may have changed since the paint that
        // asked. If the key is empty by now, nothing is rendered.
        const QString key = backdropKey(this, backdrop_, QStringLiteral("headerBrand"));
        backdropPicture(this, backdrop_, kept_, key, [this](QPixmap &pm) {
            rendering_ = true;
            // The empty flags leave out the window background and the children, which render()
            // draws by default, so the fill already in the pixmap stays under the mark.
            render(&pm, QPoint(), QRegion(), RenderFlags());
            rendering_ = false;
        });
    }

    QColor backdrop_;
    bool rendering_ = false;
    bool pending_ = false;
    ui::KeptKey kept_;
};

// The pill behind the name: the dot and the crown at its start, the name after them.
class TitlePill : public QWidget
{
public:
    explicit TitlePill(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // A plain field that does not repaint by itself: whoever sets it must call update(), as
    // RoomTitle::setConnected() does. The same goes for `backdrop`.
    bool connected = false;

    static int leadWidth()
    {
        // 12 + 8 + 6 + 17 + 6 = 49. RoomTitle keeps this much free at the start side of the name,
        // so it must match the places where the dot and the crown are painted.
        return int(kPillPadStart + kDot + kPillInnerGap + kCrownIcon + kPillInnerGap);
    }

    QColor backdrop; // the bar's fill under the pill

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The pill and its crown on the bar's fill, as the window shows them.
        const QPixmap whole = backdropPicture(
            this, backdrop, wholeKey_,
            backdropKey(this, backdrop, QStringLiteral("titlePillOnBar|%1").arg(int(connected))),
            [this](QPixmap &pm) {
                // Paints into the pixmap while `p` is open on the widget; these are two separate
                // devices, so the painters do not get in each other's way.
                QPainter cp(&pm);
                // The pill's own picture is only a step of this one: not kept beside it.
                paintPillAndCrown(cp, ui::drawnPixmap(size(), ui::devicePixelRatio(this),
                                                      [&](QPainter &pp) { paintPill(pp); }));
            });
        if (!whole.isNull()) {
            // The whole picture already holds the pill, so a bare pill kept from an earlier paint
            // is given up.
            pillKey_.set(QString());
            ui::slices::drawPixmap(p, QPointF(0, 0), whole);
            return;
        }
        // Drawn once per look and size: the first line's speaking effects reach over the
        // header, and a pill this wide costs far more to fill than to blit.
        const QString look = QStringLiteral("titlePill|%1x%2|%3|%4")
                                 .arg(width())
                                 .arg(height())
                                 .arg(int(ui::isRtl(this)))
                                 .arg(int(connected));
        const qreal dpr = ui::devicePixelRatio(this);
        // This picture has no fill under it and so needs none in its key; the crown is painted
        // over it on each paint.
        pillKey_.set(ui::pixmapKey(look, dpr));
        paintPillAndCrown(
            p, ui::cachedPixmap(look, size(), dpr, [&](QPainter &cp) { paintPill(cp); }));
    }

private:
    ui::KeptKey wholeKey_;
    ui::KeptKey pillKey_;

    void paintPillAndCrown(QPainter &p, const QPixmap &pillPicture) const
    {
        ui::slices::drawPixmap(p, QPointF(0, 0), pillPicture);
        // A glyph keeps the edges it gets on an opaque surface, so it goes on after the pill.
        p.setRenderHint(QPainter::Antialiasing);
        const ui::Mirror place(this);
        // Starts at 12 + 8 + 6 = 26 and ends at 43; the gap of 6 after it reaches the 49 of
        // leadWidth().
        const QRectF crown(kPillPadStart + kDot + kPillInnerGap, (height() - kCrownIcon) / 2,
                           kCrownIcon, kCrownIcon);
        ui::drawIcon(p, place(crown), QStringLiteral("workspace_premium"), ui::argb(kCrown));
    }

    // Works from rect(), so the painter must use the widget's coordinates. Besides size and
    // direction it reads only `connected`, which is why that flag is in both keys.
    void paintPill(QPainter &p) const
    {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ui::argb(kPillEdge), 1));
        p.setBrush(ui::argb(kPillFill));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        const ui::Mirror place(this);
        const QRectF dot(kPillPadStart, (height() - kDot) / 2, kDot, kDot);
        const QRectF dotBox = place(dot);
        const QColor dotColor = ui::argb(connected ? kDotOn : kDotOff);
        // The glow goes down before the dot, which then covers its middle; a lost connection gets
        // the plain dot in the other colour.
        if (connected)
            ui::drawBoxShadow(p, dotBox, kDot / 2, dotColor, kDotGlowBlur);
        p.setPen(Qt::NoPen);
        p.setBrush(dotColor);
        p.drawEllipse(dotBox);
    }
};
} // namespace

RoomTitle::RoomTitle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("roomTitle"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pill_ = new TitlePill(this);
    auto *row = new QHBoxLayout(pill_);
    row->setContentsMargins(0, 0, 0, 0);
    name_ = new DesktopMarqueeText(QString(), MarqueeStyle{}, pill_);
    name_->setObjectName(QStringLiteral("roomName"));
    row->addWidget(name_);
    brand_ = new HeaderBrand(this);
    brand_->setFixedHeight(kBrandHeight);
    // This stretch and the equal one at the end keep the pill and the mark together in the middle
    // of the bar's height.
    column->addStretch(1);
    column->addWidget(pill_);
    column->addWidget(brand_);
    column->addStretch(1);
    // Both calls reach into the pill's layout and the name, so they can only run once those exist.
    applyMargins();
    applyStyle();
}

// Gives the name's layout 49 at the start side and 14 at the end side, so the scrolling text never
// runs under the dot or the crown.
void RoomTitle::applyMargins()
{
    // The dot and the crown sit at the start side; layout margins do not follow the direction.
    pill_->layout()->setContentsMargins(
        ui::startEndMargins(ui::isRtl(this), TitlePill::leadWidth(), 0, kPillPadEnd, 0));
}

void RoomTitle::changeEvent(QEvent *event)
{
    // The margins are stored as left and right, so they are worked out again when the direction
    // flips; the painted parts follow by themselves through the mirror helper.
    if (event->type() == QEvent::LayoutDirectionChange)
        applyMargins();
    QWidget::changeEvent(event);
}

void RoomTitle::setCompact(bool compact)
{
    if (compact == compact_ && pill_->height() > 0)
        return;
    compact_ = compact;
    brand_->setVisible(!compact);
    pill_->setFixedHeight(compact ? kCompactPill : kStandardPill);
    // The name's size differs between the layouts, 14.5 against 18, so the style is built again
    // from the new flag.
    applyStyle();
}

void RoomTitle::setName(const QString &name)
{
    if (name == text_)
        return;
    text_ = name;
    name_->setText(name);
    // The typeface depends on the letters of the name, so a new text may need another font as
    // well.
    applyStyle();
}

void RoomTitle::setConnected(bool connected)
{
    if (connected == connected_)
        return;
    connected_ = connected;
    // The member is declared as a plain QWidget because TitlePill is known only inside this source
    // file. The constructor puts nothing else there, which makes the cast valid.
    static_cast<TitlePill *>(pill_)->connected = connected;
    pill_->update();
}

void RoomTitle::setBackdrop(const QColor &fill)
{
    auto *pill = static_cast<TitlePill *>(pill_);
    // Compared here because the pill's field has no setter of its own; the word mark makes the
    // same check in its setBackdrop().
    if (fill != pill->backdrop) {
        pill->backdrop = fill;
        pill_->update();
    }
    static_cast<HeaderBrand *>(brand_)->setBackdrop(fill);
}

void RoomTitle::applyStyle()
{
    MarqueeStyle style;
    const qreal size = compact_ ? kCompactNameSize : kStandardNameSize;
    style.font = roomNameUsesOrbitron(text_) ? theme::orbitron(size, kNameWeight)
                                             : theme::cairo(size, kNameWeight);
    style.color = Qt::white;
    // Spreads the colours evenly: three stops land at 0, 0.5 and 1. The division by n - 1 needs at
    // least two of them.
    const int n = int(std::size(kNameStops));
    for (int i = 0; i < n; ++i)
        style.gradient.append({qreal(i) / (n - 1), ui::argb(kNameStops[i])});
    name_->setStyle(style);
}

// ---- RoomHeader ----------------------------------------------------------------------------

namespace {
// Takes its arguments by value, so the guarded pointers live in the coroutine's frame and turn
// null if the state or the widget is destroyed during the wait.
QCoro::Task<> loadThenOpenPeopleSheet(QPointer<VoiceRoomState> state, QPointer<QWidget> context)
{
    if (!state)
        co_return;
    co_await state->loadPresence();
    // Everything is checked again after the wait: the user may have left the room while the people
    // were loading, and then no sheet must open.
    if (state && context && state->mounted())
        openPeopleSheet(state.data(), context.data());
}
} // namespace

RoomHeader::RoomHeader(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("roomHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadSide, 0, kPadSide, 0);
    row->setSpacing(kGap);
    // The bell passes no tip, hence the null check. Tips are Arabic and read as UTF-8, while icon
    // and object names are plain Latin letters.
    auto button = [this](const char *icon, quint32 color, const char *tip, const char *name) {
        auto *b = new RoomIconButton(QString::fromLatin1(icon), RoomIconButton::Look::Glass,
                                     kStandardButton, kStandardIcon, this);
        b->setColor(ui::argb(color));
        if (tip)
            b->setToolTip(QString::fromUtf8(tip));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    exit_ = button("logout", kExit, kExitTip, "exitButton");
    exit_->setMirroredInRtl(true);
    title_ = new RoomTitle(this);
    people_ = new PeopleChip(this);
    // The colours given to this button and the next are only a start; refresh() replaces them with
    // those of the VIP tier and the role.
    vip_ = button("diamond", kBell, kVipTip, "vipProfileButton");
    panel_ = button("admin_panel_settings", kPanelFallback, kPanelTip, "panelButton");
    bell_ = button("notifications", kBell, nullptr, "bellButton");
    tools_ = button("grid_view", kTools, kToolsTip, "toolsButton");
    // Wider than compact, the tools sheet is gone: the seat requests get a button of their own.
    requests_ = button("how_to_reg", kRequests, kRequestsTip, "requestsButton");
    row->addWidget(exit_);
    // The only item with a stretch: the title takes whatever width the buttons and the chip leave.
    row->addWidget(title_, 1);
    row->addWidget(people_);
    row->addSpacing(kGap);
    row->addWidget(vip_);
    row->addWidget(panel_);
    row->addWidget(bell_);
    // Next to the tools button because the two stand in for each other: in any layout at most one
    // of them is visible.
    row->addWidget(requests_);
    row->addWidget(tools_);
    row->addSpacing(kGap);

    connect(exit_, &QAbstractButton::clicked, this, [this] {
        // The top bar's exit asks nothing.
        detach(state_->leave());
    });
    connect(people_, &QAbstractButton::clicked, this, &RoomHeader::onPeople);
    connect(vip_, &QAbstractButton::clicked, this,
            [this] { detach(roomentry::openVipProfile(*state_, state_->myAccountId())); });
    connect(panel_, &QAbstractButton::clicked, this,
            [this] { detach(openAdminPanel(state_, window())); });
    connect(bell_, &QAbstractButton::clicked, this,
            [this] { openNotificationsDialog(state_, this); });
    connect(requests_, &QAbstractButton::clicked, this,
            [this] { view_->setShowRequestPanel(!view_->showRequestPanel()); });
    connect(tools_, &QAbstractButton::clicked, this, [this] {
        // The on-screen keyboard closes first.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        Q_EMIT toolsRequested();
    });
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->voice())
        .on(state_->presence())
        .on(state_->chat(), [](const ChatTopic &chat) { return chat.unreadNoticeCount(); })
        .on(state_->seats());
    // Comes last because it resizes the buttons and reads the seats' rights, so each child has to
    // exist.
    setCompact(false);
}

void RoomHeader::onPeople()
{
    // The compact layout waits for the load and then opens a sheet; the wide one shows its panel
    // at once and lets the people arrive later.
    if (compact_) {
        detach(loadThenOpenPeopleSheet(state_, this));
        return;
    }
    view_->setShowPeoplePanel(!view_->showPeoplePanel());
    // Read back after the toggle, so people are loaded when the panel opens and not when it
    // closes.
    if (view_->showPeoplePanel())
        detach(state_->loadPresence());
}

void RoomHeader::setCompact(bool compact)
{
    compact_ = compact;
    setFixedHeight(compact ? kCompactHeight : kStandardHeight);
    const int d = compact ? kCompactButton : kStandardButton;
    const int icon = compact ? kCompactIcon : kStandardIcon;
    for (RoomIconButton *b : {exit_, vip_, panel_, bell_, requests_, tools_})
        b->setDiameter(d, icon);
    title_->setCompact(compact);
    people_->setCompact(compact);
    tools_->setVisible(compact);
    // The same rule as in refresh(). It is applied here so that a layout switch shows at once, and
    // there because the right to manage requests can change while the layout stays.
    requests_->setVisible(!compact && state_->seats().canManageRequests());
}

void RoomHeader::refresh()
{
    const VoiceRoomState &s = *state_;
    // The bar repaints only when its own fill changed.
    const QColor fill = roomThemeSpec(s.room().theme()).mid;
    // `fill_` starts out invalid, so the first run normally counts as a change and hands the title
    // its backdrop.
    if (fill != fill_) {
        fill_ = fill;
        update();
        title_->setBackdrop(fill_);
    }
    // Disabled while leaving, so a second click cannot start another leave.
    exit_->setEnabled(!s.leaving());
    // Leaving takes a moment (the microphone goes off, then the sign-out): the exit says so.
    ui::setBusyRing(exit_, s.leaving(), ui::argb(kExit));
    exit_->setToolTip(QString::fromUtf8(s.leaving() ? kLeavingTip : kExitTip));
    title_->setName(s.room().name());
    title_->setConnected(s.voice().connected());
    people_->setCount(s.presence().ready() ? QString::number(s.presence().users().size())
                                           : QString::fromUtf8(kLoading));
    const QString tier = s.myVipTier();
    // The account id must be there as well, because the click handler passes it on to open the
    // profile.
    vip_->setVisible(tier != QLatin1String("none") && s.myAccountId().has_value());
    vip_->setColor(vipPaletteFor(tier).accent);
    // The sign-in role decides, not the role of later presence loads.
    const RoomRole signInRole = roomRoleFromCode(s.session().role());
    panel_->setVisible(signInRole != RoomRole::Visitor);
    panel_->setColor(roomRoleColors.value(signInRole).value_or(ui::argb(kPanelFallback)));
    bell_->setBadge(s.chat().unreadNoticeCount());
    // Counted only for those who may manage requests: with three waiting a manager sees 3 and
    // others get 0. Both buttons receive the number, so the badge is right whichever one is
    // showing.
    const int pending = s.seats().canManageRequests() ? int(s.seats().micRequests().size()) : 0;
    tools_->setVisible(compact_);
    tools_->setBadge(pending);
    requests_->setVisible(!compact_ && s.seats().canManageRequests());
    requests_->setBadge(pending);
}

void RoomHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Black stands in until the first refresh() has supplied the theme's colour.
    p.fillRect(rect(), fill_.isValid() ? fill_ : QColor(Qt::black));
    // Painted after the fill, on the last row of pixels: y = 75 in a bar 76 high.
    p.fillRect(QRect(0, height() - 1, width(), 1), ui::argb(kBottomEdge));
}

// ---- notifications dialog ------------------------------------------------------------------

void openNotificationsDialog(VoiceRoomState *stateArg, QWidget *context)
{
    ui::Overlay *overlay = ui::Overlay::of(context);
    if (!overlay || !stateArg)
        return;
    // The button's handler may run after the state is gone, so it holds a guarded pointer and not
    // the raw one.
    QPointer<VoiceRoomState> state = stateArg;
    auto *box = new RoomDialogFrame;
    box->setObjectName(QStringLiteral("notificationsDialog"));
    box->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kDialogPad, kDialogPad, kDialogPad, kDialogPad);
    column->setSpacing(kDialogGap);
    auto *title = new QLabel(QString::fromUtf8(kNoticesTitle), box);
    title->setFont(theme::cairo(kDialogTitleSize, 900));
    title->setObjectName(QStringLiteral("notificationsTitle"));
    column->addWidget(title);

    QList<RoomLineList::Line> lines;
    // Collected along with the lines, so the button marks as read just what was listed; notices
    // that arrive while the dialog is open stay unread.
    QList<QJsonValue> shownIds;
    for (const RoomNotice &notice : state->chat().notices()) {
        lines.append({QString(), QColor(), notice.body()});
        shownIds.append(notice.idValue());
    }
    if (lines.isEmpty()) {
        auto *none = new QLabel(QString::fromUtf8(kNoNotices), box);
        none->setObjectName(QStringLiteral("noNotices"));
        none->setAlignment(Qt::AlignCenter);
        none->setFont(theme::cairo(kNoNoticesSize, 700));
        column->addWidget(none);
    } else {
        // The list takes what the window leaves, so no line starts outside the dialog.
        const int listWidth = std::clamp(overlay->width() - 2 * ui::OverlayOptions().margin -
                                             2 * kDialogPad - kDialogScrollBar,
                                         kDialogListMin, kDialogWidth);
        // The width is held between 120 and 360: if the window leaves 250 the list takes 250, and
        // if it leaves only 50 it still takes 120.
        auto *list = new RoomLineList;
        list->setObjectName(QStringLiteral("noticeLines"));
        list->setLines(lines);
        list->setFixedWidth(listWidth);
        auto *scroll = new QScrollArea(box);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setProperty("tilmoSurface", QStringLiteral("clear"));
        ui::setClearContent(scroll, list);
        // Needs the lines and the final width first, since the height comes from wrapping the text
        // at that width.
        list->setFixedHeight(list->heightForWidth(listWidth));
        // The extra 10 make room for the vertical scroll bar beside the rows.
        scroll->setFixedWidth(listWidth + kDialogScrollBar);
        // An overlay 700 high leaves 492: a list of 300 is shown whole, one of 900 is cut to 492
        // and scrolls. The lower bound of 120 holds in a very low window.
        const int available = std::max(kDialogListMin, overlay->height() - kDialogChrome);
        scroll->setFixedHeight(std::min(list->height(), available));
        column->addWidget(scroll);
    }

    auto *open = new QPushButton(QString::fromUtf8(kNoticesButton), box);
    open->setObjectName(QStringLiteral("openPrivateAndRead"));
    open->setProperty("tilmoButton", QStringLiteral("filled"));
    // The ids are copied into the handler, and with `box` as its context the connection ends when
    // the dialog is destroyed.
    QObject::connect(open, &QPushButton::clicked, box, [state, open, shownIds] {
        ui::Overlay::closeEntryOf(open);
        if (!state)
            return;
        roomentry::openPrivate(*state);
        detach(state->readNotices(shownIds));
    });
    column->addWidget(open);
    overlay->open(box);
}

} // namespace tilmo
