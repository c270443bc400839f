/*
 * Draws a combo box by hand, both closed and open. AdminCombo paints the closed box itself, and
 * EntryDelegate paints the rows of the popup. Both get an entry's colour from its foreground role
 * through colorOf, so it looks the same in the list and once chosen.
 */
#include "admin/admin_combo.h"

#include "admin/admin_kit.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/rtl.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace tilmo::admin {

using namespace admincombo;

namespace {
constexpr quint32 kHighlight = kit::kGoldHaze;
constexpr quint32 kHover = palette::kHover;

// An entry without a foreground, or with one that is no valid colour, is drawn in white, so models
// need to set only the exceptions.
QColor colorOf(const QModelIndex &index)
{
    const QVariant v = index.data(Qt::ForegroundRole);
    if (v.canConvert<QColor>() && v.value<QColor>().isValid())
        return v.value<QColor>();
    return Qt::white;
}

// Entries in their own colours on the dark list; the highlight is a faint gold under them.
class EntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The view uses one painter for many rows, so the changes made here are undone before the
        // next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(option.rect).adjusted(3, 1, -3, -1);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            // A row both selected and under the mouse gets the selection colour.
            p->setBrush(ui::argb(option.state & QStyle::State_Selected ? kHighlight : kHover));
            p->drawRoundedRect(r, 8, 8);
        }
        const bool rtl = option.direction == Qt::RightToLeft;
        const QFont font = ui::cairo(kTextSize, 700);
        p->setFont(font);
        p->setPen(colorOf(index));
        const QRectF text = r.adjusted(kPadX, 0, -kPadX, 0);
        p->drawText(text, ui::startAlignment(rtl),
                    QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight,
                                                  int(text.width())));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Adds the text padding of both sides to the default width, because paint takes it off
        // again before eliding; the height is the same for every row.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 2 * kPadX, kItemHeight);
    }
};
} // namespace

AdminCombo::AdminCombo(QWidget *parent)
    : QComboBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(ui::cairo(kTextSize, 700));
    // A view does not take ownership of its delegate, so the combo is made its parent and deletes
    // it.
    setItemDelegate(new EntryDelegate(this));
    view()->setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; border: 1px solid "
                                         "%2; border-radius: 10px; outline: 0; padding: 3px; }")
                              .arg(ui::css(kit::kFieldFill), ui::css(kit::kFieldEdge)));
    // The closed box shows the current entry's text and colour, so a new choice has to repaint it.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { update(); });
}

// Also covers the index -1 of a combo with nothing chosen, which paintEvent passes in; that gives
// white.
QColor AdminCombo::itemColor(int index) const
{
    return index >= 0 && index < count() ? colorOf(model()->index(index, modelColumn()))
                                         : QColor(Qt::white);
}

QSize AdminCombo::sizeHint() const
{
    return QSize(QComboBox::sizeHint().width() + kArrow, kHeight);
}

QSize AdminCombo::minimumSizeHint() const
{
    return QSize(QComboBox::minimumSizeHint().width(), kHeight);
}

// Replaces the base class painting completely, so focus and disabled states must be shown here: a
// gold edge and half opacity.
void AdminCombo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!isEnabled())
        p.setOpacity(0.5);
    p.setPen(QPen(ui::argb(hasFocus() ? palette::kGoldSoft : kit::kFieldEdge), 1));
    p.setBrush(ui::argb(kit::kFieldFill));
    p.drawRoundedRect(box, kRadius, kRadius);
    const ui::Mirror mirror(this);
    // The arrow at the trailing end, the chosen entry from the reading edge.
    const QRectF arrow =
        mirror(QRectF(width() - kPadX - kArrow, (height() - kArrow) / 2.0, kArrow, kArrow));
    ui::drawIcon(p, arrow, QStringLiteral("expand_more"), ui::argb(kit::kGoldPale));
    // Three paddings are taken off: before the text, between text and arrow, and after the arrow.
    // A long entry is therefore elided before it reaches the arrow.
    const QRectF text = mirror(QRectF(kPadX, 0, width() - 3 * kPadX - kArrow, height()));
    p.setFont(font());
    p.setPen(itemColor(currentIndex()));
    p.drawText(text, ui::startAlignment(ui::isRtl(this)),
               fontMetrics().elidedText(currentText(), Qt::ElideRight, int(text.width())));
}

} // namespace tilmo::admin
