/*
 * Paints two lists, sessions with sanction and mute buttons and bans with an unban button, without
 * a widget for each row. Records go into LazyRows, which turns one into display texts when the row
 * is first read. targets() gives a row's button areas, paintRow() draws the buttons in the same
 * places, and activate() turns a button's id into a signal carrying the original record. Positions
 * are worked out from the reading edge and then mirrored. While busy_ is set the buttons are
 * dimmed and activate() does nothing.
 */
#include "admin/moderation_lists.h"

#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/admin_roles.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/rtl.h"

#include <QFontMetrics>
#include <QPainter>

namespace tilmo::admin {

using namespace moderationlists;

namespace {
constexpr const char *kSanctionTip = "طرد / حظر";
constexpr const char *kMuteTip = "منع الكتابة";
constexpr const char *kUnban = "فك الحظر";

QFont nameFont()
{
    return ui::cairo(kNameSize, 800);
}
QFont lineFont()
{
    return ui::cairo(kLineSize, 500);
}
QFont unbanFont()
{
    return ui::cairo(13, 700);
}

void paintRowFill(QPainter &p, const QRect &box)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ui::argb(kit::kRowFill));
    p.drawRoundedRect(QRectF(box), kRowRadius, kRowRadius);
}

// One line from the reading edge, cut with an ellipsis.
void paintLine(QPainter &p, const ui::Mirror &mirror, const QRectF &logical, const QString &text,
               const QFont &font, const QColor &color)
{
    // The text is measured with the font it is drawn in; otherwise the ellipsis would fall in the
    // wrong place.
    p.setFont(font);
    p.setPen(color);
    p.drawText(mirror(logical), ui::startAlignment(mirror.rtl()),
               QFontMetrics(font).elidedText(text, Qt::ElideRight, int(logical.width())));
}
} // namespace

SessionRow sessionRow(const QJsonObject &record)
{
    const AdminSessionRecord s(record);
    SessionRow r;
    // Kept whole because activate() sends the record, not the texts made from it.
    r.record = record;
    r.nickname = s.nickname();
    // A role without a colour of its own is written in white here.
    r.nameColor = adminRoleColor(s.roleCode(), Qt::white);
    const QString title = adminRoleTitle(s.roleCode());
    // With an address the line reads role, address, then the country in brackets, "-" standing in
    // for a missing one. Without an address only the role is written, even if a country is known.
    if (const auto ip = s.ip())
        r.details = bidi::rtlArgs(QStringLiteral("%1  •  %2 (%3)"),
                                  {title, *ip, s.countryCode().value_or(QStringLiteral("-"))});
    else
        r.details = bidi::rtlArgs(QStringLiteral("%1"), {title});
    return r;
}

SessionList::SessionList(QWidget *parent)
    : PaintedList(parent)
{
    setObjectName(QStringLiteral("sessionList"));
    setLayoutDirection(Qt::RightToLeft);
    setRowGap(kRowGap);
}

void SessionList::setSessions(QList<QJsonObject> records, bool maySanction, bool mayMute)
{
    // Nothing is converted yet: sessionRow() runs for a record when its row is first read through
    // at(). The permissions are stored before relayout(), since they decide which buttons a row
    // has.
    rows_.assign(std::move(records), &sessionRow);
    maySanction_ = maySanction;
    mayMute_ = mayMute;
    relayout();
}

void SessionList::setRows(QList<SessionRow> rows, bool maySanction, bool mayMute)
{
    rows_.assign(std::move(rows));
    maySanction_ = maySanction;
    mayMute_ = mayMute;
    relayout();
}

void SessionList::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    // Being busy changes neither heights nor positions, so a repaint is enough and relayout() is
    // not needed.
    viewport()->update();
}

// An action's position in this list is its target id, so targets(), paintRow() and activate() must
// all use the same order. If only muting is allowed, Mute has id 0. A row out of range has no
// actions.
QList<SessionList::Action> SessionList::actionsOf(int row) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    QList<Action> out;
    if (maySanction_)
        out.append(Action::Sanction);
    if (mayMute_)
        out.append(Action::Mute);
    return out;
}

int SessionList::rowHeight(int, int) const
{
    return kSessionRowHeight;
}

QList<PaintedList::Target> SessionList::targets(int row, const QRect &box) const
{
    const ui::Mirror mirror(ui::isRtl(this), box.width());
    const QList<Action> actions = actionsOf(row);
    // Only the size of `box` is used, so the areas are relative to the row's corner. No gap
    // follows the last button, hence the gap given back in `x`: two buttons of, say, 30 with a gap
    // of 4 take 2 * 34 - 4 = 64.
    QList<Target> out;
    // The buttons stand at the trailing end, in reading order.
    int x = box.width() - kPadEnd - int(actions.size()) * (kButton + kButtonGap) + kButtonGap;
    const int y = (box.height() - kButton) / 2;
    for (int i = 0; i < actions.size(); ++i) {
        const QString tip =
            QString::fromUtf8(actions[i] == Action::Sanction ? kSanctionTip : kMuteTip);
        out.append({i, mirror(QRect(x, y, kButton, kButton)), !busy_, tip});
        x += kButton + kButtonGap;
    }
    return out;
}

void SessionList::paintRow(QPainter &p, int row, const QRect &box, int hovered) const
{
    const SessionRow &r = rows_.at(row);
    const ui::Mirror mirror(ui::isRtl(this), box.width());
    paintRowFill(p, box);
    const QList<Action> actions = actionsOf(row);
    // Here each button counts with a full gap, one more than targets() uses, so the text ends
    // kButtonGap + kTextGap before the first button.
    const int buttons = int(actions.size()) * (kButton + kButtonGap);
    // A very narrow list gives a width of zero rather than a negative one.
    const qreal textWidth = std::max(0, box.width() - kPadStart - kPadEnd - buttons - kTextGap);
    paintLine(p, mirror, QRectF(kPadStart, 8, textWidth, 22), r.nickname, nameFont(), r.nameColor);
    paintLine(p, mirror, QRectF(kPadStart, 30, textWidth, 18), r.details, lineFont(),
              ui::argb(kit::kDim));
    // These rectangles are already mirrored and must not go through `mirror` again.
    const QList<Target> ts = targets(row, box);
    for (int i = 0; i < ts.size(); ++i) {
        const bool sanction = actions[i] == Action::Sanction;
        const QColor color = ui::argb(sanction ? kit::kRed : kit::kOrange);
        // Saved and restored for each button so that the opacity does not leak into what is
        // painted next.
        p.save();
        if (busy_)
            p.setOpacity(kDisabledOpacity);
        if (hovered == i && !busy_) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::withAlpha(color, kHoverAlpha));
            p.drawEllipse(QRectF(ts[i].rect));
        }
        ui::drawIcon(p, QRectF(ts[i].rect).adjusted(7, 7, -7, -7),
                     sanction ? QStringLiteral("gavel") : QStringLiteral("speaker_notes_off"),
                     color);
        p.restore();
    }
}

void SessionList::activate(int row, int id)
{
    const QList<Action> actions = actionsOf(row);
    // This also covers a bad row: its action list is empty, so no id passes and rows_.at(), which
    // does not check its index, is not reached.
    if (busy_ || id < 0 || id >= actions.size())
        return;
    Q_EMIT actionTapped(rows_.at(row).record, actions[id]);
}

BanRow banRow(const QJsonObject &record)
{
    const SanctionRecord ban(record);
    BanRow r;
    r.record = record;
    // A ban without a nickname is titled by its kind.
    r.title = ban.targetNickname().value_or(ban.kind());
    r.subtitle =
        bidi::rtlArgs(QStringLiteral("%1 • %2"), {ban.kind(), ban.reason().value_or(QString())});
    return r;
}

BanList::BanList(QWidget *parent)
    : PaintedList(parent)
{
    setObjectName(QStringLiteral("banList"));
    setLayoutDirection(Qt::RightToLeft);
    setRowGap(kRowGap);
}

void BanList::setBans(QList<QJsonObject> records)
{
    rows_.assign(std::move(records), &banRow);
    relayout();
}

void BanList::setRows(QList<BanRow> rows)
{
    rows_.assign(std::move(rows));
    relayout();
}

void BanList::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    viewport()->update();
}

int BanList::rowHeight(int, int) const
{
    return kBanRowHeight;
}

// Unmirrored, so that paintRow() can measure the text's room from its left edge; callers mirror it
// before drawing or hit testing. The width follows the label in its own font, with kUnbanPadX on
// both sides.
QRect BanList::unbanRect(int width) const
{
    const int w =
        QFontMetrics(unbanFont()).horizontalAdvance(QString::fromUtf8(kUnban)) + 2 * kUnbanPadX;
    return QRect(width - kPadEnd - w, (kBanRowHeight - kButton) / 2, w, kButton);
}

QList<PaintedList::Target> BanList::targets(int, const QRect &box) const
{
    const ui::Mirror mirror(ui::isRtl(this), box.width());
    // The row is ignored because each ban has the same single button, with id 0, the id that
    // paintRow() and activate() compare against.
    return {{0, mirror(unbanRect(box.width())), !busy_, {}}};
}

void BanList::paintRow(QPainter &p, int row, const QRect &box, int hovered) const
{
    const BanRow &r = rows_.at(row);
    const ui::Mirror mirror(ui::isRtl(this), box.width());
    paintRowFill(p, box);
    const QRect button = unbanRect(box.width());
    const qreal textWidth = std::max(0, button.left() - kTextGap - kPadStart);
    paintLine(p, mirror, QRectF(kPadStart, 7, textWidth, 22), r.title, ui::cairo(14, 700),
              Qt::white);
    paintLine(p, mirror, QRectF(kPadStart, 29, textWidth, 18), r.subtitle, lineFont(),
              ui::argb(kit::kDim));
    const QColor green = ui::argb(kit::kGreen);
    p.save();
    if (busy_)
        p.setOpacity(kDisabledOpacity);
    const QRectF b = mirror(QRectF(button));
    if (hovered == 0 && !busy_) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(green, kHoverAlpha));
        p.drawRoundedRect(b, 12, 12);
    }
    p.setFont(unbanFont());
    p.setPen(green);
    p.drawText(b, Qt::AlignCenter, QString::fromUtf8(kUnban));
    p.restore();
}

void BanList::activate(int row, int id)
{
    // The row has to be checked here, since the button does not depend on it and rows_.at() does
    // not check its index.
    if (busy_ || id != 0 || row < 0 || row >= rows_.size())
        return;
    Q_EMIT unbanTapped(rows_.at(row).record);
}

} // namespace tilmo::admin
