/*
 * Collects a nickname, a password, a role and, when rooms are given, a room, and turns them into a
 * JSON body. The combo boxes write each choice into role_ and roomId_, while the two text fields
 * are read only when request runs. The create button finishes the dialog only with a body that
 * request has passed, and openCreateAccountDialog tells such a body from a cancel by the type of
 * the awaited result.
 */
#include "admin/create_account_dialog.h"

#include "admin/admin_combo.h"
#include "admin/role_combo.h"
#include "platform/base/json_text.h"
#include "platform/ui/palette.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo::admin {

using namespace createaccount;

namespace {
constexpr const char *kTitle = "إنشاء حساب رتبة جديد";
constexpr const char *kNickname = "اسم المستخدم";
constexpr const char *kPassword = "كلمة المرور (4 أحرف فأكثر)";
constexpr const char *kRole = "الرتبة";
constexpr const char *kRoom = "الغرفة";
constexpr const char *kCancel = "إلغاء";
constexpr const char *kCreate = "إنشاء الحساب";
} // namespace

CreateAccountDialog::CreateAccountDialog(QList<RoleChoice> roles, QList<RoomChoice> rooms,
                                         QString roomId, const QString &prefillNick,
                                         QWidget *parent)
    : DialogShell("createAccountDialog", ui::argb(palette::kGoldEdge), QString::fromUtf8(kTitle),
                  parent)
    , roles_(std::move(roles))
    , roomId_(std::move(roomId))
{
    // Searches the member, because the roles parameter has already been moved from. "admin" is
    // preselected wherever it stands: the codes master, admin give "admin", while master, visitor
    // give the first one, "master". An empty list leaves the role empty, which request refuses.
    const auto admin = std::find_if(roles_.begin(), roles_.end(),
                                    [](const RoleChoice &r) { return r.code == u"admin"; });
    role_ = admin != roles_.end() ? admin->code : roles_.isEmpty() ? QString() : roles_[0].code;

    nickname_ = addField("nicknameField", QString::fromUtf8(kNickname), prefillNick);
    password_ = addField("passwordField", QString::fromUtf8(kPassword), {}, true);

    addCaption(QString::fromUtf8(kRole));
    roleBox_ = makeRoleCombo(roles_, role_, this);
    roleBox_->setObjectName(QStringLiteral("roleBox"));
    column()->addWidget(roleBox_);
    // Connected once the box is built, so filling it cannot overwrite the role chosen above.
    connect(roleBox_, &QComboBox::currentIndexChanged, this,
            [this] { role_ = roleBox_->currentData().toString(); });

    if (!rooms.isEmpty()) {
        addCaption(QString::fromUtf8(kRoom));
        roomBox_ = new AdminCombo(this);
        roomBox_->setObjectName(QStringLiteral("roomBox"));
        for (const RoomChoice &room : rooms)
            roomBox_->addItem(room.name, room.id);
        // Adding the first item to an empty combo box makes it current. Without an explicit index
        // the box could show the first room while roomId_ holds another.
        const int here = roomBox_->findData(roomId_);
        if (here >= 0)
            roomBox_->setCurrentIndex(here);
        else
            roomBox_->setCurrentIndex(-1); // the panel's room is not listed: nothing chosen yet
        column()->addWidget(roomBox_);
        connect(roomBox_, &QComboBox::currentIndexChanged, this, [this] {
            // Index -1 carries no data, and reading it would empty roomId_; the earlier id stays
            // instead.
            if (roomBox_->currentIndex() >= 0)
                roomId_ = roomBox_->currentData().toString();
        });
    }

    cancel_ = addButton("cancelButton", QString::fromUtf8(kCancel), QStringLiteral("text"));
    create_ = addButton("createButton", QString::fromUtf8(kCreate), QStringLiteral("gold"));
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(); });
    connect(create_, &QPushButton::clicked, this, [this] {
        // Failing input keeps the dialog open, silently.
        if (const auto body = request())
            finish(*body);
    });
    // Enter in the password field goes through the button, so it meets the same checks as a click.
    connect(password_, &QLineEdit::returnPressed, create_, &QPushButton::click);
}

CreateAccountDialog::~CreateAccountDialog()
{
    // The typed password goes with the dialog.
    password_->clear();
}

// The nickname is trimmed before the test, so one made of spaces fails. The password is counted
// and sent as typed, spaces included. Two emoji make four UTF-16 units but only two characters, so
// they are refused as too short.
std::optional<QJsonObject> CreateAccountDialog::request() const
{
    const QString nickname = trimUnicode(nickname_->text());
    const QString password = password_->text();
    // Counted in characters, not UTF-16 units.
    if (nickname.isEmpty() || password.toUcs4().size() < kMinPassword || role_.isEmpty())
        return std::nullopt;
    return QJsonObject{{QStringLiteral("roomId"), roomId_},
                       {QStringLiteral("nickname"), nickname},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("role"), role_}};
}

QString CreateAccountDialog::successText(const QString &nickname)
{
    return QStringLiteral("تم إنشاء حساب (") + nickname + QStringLiteral(") بنجاح");
}

QCoro::Task<std::optional<QJsonObject>> openCreateAccountDialog(QWidget *context,
                                                                QList<RoleChoice> roles,
                                                                QList<RoomChoice> rooms,
                                                                QString roomId, QString prefillNick)
{
    if (roles.isEmpty())
        co_return std::nullopt;
    // Created without a parent: present takes the dialog over and also deletes it when there is no
    // overlay to show it.
    auto *dialog =
        new CreateAccountDialog(std::move(roles), std::move(rooms), std::move(roomId), prefillNick);
    const QVariant result = co_await DialogShell::present(context, dialog);
    // Cancelling, or having no overlay, gives a result that holds no JSON object, so the type
    // alone tells the outcomes apart.
    if (result.typeId() != QMetaType::QJsonObject)
        co_return std::nullopt;
    co_return result.toJsonObject();
}

} // namespace tilmo::admin
