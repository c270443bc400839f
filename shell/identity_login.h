#pragma once

#include "platform/base/bidi_text.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/navigator.h"
#include "shell/lobby_routes.h"
#include "shell/login_request.h"
#include "shell/saved_logins.h"
#include "shell/session_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tilmo {

class AvatarCarousel;
class RoomPreviewCard;

namespace signin {
// Window width from which the room preview stands beside the form.
inline constexpr int kWideFrom = 820;
inline constexpr const char *kVisitorSegment = "زائر";
inline constexpr const char *kMemberSegment = "عضو";
inline constexpr const char *kNicknameHint = "اسم المستخدم";
inline constexpr const char *kSavedNamesTip = "الأسماء المحفوظة";
inline constexpr const char *kNoSavedNames = "لا توجد أسماء محفوظة";
inline constexpr const char *kPasswordHint = "كلمة المرور";
inline constexpr const char *kOtpHint = "رمز Google Authenticator";
inline constexpr const char *kRoomPasswordHint = "كلمة مرور الغرفة";
inline constexpr const char *kAvatarChip = "%1 / 34  •  عرض الكل";
inline constexpr const char *kRememberMember = "حفظ بيانات الدخول";
inline constexpr const char *kRememberVisitor = "حفظ الاسم والصورة";
inline constexpr const char *kSubmit = "دخول الغرفة";
inline constexpr const char *kSubmitting = "جاري الدخول...";
inline constexpr const char *kBackToRooms = "رجوع للغرف";
inline constexpr const char *kOwnerOff = "دخول مالك التطبيق";
inline constexpr const char *kOwnerOn = "وضع مالك التطبيق (مفعّل)";
} // namespace signin

class SignInPanel;

// The sign-in screen of one room: visitor, member or owner (with the one-time-code step),
// pre-filled from the room's saved sign-ins. It pops with the SessionInfo of an accepted
// sign-in, or with nothing when the user goes back; a back is refused while a request is
// in flight.
class IdentityLogin : public QWidget, public ui::RouteGuard
{
    Q_OBJECT
public:
    // The sign-in screen's rules of the application style sheet.
    static QString styleRules();
    IdentityLogin(RoomInfo room, QString server, SignInCallback login, QWidget *parent = nullptr);
    ~IdentityLogin() override;

    const RoomInfo &room() const { return room_; }
    const QString &server() const { return server_; }
    const SignInCallback &login() const { return login_; }

    const SignInForm &form() const { return form_; }
    const QList<SavedLogin> &savedLogins() const { return savedLogins_; }
    // The saved sign-ins have been read (successfully).
    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    QString errorText() const { return errorText_; }
    bool obscurePassword() const { return obscurePassword_; }
    bool isWide() const { return width() >= signin::kWideFrom; }

    // Sends the sign-in; does nothing while one is in flight.
    QCoro::Task<> submit();
    // Fills the form from one saved sign-in.
    void apply(const SavedLogin &entry);
    // The picker dialog (nothing while busy); a pick sets the avatar and remembers it.
    QCoro::Task<> openAvatarPicker();
    // The menu of saved names under the nickname field.
    QCoro::Task<> openSavedNames();

    bool allowPop() const override { return !busy_; }
    // A typed one-time code is never left on screen in a fading picture.
    bool fadesOnLeave() const override;

Q_SIGNALS:
    // After every change of what the screen shows.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load();
    void selectType(const char *type);
    void goBack();
    void refresh();
    void relayout();
    // The extra height of an error banner longer than its kept place.
    int bannerOverflow(int panelWidth) const;
    void buildPanel();

    RoomInfo room_;
    QString server_;
    SignInCallback login_;
    std::shared_ptr<KeyValueStore> store_;
    SavedLoginKeys keys_;

    SignInForm form_;
    QList<SavedLogin> savedLogins_;
    bool loaded_ = false;
    bool busy_ = false;
    QString errorText_;
    bool obscurePassword_ = true;

    QScrollArea *scroll_;
    QWidget *content_;
    QLabel *logo_;
    RoomPreviewCard *preview_;
    SignInPanel *panel_;
    QLabel *roomName_ = nullptr;
    QPushButton *visitorButton_ = nullptr;
    QPushButton *memberButton_ = nullptr;
    QLineEdit *nicknameInput_ = nullptr;
    QAction *savedNamesAction_ = nullptr;
    QLineEdit *passwordInput_ = nullptr;
    QAction *eyeAction_ = nullptr;
    QLineEdit *otpInput_ = nullptr;
    QLineEdit *roomPasswordInput_ = nullptr;
    AvatarCarousel *carousel_ = nullptr;
    QPushButton *avatarChip_ = nullptr;
    QAbstractButton *rememberSwitch_ = nullptr;
    QWidget *errorBanner_ = nullptr;
    QLabel *errorBannerText_ = nullptr;
    QPushButton *submitButton_ = nullptr;
    QPushButton *backButton_ = nullptr;
    QPushButton *ownerToggle_ = nullptr;
};

} // namespace tilmo
