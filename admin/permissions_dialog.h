#pragma once

#include "admin/admin_panel_state.h"
#include "admin/admin_switch.h"
#include "admin/dialog_shell.h"
#include "platform/base/failure.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>

#include <array>
#include <functional>
#include <utility>

namespace tilmo::admin {

// Every permission code the backend knows, with its label, in the backend's order.
struct PermissionLabel
{
    const char *code;
    const char *label;
};
const std::array<PermissionLabel, 25> &permissionLabels();
// The label of `code`; the code itself when it has none.
QString permissionLabel(const QString &code);

// One account's switches: every code its role carries (in the grant's order), on unless the
// account has the code switched off.
using PermissionTable = QList<std::pair<QString, bool>>;
PermissionTable permissionTable(const QJsonObject &grants, const QJsonArray &accountPermissions,
                                const QJsonObject &account);

// The permissions of one account. A switch change goes to the server at once, outside the
// panel's action runner: a refusal puts the switch back and reports the text; a success asks
// the panel to reload.
class PermissionsDialog : public DialogShell
{
    Q_OBJECT
public:
    struct Hooks
    {
        AdminCall call;
        std::function<void()> changed;               // after the server stored a change
        std::function<void(const Failure &)> failed; // the failure, as it came
    };

    // `mayEdit`: the viewer may change permissions and the account is enabled.
    PermissionsDialog(const QJsonObject &account, PermissionTable table, bool mayEdit, Hooks hooks,
                      QWidget *parent = nullptr);

    const PermissionTable &table() const { return table_; }
    AdminSwitch *switchFor(const QString &code) const;
    QWidget *emptyText() const { return empty_; }
    QPushButton *closeButton() const { return close_; }

private:
    void send(const QString &code, bool allowed);
    void display(const QString &code, bool value);

    QJsonValue accountId_;
    PermissionTable table_;
    Hooks hooks_;
    QMap<QString, AdminSwitch *> switches_;
    QWidget *empty_ = nullptr;
    QPushButton *close_;
};

// Completes when the dialog has closed.
QCoro::Task<> openPermissionsDialog(QWidget *context, QJsonObject account, PermissionTable table,
                                    bool mayEdit, PermissionsDialog::Hooks hooks);

} // namespace tilmo::admin
