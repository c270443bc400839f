/*
 * Builds the dialog for one action against a session and the JSON body it posts. Each kind's code
 * is stored as its combo item's data, so the same string decides whether the minutes field shows
 * and what the request carries. A click on run first builds the body; only when there is one does
 * the dialog close and the post start, detached from the click. The coroutine itself just waits
 * for the dialog to end.
 */
#include "admin/sanction_dialog.h"

#include "admin/admin_buttons.h"
#include "admin/admin_combo.h"
#include "admin/admin_dialog.h"
#include "admin/admin_kit.h"
#include "admin/admin_text_field.h"
#include "platform/base/async.h"
#include "platform/base/json_text.h"
#include "platform/ui/fonts.h"
#include "platform/ui/palette.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo::admin {

namespace sanctionstyle {
constexpr const char *kTitlePrefix = "إجراء ضد: ";
constexpr const char *kKindLabel = "نوع الإجراء";
constexpr const char *kReasonLabel = "السبب";
constexpr const char *kMinutesLabel = "المدة بالدقائق";
constexpr const char *kDefaultReason = "مخالفة قوانين الغرفة";
constexpr const char *kDefaultMinutes = "30";
constexpr const char *kRun = "تنفيذ";
constexpr const char *kDone = "تم تنفيذ الإجراء بنجاح";
// The number sent when the minutes text cannot be read. kDefaultMinutes is the same value as text
// for the field, so the two change together.
constexpr int kFallbackMinutes = 30;
// One constant for the combo's code, the field's visibility and the request, so the three
// comparisons cannot drift apart.
constexpr const char *kTemporaryKick = "temporary_kick";
} // namespace sanctionstyle

using namespace sanctionstyle;

QList<SanctionKind> offeredSanctionKinds(bool owner)
{
    QList<SanctionKind> kinds{
        {QStringLiteral("kick"), QStringLiteral("طرد فوري")},
        {QString::fromLatin1(kTemporaryKick), QStringLiteral("طرد مؤقت (بالدقائق)")},
        {QStringLiteral("nickname"), QStringLiteral("حظر الاسم")},
        {QStringLiteral("ip"), QStringLiteral("حظر الـ IP")},
    };
    if (owner)
        kinds.append({QStringLiteral("server"), QStringLiteral("حظر عام من السيرفر")});
    return kinds;
}

std::optional<QJsonObject> sanctionRequest(const QJsonValue &sessionId, const QString &kind,
                                           const QString &reasonText, const QString &minutesText)
{
    // Trimmed before the test, so a reason of spaces alone counts as blank and the body carries no
    // outer spaces.
    const QString reason = reasonText.trimmed();
    if (reason.isEmpty())
        return std::nullopt;
    QJsonObject body{{QStringLiteral("sessionId"), sessionId},
                     {QStringLiteral("kind"), kind},
                     {QStringLiteral("reason"), reason}};
    if (kind == QLatin1String(kTemporaryKick)) {
        // Sent as read, without bounds: the server judges the number.
        const auto minutes = parseIntegerText(minutesText.trimmed());
        // The typed "45" goes as 45, while text that is not a whole number goes as 30.
        body.insert(QStringLiteral("minutes"),
                    minutes ? double(*minutes) : double(kFallbackMinutes));
    }
    return body;
}

// The session is taken by value, so the coroutine keeps its own copy across the wait.
QCoro::Task<> openSanctionDialog(AdminPanelState &stateRef, QWidget *context,
                                 AdminSessionRecord session)
{
    // The panel's state can be destroyed while the dialog is open. The guarded pointer then turns
    // null, and the click handler checks it before posting.
    QPointer<AdminPanelState> state(&stateRef);
    auto *dialog = new AdminDialog(QString::fromUtf8(kTitlePrefix) + session.nickname(),
                                   kit::kDialogRedEdge, kit::kRed);
    dialog->setObjectName(QStringLiteral("adminSanctionDialog"));

    auto *kindLabel = new QLabel(QString::fromUtf8(kKindLabel));
    kindLabel->setFont(ui::cairo(12, 600));
    kindLabel->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(kit::kGoldPale)));
    dialog->content()->addWidget(kindLabel);
    auto *kinds = new AdminCombo;
    kinds->setObjectName(QStringLiteral("sanctionKind"));
    for (const SanctionKind &k : offeredSanctionKinds(state->isOwner()))
        kinds->addItem(k.label, k.code);
    dialog->content()->addWidget(kinds);

    AdminTextField::Options reasonOptions;
    reasonOptions.initial = QString::fromUtf8(kDefaultReason);
    auto *reason = new AdminTextField(QString::fromUtf8(kReasonLabel), reasonOptions);
    reason->setObjectName(QStringLiteral("sanctionReason"));
    dialog->content()->addWidget(reason);

    AdminTextField::Options minutesOptions;
    minutesOptions.initial = QString::fromLatin1(kDefaultMinutes);
    minutesOptions.digitsOnly = true;
    auto *minutes = new AdminTextField(QString::fromUtf8(kMinutesLabel), minutesOptions);
    minutes->setObjectName(QStringLiteral("sanctionMinutes"));
    // Hidden by hand, because the first kind is "kick" and the handler below is connected only
    // after the items were added, so the first selection does not run it.
    minutes->hide();
    dialog->content()->addWidget(minutes);
    // The minutes field keeps its text while other kinds are selected.
    QObject::connect(kinds, &QComboBox::currentIndexChanged, dialog, [kinds, minutes, dialog] {
        minutes->setVisible(kinds->currentData().toString() == QLatin1String(kTemporaryKick));
        // Showing or hiding the field changes the height of the content.
        dialog->refit();
    });

    dialog->addCancel();
    QPushButton *run = dialog->addAction(QString::fromUtf8(kRun), ButtonLook::Danger);
    run->setObjectName(QStringLiteral("sanctionRun"));
    const QJsonValue sessionId = session.id();
    QObject::connect(
        run, &QPushButton::clicked, dialog, [dialog, kinds, reason, minutes, sessionId, state] {
            // The fields are read here, before the dialog that holds them closes.
            const auto body = sanctionRequest(sessionId, kinds->currentData().toString(),
                                              reason->text(), minutes->text());
            if (!body)
                return; // a blank reason: the dialog stays, silently
            dialog->close();
            if (state)
                detach(state->post(QStringLiteral("/admin/sanction"), *body,
                                   QString::fromUtf8(kDone)));
        });
    co_await dialog->showOver(context);
}

} // namespace tilmo::admin
