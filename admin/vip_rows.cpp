/*
 * Lays out and paints the account rows of the VIP tab and answers taps on their buttons. The
 * geometry of a row is worked out in one place, as if left to right; the row's height, its
 * painting and its tap targets all come from it, and the last two mirror it for right to left. A
 * button's position in the list from actionsOf is also its id for hovering and tapping. While the
 * list is busy, only the profile button stays usable.
 */
#include "admin/vip_rows.h"

#include "admin/admin_roles.h"
#include "platform/io/network_image.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/rtl.h"
#include "shell/theme.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

namespace tilmo::admin {

using namespace viprows;

namespace {
constexpr const char *kProfileTip = "معاينة البروفايل";
constexpr const char *kRevokeTip = "إلغاء VIP";
constexpr const char *kRenewLabel = "تجديد / تعديل";
constexpr const char *kActivateLabel = "تفعيل VIP";
constexpr const char *kMissing = "—";
constexpr int kBadgeGap = 6;

QFont nameFont()
{
    return theme::cairo(kNameSize, 800);
}
QFont textFont()
{
    return theme::cairo(kTextSize, 600);
}
QFont buttonFont()
{
    return theme::cairo(kButtonTextSize, 800);
}

// An empty value is shown as a dash. The second mark closes the isolate, so the text after it
// returns to the direction of the line.
QString shown(const QString &value, bool isolate)
{
    const QString text = value.isEmpty() ? QString::fromUtf8(kMissing) : value;
    // First-strong isolate: the value lays out by its own direction.
    return isolate ? QChar(0x2068) + text + QChar(0x2069) : text;
}

QString date(const QString &value, bool isolate)
{
    // Left-to-right marks: "2025-03-07" stays in that order inside Arabic.
    return isolate ? QChar(0x200E) + value + QChar(0x200E) : value;
}

// Rounded up with a pixel to spare, so a name that fits is never cut by rounding.
int nameAdvance(const QFontMetrics &fm, const QString &name)
{
    return fm.horizontalAdvance(name) + 2;
}

QString grantLabel(const VipAccountView &v)
{
    return QString::fromUtf8(v.active ? kRenewLabel : kActivateLabel);
}

// Spreads the colours evenly: three of them sit at 0, 0.5 and 1. A single colour goes at 0, which
// avoids a division by zero, and an empty list leaves the gradient as it was.
void fillGradient(QLinearGradient &g, const QList<QColor> &stops)
{
    for (int i = 0; i < stops.size(); ++i)
        g.setColorAt(stops.size() == 1 ? 0 : qreal(i) / (stops.size() - 1), stops[i]);
}
} // namespace

// Active is tested before expired, so an active account shows its days even if it is also marked
// expired. With 8 days left the pill is green and with 7 it is amber, the same bound that
// expiringSoon uses.
VipPill vipStatusPill(const VipAccountView &v, bool forDisplay)
{
    if (v.active)
        return {QStringLiteral("متبقي ") + QString::number(v.daysLeft) + QStringLiteral(" يوم (") +
                    date(v.expiryDate, forDisplay) + QStringLiteral(")"),
                ui::argb(v.daysLeft > vipaccounts::kExpiringDays ? kGreen : kAmber)};
    if (v.expired)
        return {QStringLiteral("منتهي (") + date(v.expiryDate, forDisplay) + QStringLiteral(")"),
                ui::argb(kRed)};
    return {QStringLiteral("غير مشترك"), ui::argb(kNone)};
}

QString vipDetailsLine(const VipRow &r, bool forDisplay)
{
    // Each value is isolated on its own, so a room name in Latin letters cannot reorder the labels
    // around it.
    const bool i = forDisplay;
    return QStringLiteral("الغرفة: ") + shown(r.view.roomName, i) + QStringLiteral(" • الرتبة: ") +
           shown(r.roleTitle, i) + QStringLiteral(" • 👁 ") + shown(r.view.profileViews, i) +
           QStringLiteral(" • ❤️ ") + shown(r.view.likesCount, i);
}

VipRowList::VipRowList(QWidget *parent)
    : PaintedList(parent)
{
    setObjectName(QStringLiteral("vipRows"));
    // Painting and tap targets both take their mirroring from this direction.
    setLayoutDirection(Qt::RightToLeft);
    // A photo that arrives repaints the rows in view.
    connect(&NetworkImages::instance(), &NetworkImages::settled, viewport(),
            [this] { viewport()->update(); });
}

VipRow vipRow(const QJsonObject &record)
{
    VipAccountView view = vipAccountView(record);
    // Looked up once when the row is made and kept in it. Without a role code the title stays
    // empty and shows as a dash.
    QString title = view.roleCode.isEmpty() ? QString() : adminRoleTitle(view.roleCode);
    return {record, std::move(view), std::move(title)};
}

// Takes raw records and passes vipRow along as the way to make a row from one; setRows takes rows
// that are already made.
void VipRowList::setAccounts(QList<QJsonObject> records, QString baseUrl)
{
    rows_.assign(std::move(records), &vipRow);
    baseUrl_ = std::move(baseUrl);
    // Row heights depend on the name, the pill and the note, so new rows need a new layout.
    relayout();
}

void VipRowList::setRows(QList<VipRow> rows, QString baseUrl)
{
    rows_.assign(std::move(rows));
    baseUrl_ = std::move(baseUrl);
    relayout();
}

void VipRowList::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    // No size depends on the busy state, so a repaint is enough.
    viewport()->update();
}

// The order is part of the contract: 0 is the profile, 1 the grant and 2 the revoke, which only
// active accounts have. A row out of range has no actions.
QList<VipRowAction> VipRowList::actionsOf(int row) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    QList<VipRowAction> out{VipRowAction::Profile, VipRowAction::Grant};
    if (rows_.at(row).view.active)
        out.append(VipRowAction::Revoke);
    return out;
}

VipRowList::Geometry VipRowList::geometry(int row, int width) const
{
    const VipRow &r = rows_.at(row);
    Geometry g;
    const bool narrow = width < kNarrow;
    const QFontMetrics bfm(buttonFont());
    const int grantWidth = bfm.horizontalAdvance(grantLabel(r.view)) + 2 * kButtonPadX;
    const QList<VipRowAction> actions = actionsOf(row);
    // The second icon button and its gap count only when there is a third action.
    const int actionsWidth =
        kIconButton + kGap + grantWidth + (actions.size() > 2 ? kGap + kIconButton : 0);
    g.avatar = QRect(kPad, kPad, kAvatar, kAvatar);
    const int textLeft = kPad + kAvatar + kGap;
    // In a narrow row the text runs to the far padding, because the buttons go below it. In a wide
    // row it stops before them.
    const int textRight = narrow ? width - kPad : width - kPad - actionsWidth - kGap;
    // The height is filled in below, once the number of lines is known.
    g.text = QRect(textLeft, kPad, std::max(0, textRight - textLeft), 0);

    // The first line wraps its pill below the name when they do not fit side by side.
    const QFontMetrics nfm(nameFont());
    const QFontMetrics tfm(textFont());
    const QSizeF badge =
        r.view.active ? TilmoVipBadge::pillSize(r.view.tier, VipBadgeVariant::Compact) : QSizeF();
    const int pillWidth = tfm.horizontalAdvance(vipStatusPill(r.view, true).text) + 2 * kPillPadX;
    const int firstLine =
        nameAdvance(nfm, r.view.name) + kBadgeGap + int(badge.width()) + kBadgeGap + pillWidth;
    // With 200 pixels for the text, a name of 90, a badge of 40 and a pill of 80 need 222 with the
    // two gaps, so the pill wraps.
    g.pillWraps = firstLine > g.text.width();
    // The name and the details always take a line each. A wrapped pill and a note that is not
    // blank add one each, up to four.
    int lines = 2 + (g.pillWraps ? 1 : 0) + (r.view.note.trimmed().isEmpty() ? 0 : 1);
    const int textHeight = lines * kLine;
    g.text.setHeight(textHeight);
    int bottom = kPad + std::max(kAvatar, textHeight);
    int x = narrow ? textLeft : width - kPad - actionsWidth;
    // Beside the text, the buttons are centred on the taller of avatar and text block; in a narrow
    // row they start a gap below both.
    int y = narrow ? bottom + kGap : kPad + (std::max(kAvatar, textHeight) - kButtonHeight) / 2;
    for (VipRowAction a : actions) {
        const int w = a == VipRowAction::Grant ? grantWidth : kIconButton;
        g.actions.append(QRect(x, y, w, kButtonHeight));
        x += w + kGap;
    }
    // Only buttons placed below the text add to the height of the row.
    if (narrow)
        bottom = y + kButtonHeight;
    g.height = bottom + kPad;
    return g;
}

int VipRowList::rowHeight(int row, int width) const
{
    return geometry(row, width).height;
}

void VipRowList::paintRow(QPainter &p, int row, const QRect &box, int hovered) const
{
    const VipRow &r = rows_.at(row);
    const VipAccountView &v = r.view;
    const Geometry g = geometry(row, box.width());
    const ui::Mirror mirror(ui::isRtl(this), box.width());
    const TilmoVipPalette &look = vipPaletteFor(v.tier);

    const qreal edge = v.active ? kActiveBorderWidth : kPlainBorderWidth;
    // The pen is centred on its path, so moving in by half its width keeps the whole border inside
    // the row.
    const QRectF frame = QRectF(box).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    QLinearGradient fill(frame.topLeft(), frame.topRight());
    if (v.active)
        fillGradient(fill, look.cardGradient);
    else
        fillGradient(fill, {ui::argb(kPlainTop), ui::argb(kPlainEnd)});
    p.setPen(QPen(
        v.active ? ui::withAlpha(look.accent, kActiveBorderAlpha) : ui::argb(kPlainBorder), edge));
    p.setBrush(fill);
    p.drawRoundedRect(frame, kRadius, kRadius);

    const VipAvatarLook avatar{v.tier, 1, v.photo, baseUrl_, qreal(kAvatar)};
    // The whole rectangle is mirrored before its corner is taken; mirroring the corner alone would
    // be off by the avatar's width.
    TilmoVipAvatar::paint(p, mirror(QRectF(g.avatar)).topLeft(), avatar);

    // First line: name, badge, pill.
    const QFontMetrics nfm(nameFont());
    const QFontMetrics tfm(textFont());
    const int textLeft = g.text.left();
    const int textWidth = g.text.width();
    const VipPill pill = vipStatusPill(v, true);
    const int pillWidth = tfm.horizontalAdvance(pill.text) + 2 * kPillPadX;
    const QSizeF badge =
        v.active ? TilmoVipBadge::pillSize(v.tier, VipBadgeVariant::Compact) : QSizeF();
    // Subtracts the same parts that geometry adds up. When the pill stays on this line the name is
    // therefore known to fit; when it wraps, only the badge takes room and a longer name is cut
    // with an ellipsis.
    const int nameRoom =
        textWidth - int(badge.width()) - kBadgeGap - (g.pillWraps ? 0 : pillWidth + kBadgeGap);
    const int nameWidth = std::min(nameAdvance(nfm, v.name), std::max(0, nameRoom));
    int y = g.text.top();
    p.setFont(nameFont());
    p.setPen(v.active ? look.lightText : QColor(Qt::white));
    p.drawText(mirror(QRectF(textLeft, y, nameWidth, kLine)), mirror.start(),
               nfm.elidedText(v.name, Qt::ElideRight, nameWidth));
    qreal x = textLeft + nameWidth + kBadgeGap;
    if (!badge.isEmpty()) {
        const QRectF b =
            mirror(QRectF(x, y + (kLine - badge.height()) / 2, badge.width(), badge.height()));
        TilmoVipBadge::paint(p, b.topLeft(), v.tier, VipBadgeVariant::Compact);
        x += badge.width() + kBadgeGap;
    }
    // This step down matches the extra line counted in geometry. If the two disagreed, the details
    // and the note would run past the height reserved for them.
    if (g.pillWraps) {
        x = textLeft;
        y += kLine;
    }
    // The box is never wider than the text column, even when its text measures more.
    const QRectF pillBox = mirror(
        QRectF(x, y + (kLine - kPillHeight) / 2.0, std::min(pillWidth, textWidth), kPillHeight));
    p.setPen(QPen(ui::withAlpha(pill.color, kPillEdgeAlpha), 1));
    p.setBrush(ui::withAlpha(pill.color, kPillFillAlpha));
    p.drawRoundedRect(pillBox, kPillHeight / 2.0, kPillHeight / 2.0);
    p.setPen(pill.color);
    // This font stays set for the details and the note, which are elided with the metrics of the
    // same font.
    p.setFont(textFont());
    p.drawText(pillBox, Qt::AlignCenter, pill.text);
    y += kLine;

    p.setPen(ui::argb(palette::kTextSecondary));
    p.drawText(mirror(QRectF(textLeft, y, textWidth, kLine)), mirror.start(),
               tfm.elidedText(vipDetailsLine(r, true), Qt::ElideRight, textWidth));
    y += kLine;
    // The same blank test as in geometry, so a line is drawn exactly when one was reserved.
    if (!v.note.trimmed().isEmpty()) {
        p.setPen(ui::argb(kNote));
        p.drawText(mirror(QRectF(textLeft, y, textWidth, kLine)), mirror.start(),
                   tfm.elidedText(QStringLiteral("💰 ") + v.note, Qt::ElideRight, textWidth));
    }

    const QList<VipRowAction> actions = actionsOf(row);
    for (int i = 0; i < actions.size(); ++i) {
        const QRectF b = mirror(QRectF(g.actions[i]));
        // A gated button is drawn faded and gets no hover look, even with the pointer on it.
        const bool gated = actions[i] != VipRowAction::Profile && busy_;
        const bool hover = hovered == i && !gated;
        // Saved for each button, so the lowered opacity of one does not carry over to the next.
        p.save();
        if (gated)
            p.setOpacity(kDisabledOpacity);
        // The grant is a filled pill with its label; the other two are round icon buttons that
        // differ in colour and icon.
        if (actions[i] == VipRowAction::Grant) {
            const QColor c = ui::argb(v.active ? kRenew : kActivate);
            p.setPen(Qt::NoPen);
            p.setBrush(hover ? c.lighter(115) : c);
            p.drawRoundedRect(b, kButtonHeight / 2.0, kButtonHeight / 2.0);
            p.setPen(Qt::white);
            p.setFont(buttonFont());
            p.drawText(b, Qt::AlignCenter, grantLabel(v));
        } else {
            const bool revoke = actions[i] == VipRowAction::Revoke;
            const QColor c = revoke ? ui::argb(kRevoke) : ui::argb(palette::kAccentPale);
            p.setPen(QPen(ui::withAlpha(c, hover ? 1.0 : kRoundEdgeAlpha), 1));
            p.setBrush(ui::withAlpha(c, hover ? kHoverFillAlpha : kRoundFillAlpha));
            p.drawEllipse(b.adjusted(0.5, 0.5, -0.5, -0.5));
            ui::drawIcon(
                p, b.adjusted(kRoundIconInset, kRoundIconInset, -kRoundIconInset, -kRoundIconInset),
                revoke ? QStringLiteral("cancel") : QStringLiteral("visibility"), c);
        }
        p.restore();
    }
}

QList<PaintedList::Target> VipRowList::targets(int row, const QRect &box) const
{
    // Uses the same geometry and mirroring as paintRow, so the areas that take a tap are the ones
    // the user sees.
    const Geometry g = geometry(row, box.width());
    const ui::Mirror mirror(ui::isRtl(this), box.width());
    const QList<VipRowAction> actions = actionsOf(row);
    QList<Target> out;
    for (int i = 0; i < actions.size(); ++i) {
        const VipRowAction a = actions[i];
        // Only the icon buttons get a tip, since the grant button already carries its text.
        const QString tip = a == VipRowAction::Profile  ? QString::fromUtf8(kProfileTip)
                            : a == VipRowAction::Revoke ? QString::fromUtf8(kRevokeTip)
                                                        : QString();
        // The profile stays open to a tap while an action runs.
        out.append({i, mirror(g.actions[i]), a == VipRowAction::Profile || !busy_, tip});
    }
    return out;
}

void VipRowList::activate(int row, int id)
{
    const QList<VipRowAction> actions = actionsOf(row);
    // The row may have changed since the tap was aimed: id 2 on an account that is no longer
    // active finds two actions and is ignored. A row out of range has none, so it ends here too.
    if (id < 0 || id >= actions.size())
        return;
    // Checked again besides the target's enabled flag, so a tap that arrives after the list became
    // busy starts nothing.
    if (actions[id] != VipRowAction::Profile && busy_)
        return;
    // Sends the record rather than the view, so the receiver can also read fields that the row
    // does not show.
    Q_EMIT actionTapped(rows_.at(row).record, actions[id]);
}

} // namespace tilmo::admin
