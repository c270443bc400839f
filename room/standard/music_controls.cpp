/*
 * Paints and lays out the controls shared by the music players: buttons, chips, pills, a wrapping
 * row, a track list, a volume row and an art tile. The widgets hold only what they show: setters
 * such as setState() or setTracks() store values and repaint, while clicks and slider moves go out
 * as signals. A chosen track or a toggled button therefore changes its look only when the owner
 * calls the setter again. Most painted widgets work out their boxes left to right and pass them
 * through ui::Mirror for the reading direction. Sizes come from the constants below and the
 * widget's own font, so a size hint and its paint code must use the same numbers.
 */
#include "room/standard/music_controls.h"

#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/room_widgets.h"
#include "shell/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace tilmo {

namespace musiccontrols {
// The play button.
constexpr qreal kPlayRim = 1.8;
constexpr int kPlayIcon = 26;
constexpr qreal kPlayGlowBlur = 10;
// Added on each side of the disc, so a 48 px disc makes a 66 px button.
constexpr int kPlayGlowMargin = 9;
// Chips.
constexpr int kChipHeight = 30;
constexpr int kChipPad = 10;
constexpr int kChipIcon = 16;
constexpr int kChipGap = 5;
constexpr qreal kChipFont = 11.5;
constexpr qreal kChipFill = 0.16;
constexpr qreal kChipFillSelected = 0.26;
constexpr qreal kChipEdge = 0.45;
constexpr qreal kChipEdgeSelected = 0.95;
// Pills.
constexpr qreal kPillRadius = 12;
constexpr int kPillPadDown = 7;
constexpr int kPillPadAcross = 12;
// Width of the gold rim left visible around the inner fill of a Gold pill.
constexpr qreal kPillGap = 1.8;
constexpr int kPillIcon = 17;
constexpr qreal kPillFont = 12.5;
// Gradient stops from left to right, spread evenly by MusicPill::paintEvent(), which needs at
// least two of them.
constexpr quint32 kPillGold[] = {palette::kGold, palette::kGoldDusk, palette::kGoldPale};
constexpr quint32 kPillInner = palette::kPillFill;
// Track rows.
constexpr int kRowPad = 8;
constexpr int kRowIcon = 18;
constexpr int kRowIconGap = 8;
constexpr quint32 kRowHover = palette::kHover;
constexpr qreal kRowRadius = 8;
// The transport row.
constexpr int kTransportButton = 40;
constexpr int kTransportIcon = 26;
constexpr const char *kShuffleTip = "تشغيل عشوائي";
constexpr const char *kPreviousTip = "السابق";
constexpr const char *kNextTip = "التالي";
constexpr const char *kRepeatTip = "تكرار";
// The volume row.
constexpr int kVolumeSteps = 1000;
constexpr int kVolumeIcon = 20;
constexpr qreal kVolumeFont = 12;
// The art tile and dialog frames.
constexpr qreal kTileRadius = 12;
constexpr qreal kTileIconShare = 0.5;
constexpr qreal kDialogRadius = 18;
constexpr qreal kDialogEdge = 1.2;
} // namespace musiccontrols

using namespace musiccontrols;

namespace {
QString styleRules()
{
    // The second rule matches the dynamic "gold" property that MusicVolumeRow sets on its label;
    // being more specific, it wins over the plain rule.
    return QStringLiteral("QLabel#musicVolumePercent { color: %1; }"
                          "QLabel#musicVolumePercent[gold=\"true\"] { color: %2; }")
        .arg(ui::css(palette::kTextPrimary), ui::css(palette::kGold));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

QString musicVolumeLabel(double volume)
{
    // Rounds to the nearest whole percent, so 0.456 gives "46%". Nothing is clamped here: 1.2
    // would read "120%".
    return QString::number(std::lround(volume * 100)) + QLatin1Char('%');
}

// ---- MusicPlayButton --------------------------------------------------------

MusicPlayButton::MusicPlayButton(int diameter, QColor glow, QWidget *parent)
    : QAbstractButton(parent)
    , diameter_(diameter)
    , glow_(glow)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // sizeHint() reads diameter_, which the initialiser list has already set.
    setFixedSize(sizeHint());
}

void MusicPlayButton::setPlaying(bool playing)
{
    // An unchanged state returns early, so callers can report the state repeatedly without causing
    // repaints.
    if (playing_ == playing)
        return;
    playing_ = playing;
    update();
}

QString MusicPlayButton::iconName() const
{
    return playing_ ? QStringLiteral("pause") : QStringLiteral("play_arrow");
}

QSize MusicPlayButton::sizeHint() const
{
    // The glow needs room around the disc.
    return QSize(diameter_ + 2 * kPlayGlowMargin, diameter_ + 2 * kPlayGlowMargin);
}

void MusicPlayButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the disc in the widget: 66 px wide with a 48 px disc leaves 9 px on each side for
    // the glow.
    const QRectF disc((width() - diameter_) / 2.0, (height() - diameter_) / 2.0, diameter_,
                      diameter_);
    QPainterPath circle;
    circle.addEllipse(disc);
    ui::drawShadow(p, circle, glow_, kPlayGlowBlur);
    p.setPen(QPen(ui::argb(palette::kGold), kPlayRim));
    p.setBrush(ui::argb(palette::kVioletNeon));
    // A pen is drawn centred on its path, so the ellipse shrinks by half the rim (0.9 px) to keep
    // the rim's outer edge on the disc's edge.
    p.drawEllipse(disc.adjusted(kPlayRim / 2, kPlayRim / 2, -kPlayRim / 2, -kPlayRim / 2));
    const QRectF icon(disc.center() - QPointF(kPlayIcon / 2.0, kPlayIcon / 2.0),
                      QSizeF(kPlayIcon, kPlayIcon));
    ui::drawIcon(p, icon, iconName(), ui::argb(palette::kTextPrimary));
}

// ---- MusicTransport ---------------------------------------------------------------

MusicTransport::MusicTransport(Look look, QWidget *parent)
    : QWidget(parent)
{
    // Builds one flat icon button owned by this row. The tips are Arabic and need fromUtf8(); icon
    // and object names are plain ASCII, so fromLatin1() is enough.
    auto button = [this](const char *icon, const char *tip, bool tooltips, const char *name) {
        auto *b = new RoomIconButton(QString::fromLatin1(icon), RoomIconButton::Look::Flat,
                                     kTransportButton, kTransportIcon, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setColor(ui::argb(palette::kTextPrimary));
        if (tooltips)
            b->setToolTip(QString::fromUtf8(tip));
        return b;
    };
    shuffle_ = button("shuffle", kShuffleTip, look.tooltips, "musicShuffle");
    previous_ = button("skip_previous", kPreviousTip, look.tooltips, "musicPrevious");
    play_ = new MusicPlayButton(look.playDiameter, look.playGlow, this);
    play_->setObjectName(QStringLiteral("musicPlayPause"));
    next_ = button("skip_next", kNextTip, look.tooltips, "musicNext");
    repeat_ = button("repeat", kRepeatTip, look.tooltips, "musicRepeat");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Evenly spread: equal space around every control.
    for (QWidget *w : {static_cast<QWidget *>(shuffle_), static_cast<QWidget *>(previous_),
                       static_cast<QWidget *>(play_), static_cast<QWidget *>(next_),
                       static_cast<QWidget *>(repeat_)}) {
        row->addStretch(1);
        row->addWidget(w);
    }
    // The sixth stretch closes the row: 60 px of spare width becomes 10 px before, between and
    // after the five controls.
    row->addStretch(1);
}

// Only changes how the row looks and emits nothing. Until the first call, shuffle and repeat keep
// the primary text colour from the constructor, which stands for neither on nor off.
void MusicTransport::setState(bool shuffle, bool repeat, bool playing)
{
    shuffle_->setColor(ui::argb(shuffle ? palette::kAccent : palette::kTextMuted));
    repeat_->setColor(ui::argb(repeat ? palette::kGold : palette::kTextMuted));
    play_->setPlaying(playing);
}

// ---- MusicChip --------------------------------------------------------------

MusicChip::MusicChip(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // sizeHint() measures the text with this font, so it is set before any layout asks for a size.
    setFont(theme::cairo(kChipFont, 700));
}

void MusicChip::setLook(const QString &icon, const QString &text, QColor tint, bool selected)
{
    icon_ = icon;
    tint_ = tint;
    selected_ = selected;
    setText(text);
    // Adding or removing the icon changes the width even when the text stays the same, so the
    // layout is asked again here.
    updateGeometry();
    update();
}

QSize MusicChip::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int iconWidth = icon_.isEmpty() ? 0 : kChipIcon + kChipGap;
    // With a 60 px text this gives 20 + 21 + 60 = 101 px with an icon and 80 px without one.
    return QSize(2 * kChipPad + iconWidth + textWidth, kChipHeight);
}

void MusicChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget.
    // At the hinted height of 30 the box is 29 high and its ends have a radius of 14.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    p.setPen(QPen(ui::withAlpha(tint_, selected_ ? kChipEdgeSelected : kChipEdge), 1));
    p.setBrush(ui::withAlpha(tint_, selected_ ? kChipFillSelected : kChipFill));
    p.drawRoundedRect(box, radius, radius);

    // Icon first in reading order, then the text.
    const ui::Mirror place(this);
    // Must match the icon width used in sizeHint(), otherwise the text box no longer fits the
    // measured text.
    const int iconWidth = icon_.isEmpty() ? 0 : kChipIcon + kChipGap;
    const QRectF iconBox =
        place(QRectF(kChipPad, (height() - kChipIcon) / 2.0, kChipIcon, kChipIcon));
    const QRectF textBox =
        place(QRectF(kChipPad + iconWidth, 0, width() - 2 * kChipPad - iconWidth, height()));
    if (!icon_.isEmpty())
        ui::drawIcon(p, iconBox, icon_, tint_);
    p.setFont(font());
    p.setPen(ui::argb(selected_ ? palette::kTextPrimary : palette::kTextSecondary));
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignHCenter | Qt::AlignAbsolute, text());
}

// ---- MusicPill ----------------------------------------------------------------

MusicPill::MusicPill(Look look, const QString &icon, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , look_(look)
    , icon_(icon)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(theme::cairo(kPillFont, 800));
}

QSize MusicPill::sizeHint() const
{
    // The taller of icon and text line sets the height: a 22 px line gives 22 + 14 = 36.
    const int h = std::max(kPillIcon, fontMetrics().height()) + 2 * kPillPadDown;
    return QSize(
        2 * kPillPadAcross + kPillIcon + kChipGap + fontMetrics().horizontalAdvance(text()), h);
}

void MusicPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = ui::argb(palette::kTextPrimary);
    QColor iconInk = ui::argb(palette::kGoldLight);
    if (look_ == Look::Gold) {
        QLinearGradient gold(outer.topLeft(), outer.topRight());
        const int n = int(std::size(kPillGold));
        for (int i = 0; i < n; ++i)
            gold.setColorAt(double(i) / (n - 1), ui::argb(kPillGold[i]));
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        p.drawRoundedRect(outer, kPillRadius, kPillRadius);
        // The inner fill covers the gradient except for a rim of kPillGap. Its corner radius is
        // slightly smaller so that the rim keeps an even width around the corners.
        p.setBrush(ui::argb(kPillInner));
        p.drawRoundedRect(outer.adjusted(kPillGap, kPillGap, -kPillGap, -kPillGap),
                          kPillRadius - 1.5, kPillRadius - 1.5);
    } else {
        QLinearGradient fill(outer.topLeft(), outer.topRight());
        fill.setColorAt(0, ui::argb(palette::kPink));
        fill.setColorAt(1, ui::argb(palette::kVioletNeon));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
        // The filled look uses one colour for icon and text; the Gold look keeps its lighter gold
        // icon.
        iconInk = ink;
    }
    if (isDown())
        p.fillRect(outer, ui::withAlpha(Qt::black, 0.12));

    // The icon and the text as one centred group, the icon first in reading order.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const qreal group = kPillIcon + kChipGap + textWidth;
    // An 80 px text makes a group of 17 + 5 + 80 = 102. At the hinted width of 126 it starts at
    // 12, which is kPillPadAcross; in a wider pill the group stays centred.
    const qreal left = (width() - group) / 2;
    const ui::Mirror place(this);
    const QRectF iconBox = place(QRectF(left, (height() - kPillIcon) / 2.0, kPillIcon, kPillIcon));
    const QRectF textBox = place(QRectF(left + kPillIcon + kChipGap, 0, textWidth + 1, height()));
    ui::drawIcon(p, iconBox, icon_, iconInk);
    p.setFont(font());
    p.setPen(ink);
    p.drawText(textBox, Qt::AlignCenter | Qt::AlignAbsolute, text());
}

// ---- MusicWrapRow ---------------------------------------------------------------

MusicWrapRow::MusicWrapRow(int gap, QWidget *parent)
    : QWidget(parent)
    , gap_(gap)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Together with hasHeightForWidth() this makes a parent layout ask heightForWidth(), since the
    // height depends on how many rows the width allows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The row becomes the child's parent and keeps a plain pointer in children_, with no way to take
// it out again, so a child must live as long as the row. A child newly parented to an already
// visible row stays hidden until it is shown, and arrange() skips it until then.
void MusicWrapRow::addWidget(QWidget *child)
{
    child->setParent(this);
    // Show and hide events go to the child itself, so the row has to listen in on them.
    child->installEventFilter(this);
    children_.append(child);
    updateGeometry();
}

bool MusicWrapRow::event(QEvent *event)
{
    // With no QLayout installed, Qt posts this event here when a visible child calls
    // updateGeometry(), for example after its text changed. The children are placed again at the
    // current width, then the new size hint is passed up to the parent.
    if (event->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

bool MusicWrapRow::eventFilter(QObject *watched, QEvent *event)
{
    // A child shown, hidden or resized changes the rows.
    const QEvent::Type t = event->type();
    // These types follow the child's own shown or hidden state, which is what isHidden() reports
    // in arrange(). If the row then needs another height, the parent layout resizes it and
    // resizeEvent() arranges once more.
    if (t == QEvent::ShowToParent || t == QEvent::HideToParent || t == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::eventFilter(watched, event);
}

// Works in two passes: first it splits the visible children into rows, then it centres each row
// and stacks them. Measuring and placing share this code, so the height reported to the layout
// agrees with the real placement. With `apply` false no child is moved.
int MusicWrapRow::arrange(int width, bool apply) const
{
    // Rows of what fits, each centred.
    QList<QList<QWidget *>> rows(1);
    // Width taken so far in the last row, gaps included.
    int used = 0;
    for (QWidget *c : children_) {
        if (c->isHidden())
            continue;
        const int w = c->sizeHint().width();
        // With a gap of 8 and a width of 200, children of 90, 80 and 60 fill the first row to 178;
        // the third would need 246 and wraps. The first child of a row never wraps, so one that is
        // too wide gets a row to itself instead of leaving an empty one.
        if (!rows.last().isEmpty() && used + gap_ + w > width) {
            rows.append(QList<QWidget *>());
            used = 0;
        }
        used += (rows.last().isEmpty() ? 0 : gap_) + w;
        rows.last().append(c);
    }
    // Mirrors within the width asked for, which need not be the widget's current width when only
    // measuring.
    const ui::Mirror place(ui::isRtl(this), width);
    int y = 0;
    for (const QList<QWidget *> &row : rows) {
        // Happens only when no child is visible, as the list starts with one empty row; the result
        // is then 0.
        if (row.isEmpty())
            continue;
        int total = 0;
        int height = 0;
        for (QWidget *c : row) {
            total += c->sizeHint().width();
            height = std::max(height, c->sizeHint().height());
        }
        total += gap_ * int(row.size() - 1);
        // The row of 90 and 80 from a width of 200 totals 178, so it starts at 11 and its second
        // child at 109. A child wider than the row starts at 0 and is cut to the row's width
        // below.
        int x = std::max(0, (width - total) / 2);
        for (QWidget *c : row) {
            const QSize s = c->sizeHint();
            const QRect r = place(
                QRect(x, y + (height - s.height()) / 2, std::min(s.width(), width), s.height()));
            if (apply)
                c->setGeometry(r);
            x += s.width() + gap_;
        }
        y += height + gap_;
    }
    // Takes off the gap added after the last row: two rows of 30 with a gap of 8 give 76 − 8 = 68.
    return std::max(0, y - gap_);
}

int MusicWrapRow::heightForWidth(int width) const
{
    return arrange(width, false);
}

// Prefers everything side by side: 90, 80 and 60 with a gap of 8 give 246, a width at which
// arrange() does not wrap.
QSize MusicWrapRow::sizeHint() const
{
    int w = 0;
    for (QWidget *c : children_)
        if (!c->isHidden())
            w += c->sizeHint().width() + gap_;
    w = std::max(0, w - gap_);
    return QSize(w, arrange(w, false));
}

// The narrowest useful width is that of the widest visible child; the height is what the rows take
// when wrapped at that width.
QSize MusicWrapRow::minimumSizeHint() const
{
    int w = 0;
    for (QWidget *c : children_)
        if (!c->isHidden())
            w = std::max(w, c->sizeHint().width());
    return QSize(w, arrange(w, false));
}

void MusicWrapRow::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

// ---- MusicTrackList ---------------------------------------------------------------

MusicTrackList::MusicTrackList(int rowHeight, qreal fontSize, QWidget *parent)
    : QWidget(parent)
    , rowHeight_(rowHeight)
    , fontSize_(fontSize)
{
    // Without tracking, move events arrive only while a button is held and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Replaces the whole list and fixes the height to fit all rows, so scrolling is left to whatever
// holds the widget. A `current` outside the list simply highlights no row.
void MusicTrackList::setTracks(const QStringList &titles, int current, bool playing)
{
    titles_ = titles;
    current_ = current;
    playing_ = playing;
    setFixedHeight(rowHeight_ * int(titles_.size()));
    update();
}

QString MusicTrackList::iconAt(int row) const
{
    return row == current_ && playing_ ? QStringLiteral("equalizer") : QStringLiteral("music_note");
}

QColor MusicTrackList::colorAt(int row) const
{
    return ui::argb(row == current_ ? palette::kGold : palette::kPink);
}

QRect MusicTrackList::rowRect(int row) const
{
    return QRect(0, row * rowHeight_, width(), rowHeight_);
}

QSize MusicTrackList::sizeHint() const
{
    return QSize(200, rowHeight_ * int(titles_.size()));
}

// Gives the row under a point, or -1 outside the rows. Negative heights need their own check
// because integer division rounds towards zero: with 40 px rows, y = -5 would otherwise count as
// row 0.
int MusicTrackList::rowAt(QPoint pos) const
{
    if (pos.x() < 0 || pos.x() >= width() || pos.y() < 0)
        return -1;
    const int row = pos.y() / rowHeight_;
    return row < titles_.size() ? row : -1;
}

void MusicTrackList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = theme::cairo(fontSize_, 700);
    p.setFont(font);
    const ui::Mirror place(this);
    // Only rows touching the exposed area are painted, which keeps long lists cheap. With 40 px
    // rows, an area from y = 100 to 199 covers rows 2 to 4. An empty list makes `last` -1 and the
    // loop does not run.
    const int first = std::max(0, event->rect().top() / rowHeight_);
    const int last = std::min(int(titles_.size()) - 1, event->rect().bottom() / rowHeight_);
    for (int row = first; row <= last; ++row) {
        const QRect r = rowRect(row);
        if (row == hover_) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::argb(kRowHover));
            p.drawRoundedRect(r, kRowRadius, kRowRadius);
        }
        const QRectF icon =
            place(QRectF(kRowPad, r.top() + (rowHeight_ - kRowIcon) / 2.0, kRowIcon, kRowIcon));
        const QRectF text =
            place(QRectF(kRowPad + kRowIcon + kRowIconGap, r.top(),
                         width() - 2 * kRowPad - kRowIcon - kRowIconGap, rowHeight_));
        ui::drawIcon(p, icon, iconAt(row), colorAt(row));
        p.setPen(row == current_ ? ui::argb(palette::kGoldLight) : ui::argb(palette::kTextPrimary));
        // Measured with the same font the painter uses, so a shortened title fits its box.
        const QString elided =
            QFontMetrics(font).elidedText(titles_.at(row), Qt::ElideRight, int(text.width()));
        // Titles keep their own direction (English names too) but start at the start side.
        p.drawText(text, place.start(), elided);
    }
}

void MusicTrackList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Repaints only when the pointer enters another row, not on every move.
    if (row != hover_) {
        hover_ = row;
        update();
    }
}

void MusicTrackList::leaveEvent(QEvent *)
{
    hover_ = -1;
    update();
}

// The row under the pointer at release decides, so dragging off the list before letting go chooses
// nothing. current_ stays as it is; the highlight moves when the owner calls setTracks().
void MusicTrackList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().toPoint());
    if (row >= 0)
        Q_EMIT trackChosen(row);
}

// ---- MusicVolumeRow ---------------------------------------------------------------

MusicVolumeRow::MusicVolumeRow(Percent percent, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *speaker = new QLabel(this);
    speaker->setPixmap(ui::iconPixmap(QStringLiteral("volume_up"), kVolumeIcon,
                                      ui::argb(palette::kTextSecondary), devicePixelRatioF()));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("musicVolumeSlider"));
    // QSlider holds whole numbers only, so 0 … 1 is mapped to 0 … 1000, in steps of a tenth of a
    // percent.
    slider_->setRange(0, kVolumeSteps);
    slider_->setFocusPolicy(Qt::NoFocus);
    percent_ = new QLabel(this);
    percent_->setFont(theme::cairo(kVolumeFont, 800));
    percent_->setObjectName(QStringLiteral("musicVolumePercent"));
    // Set before the label is first styled; a later change of the property would need the style to
    // be applied again.
    percent_->setProperty("gold", percent == Percent::Gold);
    // Reserves room for the widest usual text, so the slider keeps its length as the number gains
    // digits. The font must already be set for this measurement.
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    percent_->setAlignment(Qt::AlignCenter);
    row->addWidget(speaker);
    row->addWidget(slider_, 1);
    row->addWidget(percent_);
    // Runs for changes made through the slider: position 456 becomes 0.456, the label shows "46%"
    // and the owner is told.
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        const double volume = double(v) / kVolumeSteps;
        percent_->setText(musicVolumeLabel(volume));
        Q_EMIT volumeChosen(volume);
    });
}

void MusicVolumeRow::setVolume(double volume)
{
    // Keeps valueChanged from firing, so a volume set by the owner does not come back as
    // volumeChosen. The handler that updates the label is silenced too, which is why the text is
    // set by hand below.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround(volume * kVolumeSteps)));
    percent_->setText(musicVolumeLabel(volume));
}

QString MusicVolumeRow::percentText() const
{
    return percent_->text();
}

// ---- MusicArtTile and the dialog frame ------------------------------------------

MusicArtTile::MusicArtTile(int size, QColor from, QColor to, QWidget *parent)
    : QWidget(parent)
    , from_(from)
    , to_(to)
{
    setFixedSize(size, size);
}

void MusicArtTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Runs corner to corner, from the top left to the bottom right.
    QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
    fill.setColorAt(0, from_);
    fill.setColorAt(1, to_);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
    // A 56 px tile gets a 28 px icon starting at 14.
    const qreal icon = width() * kTileIconShare;
    ui::drawIcon(p, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                 QStringLiteral("headphones"), ui::argb(palette::kTextPrimary));
}

// The caller fills the returned frame and must delete it when no parent is given.
ui::DialogFrame *musicDialogFrame(QColor edge, QWidget *parent)
{
    auto *frame = new ui::DialogFrame(
        {ui::argb(palette::kPanelFill), {}, edge, kDialogEdge, kDialogRadius}, parent);
    // Lets what lies behind show through outside the rounded corners.
    frame->setAttribute(Qt::WA_TranslucentBackground);
    // Set explicitly, so the dialogs read right to left whatever direction the parent or
    // application uses.
    frame->setLayoutDirection(Qt::RightToLeft);
    return frame;
}

} // namespace tilmo
