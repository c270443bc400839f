#pragma once

#include "admin/dialog_shell.h"
#include "admin/role_choice.h"

#include <QJsonObject>
#include <QList>

#include <optional>

class QComboBox;

namespace tilmo::admin {

class VipTierCard;
class VipTierPicker;

namespace createvip {
inline constexpr qreal kOutlineAlpha = 0.75;
inline constexpr int kMinPassword = 4;
} // namespace createvip

// A new account with a VIP subscription in one request: nickname, password, base role, room,
// tier, days and a payment note. Like the create-account dialog it holds back an empty name or
// a password under four characters (silently, keeping the input); the days are clamped.
class CreateVipAccountDialog : public DialogShell
{
    Q_OBJECT
public:
    // `rooms`: the panel's rooms as listed (maps only); empty: no room choice.
    CreateVipAccountDialog(QList<RoomChoice> rooms, QString roomId, QWidget *parent = nullptr);
    ~CreateVipAccountDialog() override;

    // The body of POST "/admin/vip/create" for what the dialog holds now.
    QJsonObject request() const;
    // The name is not blank and the password has four characters.
    bool acceptable() const;
    static QString successText(const QString &tier, const QString &nickname);

    QString tier() const { return tier_; }
    QString role() const { return role_; }
    QString room() const { return room_; }
    int effectiveDays() const;

    VipTierCard *card(const QString &tier) const;
    QLineEdit *nicknameField() const { return nickname_; }
    QLineEdit *passwordField() const { return password_; }
    QLineEdit *daysField() const { return days_; }
    QLineEdit *noteField() const { return note_; }
    QComboBox *roleBox() const { return roleBox_; }
    QComboBox *roomBox() const { return roomBox_; }
    QList<QPushButton *> dayChips() const { return chips_; }
    QPushButton *confirmButton() const { return confirm_; }
    QPushButton *cancelButton() const { return cancel_; }

    // Redraws from the working values; typing in the days field alone does not.
    void refresh();

private:
    QString tier_ = QStringLiteral("king");
    QString role_ = QStringLiteral("admin");
    QString room_;
    VipTierPicker *picker_;
    QList<QPushButton *> chips_;
    QLineEdit *nickname_;
    QLineEdit *password_;
    QLineEdit *days_;
    QLineEdit *note_;
    QComboBox *roleBox_;
    QComboBox *roomBox_ = nullptr;
    QPushButton *cancel_;
    QPushButton *confirm_;
};

// The request body on "إنشاء وتفعيل VIP فوراً"; none when declined or dismissed.
QCoro::Task<std::optional<QJsonObject>>
openCreateVipAccountDialog(QWidget *context, QList<RoomChoice> rooms, QString roomId);

} // namespace tilmo::admin
