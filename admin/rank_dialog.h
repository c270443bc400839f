#pragma once

#include "admin/dialog_shell.h"
#include "admin/role_choice.h"

#include <QJsonObject>
#include <QList>

#include <optional>

class QRadioButton;

namespace tilmo::admin {

// Another role for one account: one radio row per role the viewer may hand out. Closes with
// the chosen code on "حفظ الرتبة", also when it is the account's present role.
class RankDialog : public DialogShell
{
    Q_OBJECT
public:
    RankDialog(QList<RoleChoice> roles, const QJsonObject &account, QWidget *parent = nullptr);

    QString chosenRole() const { return chosen_; }
    QList<QRadioButton *> rows() const { return rows_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *cancelButton() const { return cancel_; }

    // The role the dialog starts on: the account's own when offered, else none (saving waits
    // for a row to be chosen).
    static QString startRole(const QList<RoleChoice> &roles, const QJsonObject &account);

private:
    QString chosen_;
    QList<QRadioButton *> rows_;
    QPushButton *cancel_;
    QPushButton *save_;
};

// The chosen role once saved; none when cancelled, dismissed, or when no role is offered
// (then nothing is shown).
QCoro::Task<std::optional<QString>> openRankDialog(QWidget *context, QList<RoleChoice> roles,
                                                   QJsonObject account);

} // namespace tilmo::admin
