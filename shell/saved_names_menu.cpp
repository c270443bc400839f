/*
 * Shows saved nicknames as a popup list and hands the choice back through the overlay that holds
 * it. The constructor fills the list in the order given, and a click or activation closes the
 * overlay entry with the row's index, so the caller needs the same order to find the name again.
 * sizeHint measures the rows, styleRules gives them their look and paintEvent draws the panel
 * behind them; they share the constants below, so a changed row height or padding reaches both the
 * measuring and the style sheet.
 */
#include "shell/saved_names_menu.h"

#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "shell/theme.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo {

namespace savednames {
constexpr int kRowHeight = 44;
constexpr int kMaxVisibleRows = 6;
constexpr int kMinWidth = 220;
constexpr int kMaxWidth = 340;
constexpr int kPadH = 16;
constexpr int kFrame = 6;
constexpr qreal kRadius = 14;
constexpr qreal kItemRadius = 10;
constexpr qreal kTextSize = 15;
constexpr quint32 kFill = 0xFA151A36;
constexpr quint32 kBorder = palette::kBorderBright;
constexpr quint32 kHover = 0x26FFD56B;
constexpr quint32 kDisabledText = 0x80FFFFFF;
} // namespace savednames

using namespace savednames;

// rows_ is at least 1, so with no names the menu still has the height of the row that shows
// emptyText.
SavedNamesMenu::SavedNamesMenu(const QStringList &names, const QString &emptyText, QWidget *parent)
    : QWidget(parent)
    , list_(new QListWidget(this))
    , rows_(std::max<int>(1, int(names.size())))
{
    setObjectName(QStringLiteral("savedNamesMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    column->addWidget(list_);

    list_->setObjectName(QStringLiteral("savedNamesList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    list_->setFont(theme::cairo(kTextSize, 700));
    // The viewport stays unfilled so that the panel drawn by paintEvent shows behind the rows.
    list_->viewport()->setAutoFillBackground(false);
    if (names.isEmpty()) {
        auto *item = new QListWidgetItem(emptyText, list_);
        // Without flags the row cannot be chosen, and it takes the :disabled colour from
        // styleRules.
        item->setFlags(Qt::NoItemFlags);
    } else {
        for (const QString &name : names)
            new QListWidgetItem(name, list_);
        // With a current row set, Enter has something to choose before any arrow key is pressed.
        list_->setCurrentRow(0);
    }
    // A click or Enter on a row chooses it; disabled rows send neither.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        ui::Overlay::closeEntryOf(this, QVariant(list_->row(item)));
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        ui::Overlay::closeEntryOf(this, QVariant(list_->row(item)));
    });
    setFocusProxy(list_);
}

QSize SavedNamesMenu::sizeHint() const
{
    const QFontMetrics metrics(list_->font());
    int widest = 0;
    for (int i = 0; i < list_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list_->item(i)->text()));
    // A widest name of 200 gives 200 + 32 + 12 = 244; the result is held within 220 … 340.
    const int w = std::clamp(widest + 2 * kPadH + 2 * kFrame, kMinWidth, kMaxWidth);
    // Ten names count as six rows, 6 * 44 + 12 = 276, and the list scrolls to the others.
    const int h = std::min(rows_, kMaxVisibleRows) * kRowHeight + 2 * kFrame;
    return {w, h};
}

QString SavedNamesMenu::styleRules()
{
    return QStringLiteral("QListWidget#savedNamesList { background: transparent; outline: none; }"
                          "QListWidget#savedNamesList::item { height: %1px; padding: 0 %2px; "
                          "border-radius: %3px; color: white; }"
                          "QListWidget#savedNamesList::item:hover, "
                          "QListWidget#savedNamesList::item:selected { background: %4; }"
                          "QListWidget#savedNamesList::item:disabled { color: %5; }")
        .arg(kRowHeight)
        .arg(kPadH)
        .arg(kItemRadius)
        .arg(theme::css(kHover), theme::css(kDisabledText));
}

void SavedNamesMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintPanel(p, rect(), {ui::argb(kFill), {}, ui::argb(kBorder), 1, kRadius});
}

} // namespace tilmo
