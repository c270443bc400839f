#pragma once

#include "admin/dialog_shell.h"
#include "admin/role_choice.h"

#include <QJsonObject>
#include <QList>

#include <optional>

class QComboBox;

namespace tilmo::admin {

namespace createaccount {
inline constexpr int kMinPassword = 4;
} // namespace createaccount

// A new staff account: nickname, password, one of the roles the viewer may hand out and,
// when `rooms` is given, the room. Closes with the request body when the input passes;
// input that fails stays in the dialog and sends nothing.
class CreateAccountDialog : public DialogShell
{
    Q_OBJECT
public:
    // `rooms` empty: no room choice, the account goes to `roomId`.
    CreateAccountDialog(QList<RoleChoice> roles, QList<RoomChoice> rooms, QString roomId,
                        const QString &prefillNick, QWidget *parent = nullptr);
    ~CreateAccountDialog() override;

    // The body of POST "/accounts" for the present input; none while it fails the checks.
    std::optional<QJsonObject> request() const;
    QString chosenRole() const { return role_; }
    QString chosenRoom() const { return roomId_; }

    QLineEdit *nicknameField() const { return nickname_; }
    QLineEdit *passwordField() const { return password_; }
    QComboBox *roleBox() const { return roleBox_; }
    QComboBox *roomBox() const { return roomBox_; }
    QPushButton *createButton() const { return create_; }
    QPushButton *cancelButton() const { return cancel_; }

    // The notice after the server made the account.
    static QString successText(const QString &nickname);

private:
    QList<RoleChoice> roles_;
    QString role_;
    QString roomId_;
    QLineEdit *nickname_;
    QLineEdit *password_;
    QComboBox *roleBox_;
    QComboBox *roomBox_ = nullptr;
    QPushButton *cancel_;
    QPushButton *create_;
};

// Shows the dialog over `context`; the request body once "إنشاء الحساب" passed, none when
// cancelled or dismissed. Shows nothing and gives none without roles.
QCoro::Task<std::optional<QJsonObject>>
openCreateAccountDialog(QWidget *context, QList<RoleChoice> roles, QList<RoomChoice> rooms,
                        QString roomId, QString prefillNick);

} // namespace tilmo::admin
