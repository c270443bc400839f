/*
 * Turns account records into cards, narrows them by a search text, and lays out, paints and
 * hit-tests each card by hand. accountCard reads a record into display values, and accountChips
 * derives the ordered chip row from a card and the viewer's rights. Painting, measuring and
 * tapping all go back to that row and know a chip by its index in it, so they must work from the
 * same card and rights. Positions are computed from the reading start and mirrored only when
 * something is drawn or handed out as a target.
 */
#include "admin/account_cards.h"

#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/admin_roles.h"
#include "platform/base/json_text.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/rtl.h"
#include "shell/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace tilmo::admin {

using namespace accountcards;

namespace {
constexpr const char *kActive = "🟢 نشط";
constexpr const char *kDisabled = "🔴 معطّل";
constexpr const char *kLockedOpen = "🔒 مقفول على جهاز واحد (";
constexpr const char *kFirstSignIn = "عند أول دخول";
constexpr int kIconGap = 4;
constexpr int kPillPadX = 8;
constexpr int kHeaderGap = 8;

QFont nameFont()
{
    return theme::cairo(kNameSize, 800);
}
QFont pillFont()
{
    return theme::cairo(kPillSize, 700);
}
QFont chipFont()
{
    return theme::cairo(kChipTextSize, 700);
}

// kLockedOpen already holds the opening bracket, which is closed here. A lock without an address
// yet shows the first sign-in wording inside the brackets instead.
QString lockText(const AccountCard &c)
{
    return QString::fromUtf8(kLockedOpen) + c.lockedIp.value_or(QString::fromUtf8(kFirstSignIn)) +
           QStringLiteral(")");
}

// A radius of half the height gives fully round ends. The painter's pen, brush and font stay
// changed afterwards, so the caller sets its own before drawing on, as paintRow does for the
// status text.
void paintPill(QPainter &p, const QRectF &box, const QString &text, const QColor &color,
               const QFont &font)
{
    p.setPen(QPen(ui::withAlpha(color, kChipEdgeAlpha), 1));
    p.setBrush(ui::withAlpha(color, kChipFillAlpha));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(color);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
}
} // namespace

// Works from the record alone, because setAccounts passes this function to the lazy rows as the
// maker of a card.
AccountCard accountCard(const QJsonObject &record)
{
    const AdminAccountRecord account(record);
    AccountCard c;
    c.record = record;
    c.nickname = account.nickname();
    c.roleCode = account.roleCode();
    c.roleTitle = adminRoleTitle(c.roleCode);
    // The lists draw a role without a colour of its own in white.
    c.roleColor = adminRoleColor(c.roleCode, Qt::white);
    c.enabled = account.enabled();
    c.ipLocked = account.ipLockEnabled();
    c.lockedIp = account.lockedIp();
    return c;
}

// The loop runs on after the limit is reached so that the count stays complete. With five matches
// and a limit of 3, three records are returned and `matched` receives 5, which tells the caller
// that the list was cut.
QList<QJsonObject> filterAccounts(const QJsonArray &accounts, const QString &query, qsizetype limit,
                                  qsizetype *matched)
{
    // The query is lowered once here and the texts are lowered in the loop, so the search ignores
    // case.
    const QString q = trimUnicode(query).toLower();
    QList<QJsonObject> out;
    qsizetype count = 0;
    for (const QJsonValue &entry : accounts) {
        // Entries that are not objects are neither returned nor counted, so `matched` can be
        // smaller than the array even for an empty query.
        if (!entry.isObject())
            continue;
        if (q.isEmpty()) {
            // Nothing to read: past the bound the records are only counted.
            ++count;
            if (limit < 0 || out.size() < limit)
                out.append(entry.toObject());
            continue;
        }
        const QJsonObject record = entry.toObject();
        {
            const QString nickname = jsonText(record.value(QStringLiteral("nickname")));
            // A missing role_code has no role text (though the card draws it as admin).
            const QJsonValue role = record.value(QStringLiteral("role_code"));
            QString roleText;
            if (!role.isUndefined() && !role.isNull())
                roleText = adminRoleTitle(jsonText(role));
            // One hit in either text is enough, anywhere in it and not only at its start.
            if (!nickname.toLower().contains(q) && !roleText.toLower().contains(q))
                continue;
        }
        ++count;
        if (limit < 0 || out.size() < limit)
            out.append(record);
    }
    if (matched)
        *matched = count;
    return out;
}

// The order of the appends is the order on screen, and the position in the list serves as the
// chip's id. Optional chips shift those after them: Password is at index 2 with the rank right and
// at 1 without it. The Lock and Enable chips name the action a tap will perform, not the present
// state.
QList<ChipLook> accountChips(const AccountCard &c, const ChipRights &rights)
{
    QList<ChipLook> chips;
    if (c.ipLocked)
        chips.append({AccountChip::Lock, QStringLiteral("lock_open"),
                      QStringLiteral("فك قفل الجهاز"), ui::argb(kUnlockGreen)});
    else
        chips.append({AccountChip::Lock, QStringLiteral("lock"),
                      QStringLiteral("قفل على جهاز واحد"), ui::argb(kLockAmber)});
    if (rights.rank)
        chips.append({AccountChip::Rank, QStringLiteral("military_tech"), QStringLiteral("الرتبة"),
                      ui::argb(kRankGold)});
    chips.append({AccountChip::Password, QStringLiteral("key"), QStringLiteral("كلمة المرور"),
                  ui::argb(kKeyCyan)});
    chips.append({AccountChip::Name, QStringLiteral("edit"), QStringLiteral("الاسم"),
                  ui::argb(kNameViolet)});
    if (rights.permissions)
        chips.append({AccountChip::Permissions, QStringLiteral("tune"), QStringLiteral("الصلاحيات"),
                      ui::argb(kPermsGreen)});
    if (c.enabled)
        chips.append({AccountChip::Enable, QStringLiteral("pause"), QStringLiteral("تعطيل"),
                      ui::argb(kDisableOrange)});
    else
        chips.append({AccountChip::Enable, QStringLiteral("play_arrow"), QStringLiteral("تفعيل"),
                      ui::argb(kEnableGreen)});
    if (rights.remove)
        chips.append({AccountChip::Delete, QStringLiteral("delete"), QStringLiteral("حذف"),
                      ui::argb(kDeleteRed)});
    return chips;
}

AccountCardList::AccountCardList(QWidget *parent)
    : PaintedList(parent)
{
    setObjectName(QStringLiteral("accountList"));
    setLayoutDirection(Qt::RightToLeft);
}

void AccountCardList::setAccounts(QList<QJsonObject> records, ChipRights rights)
{
    cards_.assign(std::move(records), &accountCard);
    rights_ = rights;
    // The rights decide which chips exist, and the chips decide the row heights, so new rights
    // need a new layout even for the same records.
    relayout();
}

void AccountCardList::setCards(QList<AccountCard> cards, ChipRights rights)
{
    cards_.assign(std::move(cards));
    rights_ = rights;
    relayout();
}

// Being busy changes opacity, hover and whether targets respond, but no geometry, so a repaint is
// enough and the layout is kept.
void AccountCardList::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    viewport()->update();
}

// A row out of range gives an empty list. activate leans on this: with no chips every id fails its
// check before the card is looked up.
QList<ChipLook> AccountCardList::chipsOf(int row) const
{
    return row >= 0 && row < cards_.size() ? accountChips(cards_.at(row), rights_)
                                           : QList<ChipLook>{};
}

// Logical rectangles (x from the reading start) of the row's chips.
QList<QRect> AccountCardList::chipRects(int row, int width) const
{
    const AccountCard &c = cards_.at(row);
    const QFontMetrics fm(chipFont());
    // The chips start under the header, and under the lock pill when there is one: 12 + 24 + 8 =
    // 44 without the pill, 44 + 32 = 76 with it.
    int y = kPad + kLine + kLineGap + (c.ipLocked ? kLine + kLineGap : 0);
    int x = kPad;
    QList<QRect> rects;
    for (const ChipLook &chip : accountChips(c, rights_)) {
        const int w = kChipPadX * 2 + kChipIcon + kIconGap + fm.horizontalAdvance(chip.label);
        // Wraps when the chip would cross the right padding. The first chip of a line stays where
        // it is even if it is too wide, since wrapping it would only leave an empty line.
        if (x > kPad && x + w > width - kPad) {
            x = kPad;
            y += kChipHeight + kChipGap;
        }
        rects.append(QRect(x, y, w, kChipHeight));
        x += w + kChipGap;
    }
    return rects;
}

int AccountCardList::rowHeight(int row, int width) const
{
    const QList<QRect> rects = chipRects(row, width);
    // QRect::bottom() is the last pixel inside the rectangle, hence the + 1. The last chip is on
    // the lowest line, so one line of chips without a lock pill gives 44 + 28 + 12 = 84.
    return (rects.isEmpty() ? kPad + kLine : rects.last().bottom() + 1) + kPad;
}

void AccountCardList::paintRow(QPainter &p, int row, const QRect &box, int hovered) const
{
    const AccountCard &c = cards_.at(row);
    const ui::Mirror mirror(ui::isRtl(this), box.width());
    // The pen is centred on the outline, so insetting by half its width keeps the whole border
    // inside the row's box.
    const QRectF frame =
        QRectF(box).adjusted(kCardBorder / 2, kCardBorder / 2, -kCardBorder / 2, -kCardBorder / 2);
    p.setPen(QPen(c.roleColor, kCardBorder));
    p.setBrush(ui::argb(kCardFill));
    p.drawRoundedRect(frame, kCardRadius, kCardRadius);

    // Header: name, role pill, status.
    const QFontMetrics nameFm(nameFont());
    const QFontMetrics pillFm(pillFont());
    qreal x = kPad;
    // A pixel to spare, so a name that fits is never cut by rounding.
    const int nameWidth = std::min(nameFm.horizontalAdvance(c.nickname) + 2, box.width() / 2);
    p.setFont(nameFont());
    p.setPen(c.roleColor);
    // nameWidth is capped at half the card, so a long name is elided and leaves room for the role
    // pill and the status.
    const QRectF nameBox = mirror(QRectF(x, kPad, nameWidth, kLine));
    p.drawText(nameBox, mirror.start(), nameFm.elidedText(c.nickname, Qt::ElideRight, nameWidth));
    x += nameWidth + kHeaderGap;
    const int pillWidth = pillFm.horizontalAdvance(c.roleTitle) + 2 * kPillPadX;
    const qreal pillTop = kPad + (kLine - kPillHeight) / 2;
    paintPill(p, mirror(QRectF(x, pillTop, pillWidth, kPillHeight)), c.roleTitle, c.roleColor,
              pillFont());
    x += pillWidth + kHeaderGap;
    p.setPen(ui::argb(palette::kTextSecondary));
    p.setFont(pillFont());
    const QString status = QString::fromUtf8(c.enabled ? kActive : kDisabled);
    p.drawText(mirror(QRectF(x, kPad, box.width() - x - kPad, kLine)), mirror.start(), status);

    if (c.ipLocked) {
        const QString text = lockText(c);
        // Capped at the inner width of the card, so a long address cannot push the pill past the
        // padding.
        const int w =
            std::min(pillFm.horizontalAdvance(text) + 2 * kPillPadX, box.width() - 2 * kPad);
        paintPill(p, mirror(QRectF(kPad, kPad + kLine + kLineGap, w, kLine)), text,
                  ui::argb(kLockPill), pillFont());
    }

    // Both lists come from accountChips with the same card and rights, so index i means the same
    // chip in each.
    const QList<ChipLook> chips = accountChips(c, rights_);
    const QList<QRect> rects = chipRects(row, box.width());
    for (int i = 0; i < chips.size(); ++i) {
        const ChipLook &chip = chips[i];
        const QRectF r = mirror(QRectF(rects[i]));
        // The save and restore pair confines the busy opacity to this chip.
        p.save();
        if (busy_)
            p.setOpacity(kDisabledOpacity);
        // A busy list shows no hover. Otherwise the hovered chip gets an opaque edge and twice the
        // fill alpha, 0.24 instead of 0.12.
        const bool hover = !busy_ && hovered == i;
        p.setPen(QPen(ui::withAlpha(chip.color, hover ? 1.0 : kChipEdgeAlpha), 1));
        p.setBrush(ui::withAlpha(chip.color, hover ? 2 * kChipFillAlpha : kChipFillAlpha));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kChipHeight / 2.0, kChipHeight / 2.0);
        // Icon and label are placed from the logical rects[i], not from r, which is already
        // mirrored; mirroring twice would put them back on the wrong side.
        const QRectF icon =
            mirror(QRectF(rects[i].x() + kChipPadX, rects[i].y() + (kChipHeight - kChipIcon) / 2.0,
                          kChipIcon, kChipIcon));
        ui::drawIcon(p, icon, chip.icon, chip.color);
        const QRectF label =
            mirror(QRectF(rects[i].x() + kChipPadX + kChipIcon + kIconGap, rects[i].y(),
                          rects[i].width() - 2 * kChipPadX - kChipIcon - kIconGap, kChipHeight));
        p.setPen(chip.color);
        p.setFont(chipFont());
        p.drawText(label, Qt::AlignCenter, chip.label);
        p.restore();
    }
}

QList<PaintedList::Target> AccountCardList::targets(int row, const QRect &box) const
{
    const ui::Mirror mirror(ui::isRtl(this), box.width());
    const QList<QRect> rects = chipRects(row, box.width());
    QList<Target> out;
    // The chip index becomes the target's id; paintRow compares it with `hovered`, and activate
    // uses it to find the chip.
    for (int i = 0; i < rects.size(); ++i)
        out.append({i, mirror(rects[i]), !busy_, {}});
    return out;
}

void AccountCardList::activate(int row, int id)
{
    const QList<ChipLook> chips = chipsOf(row);
    if (busy_ || id < 0 || id >= chips.size())
        return;
    // Passes on the record rather than the card, because the requests need fields the card does
    // not hold, such as the id.
    Q_EMIT chipTapped(cards_.at(row).record, chips[id].kind);
}

} // namespace tilmo::admin
