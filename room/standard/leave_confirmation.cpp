/*
 * Builds a small question box, shows it in the context's overlay and waits for the answer. Each
 * button closes the overlay entry with its own bool, which comes back as the QVariant result of
 * the awaited show() call. Whatever ends without a clear yes counts as staying.
 */
#include "room/standard/leave_confirmation.h"

#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/room_widgets.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo {

namespace leaveconfirm {
constexpr int kMaxWidth = 360;
constexpr int kPad = 22;
constexpr int kGap = 14;
constexpr int kButtonGap = 10;
constexpr quint32 kTitle = palette::kGold;
constexpr qreal kTitleSize = 18;
constexpr qreal kTextSize = 15;
constexpr const char *kTitleText = "تأكيد الخروج";
constexpr const char *kQuestion = "هل تريد الخروج من الغرفة؟";
constexpr const char *kStay = "البقاء";
constexpr const char *kLeave = "خروج";
} // namespace leaveconfirm

using namespace leaveconfirm;

namespace {
// The rules match by object name, and the padding also by the tilmoButton property, so the names
// and properties set in askLeaveConfirmation() must stay the same as here.
QString styleRules()
{
    return QStringLiteral("QLabel#leaveTitle { color: %1; }"
                          "QPushButton#leaveButton[tilmoButton=\"danger\"] { padding: 10px 22px; }")
        .arg(ui::css(kTitle));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

QCoro::Task<bool> askLeaveConfirmation(QWidget *context)
{
    // With no context or no overlay the question cannot be asked, and the result is false: the
    // user stays in the room.
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay)
        co_return false;
    auto *box = new RoomDialogFrame;
    box->setObjectName(QStringLiteral("leaveConfirmation"));
    box->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(kGap);
    auto *title = new QLabel(QString::fromUtf8(kTitleText), box);
    title->setFont(theme::cairo(kTitleSize, 900));
    title->setObjectName(QStringLiteral("leaveTitle"));
    auto *question = new QLabel(QString::fromUtf8(kQuestion), box);
    question->setWordWrap(true);
    question->setFont(theme::cairo(kTextSize, 600));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonGap);
    auto *stay = new QPushButton(QString::fromUtf8(kStay), box);
    stay->setObjectName(QStringLiteral("stayButton"));
    stay->setProperty("tilmoButton", QStringLiteral("text"));
    auto *leave = new QPushButton(QString::fromUtf8(kLeave), box);
    leave->setObjectName(QStringLiteral("leaveButton"));
    leave->setProperty("tilmoButton", QStringLiteral("danger"));
    // The box is the connection's context, so the connection ends with it. The second argument of
    // closeEntryOf() is the answer that the waiting coroutine receives.
    QObject::connect(stay, &QPushButton::clicked, box,
                     [stay] { ui::Overlay::closeEntryOf(stay, false); });
    QObject::connect(leave, &QPushButton::clicked, box,
                     [leave] { ui::Overlay::closeEntryOf(leave, true); });
    // The leading stretch moves both buttons to the end side, which is the left in this
    // right-to-left box.
    buttons->addStretch(1);
    buttons->addWidget(stay);
    buttons->addWidget(leave);
    column->addWidget(title);
    column->addWidget(question);
    column->addLayout(buttons);
    ui::OverlayOptions options;
    options.maxWidth = kMaxWidth;
    const QVariant answer = co_await overlay->show(box, options);
    // An invalid QVariant converts to false, so a dismissal without an answer is the same as
    // staying.
    co_return answer.toBool();
}

} // namespace tilmo
