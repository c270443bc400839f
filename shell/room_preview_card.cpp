/*
 * Reduces a room record to display values once, when the card is built, and paints them as a
 * fixed-width panel with a header row, up to two lines of description and a footer row. sizeHint()
 * and paintEvent() work out the vertical layout separately, from the same constants and the same
 * wrapping helper, so a change to a gap or row height has to reach both. Positions are computed as
 * if reading ran left to right, and each box is mirrored just before it is drawn. The badge on a
 * live room is the exception: its inside keeps one order in both directions.
 */
#include "shell/room_preview_card.h"

#include "platform/base/bidi_text.h"
#include "platform/base/json_text.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace tilmo {

namespace preview {
// The panel is always this wide; with kPadding on both sides the content gets 331.2 − 36 = 295.2.
constexpr qreal kWidth = 331.2;
// Empty strip above the panel but inside the widget: sizeHint() adds it to the height and
// paintEvent() starts the panel below it.
constexpr qreal kTopMargin = 14;
constexpr qreal kPadding = 18;
constexpr qreal kRadius = 20;
constexpr qreal kBorderWidth = 1.4;
constexpr quint32 kBorderGold = 0xCCFFD56B;
constexpr quint32 kBorderPurple = 0xCC9C4DFF;
constexpr quint32 kFillTop = 0xEB160C33;
constexpr quint32 kFillBottom = 0xEB0A0620;
constexpr quint32 kGlow = 0x557B2CBF;
constexpr qreal kGlowBlur = 18;
constexpr qreal kHeaderHeight = 30;
constexpr qreal kCupIcon = 22;
constexpr quint32 kCupColor = palette::kGold;
constexpr qreal kInlineGap = 8;
constexpr qreal kNameSize = 17;
constexpr qreal kBadgeHeight = 22;
constexpr qreal kBadgePadH = 9;
// Half of kBadgeHeight, which makes the badge ends full half circles.
constexpr qreal kBadgeRadius = 11;
constexpr qreal kLiveDot = 6;
constexpr qreal kLiveSize = 10;
constexpr quint32 kLiveFill = 0xFFE5304D;
constexpr quint32 kLiveText = palette::kTextPrimary;
constexpr qreal kCyanBadgeSize = 11;
constexpr quint32 kCyanFill = 0x2635D9FF;
constexpr quint32 kCyanBorder = 0x9935D9FF;
constexpr quint32 kCyanText = palette::kAccentText;
constexpr qreal kSectionGap = 10;
constexpr qreal kDescriptionSize = 13.5;
// Multiplies the font's measured height, not kDescriptionSize, both when the height is reserved
// and when the lines are painted.
constexpr qreal kDescriptionLineHeight = 1.45;
constexpr int kDescriptionLines = 2;
constexpr quint32 kDescriptionColor = 0xC8FFFFFF;
constexpr qreal kFooterGap = 14;
constexpr qreal kFooterHeight = 22;
constexpr qreal kFooterIcon = 15;
constexpr qreal kFooterIconGap = 4;
constexpr qreal kFooterSize = 11.5;
constexpr quint32 kMicColor = palette::kGoldCream;
constexpr quint32 kOnlineColor = palette::kSuccess;
constexpr quint32 kSoundColor = palette::kAccent;
constexpr const char *kDefaultMicrophones = "4";
constexpr qsizetype kMaxDescription = 600; // two lines at most are shown
} // namespace preview

using namespace preview;

// Takes a snapshot: the result keeps no link to `room`, so later changes to the room need a new
// RoomPreview.
RoomPreview RoomPreview::of(const RoomInfo &room)
{
    RoomPreview out;
    out.name = drawnText(room.name());
    out.online = room.onlineCount();
    const QJsonValue mics = room.value(QStringLiteral("mic_count"));
    // Only a missing or null count falls back to the default; a stored value of another kind is
    // shown as its text, without a check that it is a number.
    out.microphones = mics.isUndefined() || mics.isNull() ? QString::fromLatin1(kDefaultMicrophones)
                                                          : jsonText(mics);
    // Trimmed before the emptiness test, so a description of nothing but white space also ends up
    // as the welcome text.
    out.description = drawnText(trimUnicode(room.description()), kMaxDescription);
    if (out.description.isEmpty())
        out.description = QString::fromUtf8(kWelcome);
    out.isProtected = room.isProtected();
    out.closed = room.closed();
    return out;
}

// The order decides which state wins: a closed room with one person online still says "LIVE", and
// a closed, protected room with nobody online says closed.
QString RoomPreview::badge() const
{
    if (live())
        return QString::fromLatin1(kLive);
    if (closed)
        return QString::fromUtf8(kClosedBadge);
    return QString::fromUtf8(isProtected ? kProtectedBadge : kOpenBadge);
}

QString RoomPreview::microphonesText() const
{
    return bidi::rtlArgs(QString::fromUtf8(kMicsText), {microphones});
}

QString RoomPreview::onlineText() const
{
    return bidi::rtlArgs(QString::fromUtf8(kOnlineText), {QString::number(online)});
}

namespace {

// Wrapping, height and painting all take the font from here; if one of them used another, lines
// would be cut or spill over the padding.
QFont descriptionFont()
{
    return theme::cairo(kDescriptionSize, 600);
}

qreal innerWidth()
{
    return kWidth - 2 * kPadding;
}

// The description cut to two lines, the second ending in an ellipsis when text is left.
QStringList descriptionLines(const QString &text, Qt::LayoutDirection direction)
{
    const QFont font = descriptionFont();
    QString laid = text;
    // QTextLayout breaks a line at LineSeparator, not at a newline. The swap is one character for
    // one, so the offsets collected below stay valid for `laid`.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Start and length of every line of the text, not just the two shown: having more than two
    // spans is how the code below knows that text is left over.
    QList<QPair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(innerWidth());
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    QStringList lines;
    const QFontMetricsF metrics(font);
    for (int i = 0; i < spans.size() && i < kDescriptionLines; ++i) {
        const bool last = i == kDescriptionLines - 1 && spans.size() > kDescriptionLines;
        const QString part =
            last ? laid.mid(spans[i].first) : laid.mid(spans[i].first, spans[i].second);
        // simplified() turns the line breaks still inside the remainder into spaces, so it can be
        // measured and drawn as one line.
        lines << (last ? metrics.elidedText(part.simplified(), Qt::ElideRight, innerWidth())
                       : part.trimmed());
    }
    return lines;
}

} // namespace

RoomPreviewCard::RoomPreviewCard(RoomInfo room, QWidget *parent)
    : QWidget(parent)
    , preview_(RoomPreview::of(room))
{
    setObjectName(QStringLiteral("roomPreviewCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(preview_.name);
}

// Reserves at least one line, matching the blank line paintEvent() steps over when there is none.
// Wrapping follows the layout direction, so the result belongs to the widget's current one.
qreal RoomPreviewCard::descriptionHeight() const
{
    const int lines = int(descriptionLines(preview_.description, layoutDirection()).size());
    return std::max(1, lines) * QFontMetricsF(descriptionFont()).height() * kDescriptionLineHeight;
}

QSize RoomPreviewCard::sizeHint() const
{
    // Everything but the description adds up to 14 + 36 + 30 + 10 + 14 + 22 = 126. Rounding up
    // keeps the last fraction of a pixel from being cut.
    const qreal h = kTopMargin + 2 * kPadding + kHeaderHeight + kSectionGap + descriptionHeight() +
                    kFooterGap + kFooterHeight;
    return {int(std::ceil(kWidth)), int(std::ceil(h))};
}

void RoomPreviewCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Boxes are worked out from the reading start; this turns them right to left.
    const ui::Mirror place(this);
    const qreal outer = width();
    const Qt::Alignment leading = Qt::AlignVCenter | Qt::AlignLeft;

    // Centred because the widget is a little wider than the panel: a width of 332 leaves 0.4 on
    // each side.
    const QRectF panel((outer - kWidth) / 2, kTopMargin, kWidth, height() - kTopMargin);
    // A pen paints half its width on either side of the path, so moving the path in by 0.7 keeps
    // the whole 1.4 border inside the panel.
    const QRectF frame =
        panel.adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, kRadius, kRadius);
    // Drawn before the panel, so that the fill and border lie on top of the glow.
    ui::drawShadow(p, shape, ui::argb(kGlow), kGlowBlur);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, ui::argb(kFillTop));
    fill.setColorAt(1, ui::argb(kFillBottom));
    QLinearGradient border(frame.topLeft(), frame.bottomRight());
    border.setColorAt(0, ui::argb(kBorderGold));
    border.setColorAt(0.55, ui::argb(kBorderPurple));
    border.setColorAt(1, ui::argb(kBorderGold));
    p.setPen(QPen(QBrush(border), kBorderWidth));
    p.setBrush(fill);
    p.drawPath(shape);

    const qreal left = panel.left() + kPadding;
    const qreal inner = innerWidth();
    qreal y = panel.top() + kPadding;

    // Header: cup, name, one badge at the end.
    const QString badge = preview_.badge();
    const bool live = preview_.live();
    const QFont badgeFont =
        live ? theme::orbitron(kLiveSize, 800) : theme::cairo(kCyanBadgeSize, 800);
    const qreal badgeText = QFontMetricsF(badgeFont).horizontalAdvance(badge);
    // A live badge also holds the dot and half a gap: a word 30 wide gives 18 + 30 + 6 + 4 = 58.
    const qreal badgeW = 2 * kBadgePadH + badgeText + (live ? kLiveDot + kInlineGap / 2 : 0);
    const QRectF cup(left, y + (kHeaderHeight - kCupIcon) / 2, kCupIcon, kCupIcon);
    ui::drawIcon(p, place(cup), QStringLiteral("emoji_events"), ui::argb(kCupColor));
    const qreal nameX = cup.right() + kInlineGap;
    // The badge keeps its full width and the name gets what remains: with a badge of 58 that is
    // 295.2 − 58 − 8 − 30 = 199.2. The lower bound of 0 covers a badge so wide that nothing
    // remains.
    const QRectF nameBox(nameX, y, std::max<qreal>(0, left + inner - badgeW - kInlineGap - nameX),
                         kHeaderHeight);
    const QFont nameFont = theme::cairo(kNameSize, 900);
    p.setFont(nameFont);
    p.setPen(Qt::white);
    p.drawText(place(nameBox), leading,
               QFontMetricsF(nameFont).elidedText(preview_.name, Qt::ElideRight, nameBox.width()));
    const QRectF badgeBox(left + inner - badgeW, y + (kHeaderHeight - kBadgeHeight) / 2, badgeW,
                          kBadgeHeight);
    // Already mirrored, so what goes inside the badge is placed from this box directly; passing it
    // through `place` again would move it to the other side.
    const QRectF badgePlaced = place(badgeBox);
    p.setPen(live ? QPen(Qt::NoPen) : QPen(ui::argb(kCyanBorder), 1));
    p.setBrush(ui::argb(live ? kLiveFill : kCyanFill));
    p.drawRoundedRect(badgePlaced, kBadgeRadius, kBadgeRadius);
    p.setFont(badgeFont);
    if (live) {
        // "LIVE" reads left to right whatever the direction: dot, then the word.
        const QRectF dot(badgePlaced.left() + kBadgePadH, badgePlaced.center().y() - kLiveDot / 2,
                         kLiveDot, kLiveDot);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::argb(kLiveText));
        p.drawEllipse(dot);
        p.setPen(ui::argb(kLiveText));
        p.drawText(QRectF(dot.right() + kInlineGap / 2, badgePlaced.top(), badgeText,
                          badgePlaced.height()),
                   Qt::AlignCenter, badge);
    } else {
        p.setPen(ui::argb(kCyanText));
        p.drawText(badgePlaced, Qt::AlignCenter, badge);
    }
    y += kHeaderHeight + kSectionGap;

    // Description, two lines at most.
    const QFont descFont = descriptionFont();
    const qreal lineH = QFontMetricsF(descFont).height() * kDescriptionLineHeight;
    p.setFont(descFont);
    p.setPen(ui::argb(kDescriptionColor));
    const QStringList lines = descriptionLines(preview_.description, layoutDirection());
    for (const QString &line : lines) {
        p.drawText(place(QRectF(left, y, inner, lineH)), leading, line);
        y += lineH;
    }
    // Keeps the footer at the height descriptionHeight() reserved when there are no lines.
    if (lines.isEmpty())
        y += lineH;
    y += kFooterGap;

    // Footer: three items spread over the width.
    struct Item
    {
        const char *icon;
        QString text;
        quint32 color;
    };
    const Item items[] = {{"mic", preview_.microphonesText(), kMicColor},
                          {"people", preview_.onlineText(), kOnlineColor},
                          {"headphones", QString::fromUtf8(kSound), kSoundColor}};
    const QFont footFont = theme::cairo(kFooterSize, 800);
    const QFontMetricsF footMetrics(footFont);
    // All three widths are needed before the first item is drawn, since the gap between items
    // depends on their sum.
    qreal widths[3];
    qreal total = 0;
    for (int i = 0; i < 3; ++i) {
        widths[i] = kFooterIcon + kFooterIconGap + footMetrics.horizontalAdvance(items[i].text);
        total += widths[i];
    }
    // Three items have two gaps between them, so the first item starts at one edge and the last
    // ends at the other: a total of 235.2 leaves 60, or 30 for each gap. When the items are wider
    // than the row the gap is 0 and they follow one another directly.
    const qreal spare = std::max<qreal>(0, (inner - total) / 2);
    qreal x = left;
    p.setFont(footFont);
    for (int i = 0; i < 3; ++i) {
        const QRectF icon(x, y + (kFooterHeight - kFooterIcon) / 2, kFooterIcon, kFooterIcon);
        ui::drawIcon(p, place(icon), QString::fromLatin1(items[i].icon), ui::argb(items[i].color));
        const QRectF text(icon.right() + kFooterIconGap, y,
                          widths[i] - kFooterIcon - kFooterIconGap, kFooterHeight);
        p.setPen(ui::argb(items[i].color));
        p.drawText(place(text), leading, items[i].text);
        x += widths[i] + spare;
    }
}

} // namespace tilmo
