/*
 * Shows one radio row per offered role and hands back the code of the picked one. startRole()
 * decides the initial choice, the constructor builds the rows around it, and toggling a row moves
 * chosen_ and unlocks the save button. openRankDialog() wraps this in a coroutine that turns the
 * closing result into an optional code. Nothing here sends the role anywhere; storing it is left
 * to the caller.
 */
#include "admin/rank_dialog.h"

#include "platform/base/json_text.h"
#include "platform/ui/palette.h"

#include <QButtonGroup>
#include <QJsonValue>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tilmo::admin {

namespace {
constexpr const char *kTitle = "تغيير رتبة: ";
constexpr const char *kCancel = "إلغاء";
constexpr const char *kSave = "حفظ الرتبة";
} // namespace

QString RankDialog::startRole(const QList<RoleChoice> &roles, const QJsonObject &account)
{
    // Undefined means the key is missing. A value that is present must match an offered code
    // exactly after jsonText().
    const QJsonValue own = account.value(QStringLiteral("role_code"));
    if (!own.isUndefined()) {
        const QString code = jsonText(own);
        for (const RoleChoice &r : roles)
            if (r.code == code)
                return code;
    }
    // Not the first offered role: for an account above the viewer that would be a demotion
    // one press away. Nothing is chosen until a row is.
    return {};
}

RankDialog::RankDialog(QList<RoleChoice> roles, const QJsonObject &account, QWidget *parent)
    : DialogShell("rankDialog", ui::argb(palette::kGoldEdge),
                  QString::fromUtf8(kTitle) + jsonText(account.value(QStringLiteral("nickname"))),
                  parent)
    , chosen_(startRole(roles, account))
{
    auto *group = new QButtonGroup(this);
    for (const RoleChoice &r : roles) {
        auto *row = new QRadioButton(r.title, this);
        row->setObjectName(QStringLiteral("rank_") + r.code);
        // Set before toggled is connected below, so the initial check does not run the handler.
        // That matters because save_ is only assigned after this loop.
        row->setChecked(r.code == chosen_);
        // The mark in the role's colour; a role without one marks in gold.
        const QColor mark = r.color.isValid() ? r.color : ui::argb(palette::kGold);
        // A role without a colour keeps a white title, so only its mark is gold.
        const QColor text = r.color.isValid() ? r.color : QColor(Qt::white);
        row->setStyleSheet(QStringLiteral("QRadioButton { color: %1; font-weight: 700; "
                                          "padding: 6px 2px; }"
                                          "QRadioButton::indicator { width: 14px; height: 14px; "
                                          "border-radius: 8px; border: 2px solid %2; }"
                                          "QRadioButton::indicator:checked { background: %2; }")
                               .arg(ui::css(text), ui::css(mark)));
        group->addButton(row);
        rows_.append(row);
        column()->addWidget(row);
        const QString code = r.code;
        // The group is exclusive, so choosing another row toggles two of them: the old one off,
        // the new one on. Only the row going on may set chosen_.
        connect(row, &QRadioButton::toggled, this, [this, code](bool on) {
            if (!on)
                return;
            chosen_ = code;
            save_->setEnabled(true);
        });
    }
    cancel_ = addButton("cancelButton", QString::fromUtf8(kCancel), QStringLiteral("text"));
    save_ = addButton("saveButton", QString::fromUtf8(kSave), QStringLiteral("gold"));
    save_->setEnabled(!chosen_.isEmpty());
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(); });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (!chosen_.isEmpty())
            finish(chosen_);
    });
}

QCoro::Task<std::optional<QString>> openRankDialog(QWidget *context, QList<RoleChoice> roles,
                                                   QJsonObject account)
{
    if (roles.isEmpty())
        co_return std::nullopt;
    auto *dialog = new RankDialog(std::move(roles), account);
    const QVariant result = co_await DialogShell::present(context, dialog);
    // Only a string counts as a choice: saving passes chosen_ to finish(), cancelling passes
    // nothing.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace tilmo::admin
