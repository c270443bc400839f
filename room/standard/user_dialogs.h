#pragma once

#include "room/state/moderation_records.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The dialogs of the staff actions on one user: the kick reason, the warning, the ban with
// its kind and duration, and the user information. Each opens over everything else in the
// window and completes when it closes.
namespace tilmo {

class VoiceRoomState;

// The dark violet frame of these dialogs with a border of their own colour.
class UserDialogFrame : public QFrame
{
public:
    UserDialogFrame(const char *objectName, quint32 border, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    quint32 border_;
};

namespace userdialogs {
inline constexpr int kKickReasonMax = 500;
inline constexpr int kWarningMax = 500;
inline constexpr int kWarningLines = 3;
inline constexpr int kBanReasonMax = 300;
inline constexpr const char *kDefaultBanReason = "مخالفة قوانين الغرفة";
} // namespace userdialogs

// The kick reason, trimmed; nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askKickReason(QWidget *context, QString nickname);
// The warning text, trimmed; nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askWarning(QWidget *context, QString nickname);

struct BanChoice
{
    QString kind;               // "nickname" or "device"
    std::optional<int> minutes; // none: for good
    QString reason;             // trimmed
};
// The ban as confirmed; nothing when cancelled or dismissed.
QCoro::Task<std::optional<BanChoice>> askBan(QWidget *context, QString nickname);

enum class UserInfoForm { Full, Short };
// Who the user is. The full form lets the address be selected and copies the name; the short
// form only closes.
QCoro::Task<> showUserInfo(QWidget *context, UserInfoReply reply, QString nickname,
                           UserInfoForm form);
// Asks the server who the user is and shows it; a refusal goes to the room's banner and no
// dialog opens.
QCoro::Task<> showUserInfoDialog(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                                 QString sessionId, QString nickname,
                                 UserInfoForm form = UserInfoForm::Full);

} // namespace tilmo
