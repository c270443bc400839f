#pragma once

#include "admin/dialog_shell.h"
#include "admin/vip_accounts.h"

#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

class QLabel;

namespace tilmo::admin {

class VipTierCard;
class VipTierPicker;

namespace grantvip {
inline constexpr quint32 kPreviewFill = kit::tint(kit::kEmerald, 0x22);
inline constexpr quint32 kPreviewEdge = kit::tint(kit::kEmerald, 0x55);
inline constexpr quint32 kPreviewText = 0xFFA7F3D0;
inline constexpr qreal kOutlineAlpha = 0.7;
} // namespace grantvip

// Activates, renews or changes one account's subscription: tier, days (a preset or typed),
// for an active account whether the days add to the time left, and a payment note. The end
// date is previewed at every change; nothing is checked, the days are clamped.
class GrantVipDialog : public DialogShell
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    explicit GrantVipDialog(const QJsonObject &account, Clock now = {}, QWidget *parent = nullptr);

    // The body of POST "/admin/vip/grant" for what the dialog shows now.
    QJsonObject request() const;
    static QString successText(const QString &tier, const QString &nickname);

    QString tier() const { return tier_; }
    QString mode() const { return mode_; }
    int preset() const { return preset_; }
    int effectiveDays() const;
    // `forDisplay`: the date isolated for the bidirectional layout.
    QString previewText(bool forDisplay = false) const;

    VipTierCard *card(const QString &tier) const;
    QList<QPushButton *> presetChips() const { return chips_; }
    QLineEdit *daysField() const { return days_; }
    QLineEdit *noteField() const { return note_; }
    // Both null for an account that is not active.
    QPushButton *extendSegment() const { return extend_; }
    QPushButton *setSegment() const { return set_; }
    QLabel *preview() const { return preview_; }
    QPushButton *confirmButton() const { return confirm_; }
    QPushButton *cancelButton() const { return cancel_; }

private:
    void refresh();

    QJsonValue accountId_;
    QString nickname_;
    QString expiresAt_;
    VipAccountView view_;
    Clock now_;
    QString tier_;
    int preset_ = vipaccounts::kDefaultDays;
    QString mode_;
    VipTierPicker *picker_;
    QList<QPushButton *> chips_;
    QLineEdit *days_;
    QLineEdit *note_;
    QPushButton *extend_ = nullptr;
    QPushButton *set_ = nullptr;
    QLabel *preview_;
    QPushButton *cancel_;
    QPushButton *confirm_;
};

// The request body on "تأكيد وتفعيل فوراً"; none when declined or dismissed.
QCoro::Task<std::optional<QJsonObject>> openGrantVipDialog(QWidget *context, QJsonObject account);

} // namespace tilmo::admin
