/*
 * Builds and opens the card that shows a staff member's warning to the person warned. The style
 * rules address its parts by object name, so the names set in showWarningDialog() and the
 * selectors in styleRules() have to match. The function fills a frame from the warning record,
 * wires its one button to close the overlay entry and report back, and hands the frame to the
 * anchor's overlay.
 */
#include "room/standard/room_warning_dialog.h"

#include "platform/base/bidi_text.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/state/room_event_records.h"
#include "room/state/room_roles.h"
#include "shell/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo {

namespace warningdialog {
constexpr quint32 kWarningFill = 0xFF1B082E;
constexpr quint32 kWarningBorder = palette::kAmber;
// ARGB with alpha 0x66, 102 of 255, so the orange covers at 40% and lets the dark fill show
// through.
constexpr quint32 kWarningBox = 0x66FF9800;
constexpr quint32 kWarningSender = 0xFFC9B8EB;
constexpr int kWarningRadius = 20;
constexpr int kPadX = 24;
constexpr int kPadY = 20;
constexpr int kGap = 10;
constexpr int kMessagePad = 14;
constexpr int kMaxWidth = 440;
constexpr int kTitleIcon = 30;
constexpr int kTitleIconGap = 8;
constexpr const char *kWarningTitle = "تحذير إداري من %1";
constexpr const char *kWarningFrom = "المرسل: %1";
constexpr const char *kWarningStaff = "الإدارة";
constexpr const char *kWarningSeen = "تم الاطلاع";
} // namespace warningdialog

using namespace warningdialog;

namespace {
QString styleRules()
{
    // The five values go in with one arg() call; %2, the border colour, serves three places, so
    // the frame, the title and the message box change together.
    return QStringLiteral(
               "QFrame#warningDialog { background: %1; border: 2px solid %2; border-radius: %3px; }"
               "QLabel#warningTitle { color: %2; }"
               "QLabel#warningSender { color: %4; }"
               "QLabel#warningMessage { background: %5; border: 1px solid %2; "
               "border-radius: 14px; color: white; }")
        .arg(ui::css(kWarningFill), ui::css(kWarningBorder), QString::number(kWarningRadius),
             ui::css(kWarningSender), ui::css(kWarningBox));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

void showWarningDialog(QWidget *anchor, const IncomingWarning &warning,
                       std::function<void()> acknowledged)
{
    ui::Overlay *overlay = ui::Overlay::of(anchor);
    // With no overlay for the anchor nothing is shown, and `acknowledged` is not called.
    if (!overlay)
        return;
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("warningDialog"));
    // Set on the frame so that the rows inside, the icon's included, run from the right.
    box->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    column->setSpacing(kGap);
    // A role without a staff title falls back to the general word for the administration.
    auto *title = new QLabel(
        bidi::rtlArgs(
            QString::fromUtf8(kWarningTitle),
            {staffRoleTitles.value(warning.fromRole()).value_or(QString::fromUtf8(kWarningStaff))}),
        box);
    title->setObjectName(QStringLiteral("warningTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(theme::cairo(18, 900));
    auto *from =
        new QLabel(bidi::rtlArgs(QString::fromUtf8(kWarningFrom), {warning.fromNickname()}), box);
    from->setObjectName(QStringLiteral("warningSender"));
    // Sender and message are typed by other people: never read as markup.
    from->setTextFormat(Qt::PlainText);
    from->setFont(theme::cairo(14, 700));
    auto *message = new QLabel(warning.message(), box);
    message->setObjectName(QStringLiteral("warningMessage"));
    message->setTextFormat(Qt::PlainText);
    // Wrapping lets a long message grow downwards within the 440 px maximum instead of widening
    // the card.
    message->setWordWrap(true);
    message->setFont(theme::cairo(16, 800));
    message->setContentsMargins(kMessagePad, kMessagePad, kMessagePad, kMessagePad);
    auto *seen = new QPushButton(QString::fromUtf8(kWarningSeen), box);
    seen->setProperty("tilmoButton", QStringLiteral("filled"));
    // `box` is the context object, so the connection ends with the frame. The entry is closed
    // first; an empty callback, the default, is skipped.
    QObject::connect(seen, &QPushButton::clicked, box,
                     [seen, acknowledged = std::move(acknowledged)] {
                         ui::Overlay::closeEntryOf(seen);
                         if (acknowledged)
                             acknowledged();
                     });
    // The warning sign stands at the title's reading start.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(kTitleIconGap);
    auto *icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("warningIcon"));
    icon->setPixmap(ui::iconPixmap(QStringLiteral("warning_amber"), kTitleIcon,
                                   ui::argb(kWarningBorder), box->devicePixelRatioF()));
    icon->setFixedSize(kTitleIcon, kTitleIcon);
    titleRow->addWidget(icon);
    // Stretch 1 gives the title the width left beside the 30 px icon.
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addWidget(from);
    column->addWidget(message);
    column->addWidget(seen, 0, Qt::AlignHCenter);
    ui::OverlayOptions options;
    // The button is then the way out that reports the warning as seen.
    options.dismissible = false;
    options.maxWidth = kMaxWidth;
    overlay->open(box, options);
}

} // namespace tilmo
