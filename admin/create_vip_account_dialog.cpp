/*
 * Gathers a new account and its VIP subscription in one form and turns them into a single JSON
 * body. Tier, role and room live in members that the pickers keep current; name, password, days
 * and note are read from their fields on demand. The border, the checked day chip and the confirm
 * button's colour are derived in refresh, which the tier picker and the day chips call after each
 * change. request checks nothing itself, so the confirm button asks acceptable first.
 */
#include "admin/create_vip_account_dialog.h"

#include "admin/admin_combo.h"
#include "admin/vip_accounts.h"
#include "admin/vip_tier_card.h"
#include "platform/base/json_text.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace tilmo::admin {

using namespace createvip;

namespace {
constexpr const char *kTitle = "+ إنشاء مشترك VIP جديد";
constexpr const char *kNickname = "اسم المشترك (Nickname)";
constexpr const char *kPassword = "كلمة المرور (4 أحرف فأكثر)";
constexpr const char *kRole = "الرتبة الأساسية";
constexpr const char *kRoom = "الغرفة";
constexpr const char *kDays = "عدد الأيام";
constexpr const char *kNote = "ملاحظة الدفع / الاستثمار (اختياري)";
constexpr const char *kCancel = "إلغاء";
constexpr const char *kConfirm = "إنشاء وتفعيل VIP فوراً";
constexpr int kChipGap = 6;
constexpr int kButtonIcon = 18;

// The first row must match the initial value of role_, "admin". The box starts on that row without
// telling the dialog, so another first row would show one role and send a different one.
constexpr std::array<std::pair<const char *, const char *>, 5> kRoles{{
    {"Moderator", "admin"},
    {"Super Admin", "super_admin"},
    {"Velora Master", "male_master"},
    {"Lady Master", "female_master"},
    {"Room Master", "master"},
}};
// refresh pairs these rows with chips_ by index, so the chips must be created in this order.
constexpr std::array<std::pair<int, const char *>, 4> kDayChips{{
    {30, "30 يوم"},
    {90, "90 يوم"},
    {180, "180 يوم"},
    {365, "سنة (365)"},
}};
} // namespace

CreateVipAccountDialog::CreateVipAccountDialog(QList<RoomChoice> rooms, QString roomId,
                                               QWidget *parent)
    : DialogShell("createVipAccountDialog", QColor(), QString::fromUtf8(kTitle), parent)
{
    // Keeps the given room when it is listed or when there is no list, else takes the first one:
    // rooms A and B with roomId C give A. With a list, room_ is thus always one of its ids, and
    // the findData call below finds its row.
    const bool listed = std::any_of(rooms.begin(), rooms.end(),
                                    [&](const RoomChoice &r) { return r.id == roomId; });
    room_ = listed || rooms.isEmpty() ? roomId : rooms.first().id;

    // The callback runs refresh, which uses days_ and confirm_. Both are created further down, so
    // the picker must not call back before the constructor has made them.
    picker_ = new VipTierPicker(
        tier_, {}, {},
        [this](const QString &tier) {
            tier_ = tier;
            refresh();
        },
        this);
    column()->addWidget(picker_);

    nickname_ = addField("nicknameField", QString::fromUtf8(kNickname));
    password_ = addField("passwordField", QString::fromUtf8(kPassword), {}, true);

    auto *pickRow = new QHBoxLayout;
    pickRow->setSpacing(dialogshell::kGap);
    // Builds a captioned combo box and appends it to the shared row. Both columns have stretch 1,
    // so two boxes share the width, and the role box takes the whole row when there are no rooms.
    auto picker = [&](const char *caption) {
        auto *box = new QVBoxLayout;
        auto *label = new QLabel(QString::fromUtf8(caption), this);
        label->setObjectName(QStringLiteral("dialogCaption"));
        box->addWidget(label);
        auto *combo = new AdminCombo(this);
        box->addWidget(combo);
        pickRow->addLayout(box, 1);
        return combo;
    };
    roleBox_ = picker(kRole);
    roleBox_->setObjectName(QStringLiteral("roleBox"));
    for (const auto &[label, code] : kRoles)
        roleBox_->addItem(QString::fromLatin1(label), QString::fromLatin1(code));
    // activated fires only on the user's choice, unlike currentIndexChanged, so filling and
    // preselecting a box leaves the members alone.
    connect(roleBox_, &QComboBox::activated, this,
            [this] { role_ = roleBox_->currentData().toString(); });
    if (!rooms.isEmpty()) {
        roomBox_ = picker(kRoom);
        roomBox_->setObjectName(QStringLiteral("roomBox"));
        // Long names are cut in the closed box.
        roomBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        roomBox_->setMinimumContentsLength(8);
        for (const RoomChoice &r : rooms)
            roomBox_->addItem(r.name, r.id);
        roomBox_->setCurrentIndex(roomBox_->findData(room_));
        connect(roomBox_, &QComboBox::activated, this,
                [this] { room_ = roomBox_->currentData().toString(); });
    }
    column()->addLayout(pickRow);

    auto *chipRow = new ui::FlowBox(kChipGap, this);
    for (const auto &[days, label] : kDayChips) {
        auto *chip = new QPushButton(QString::fromUtf8(label), this);
        chip->setObjectName(QStringLiteral("days_%1").arg(days));
        chip->setProperty("tilmoButton", QStringLiteral("chip"));
        chip->setCheckable(true);
        chipRow->addItem(chip);
        chips_.append(chip);
        // A lambda cannot capture a structured binding before C++20, hence the plain copy.
        const int n = days;
        // A click toggles the checkable chip by itself, so clicking the checked 30 chip would
        // clear it. refresh then sets all the chips from the days text, which is still "30", and
        // the chip stays checked.
        connect(chip, &QPushButton::clicked, this, [this, n] {
            days_->setText(QString::number(n));
            refresh();
        });
    }
    column()->addWidget(chipRow);

    days_ =
        addField("daysField", QString::fromUtf8(kDays), QString::number(vipaccounts::kDefaultDays));
    days_->setInputMethodHints(Qt::ImhDigitsOnly);
    note_ = addField("noteField", QString::fromUtf8(kNote));

    cancel_ = addButton("cancelButton", QString::fromUtf8(kCancel), QStringLiteral("text"));
    confirm_ = addFilledButton("confirmButton", QString::fromUtf8(kConfirm), QColor(), Qt::white);
    confirm_->setIcon(QIcon(
        ui::iconPixmap(QStringLiteral("person_add"), kButtonIcon, Qt::white, devicePixelRatioF())));
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(); });
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // The create-account checks: a name and a password of four characters, or the dialog
        // stays open with everything typed, silently.
        if (acceptable())
            finish(request());
    });
    // Must come after the chips, the days field and the confirm button exist. It also gives the
    // border and the button their first real colours, as both were created with an invalid QColor.
    refresh();
}

CreateVipAccountDialog::~CreateVipAccountDialog()
{
    // The typed password goes with the dialog.
    password_->clear();
}

// Blank names fail after trimming, while spaces in the password count. The length is taken in code
// points, so a character outside the basic plane counts once, not as two UTF-16 units.
bool CreateVipAccountDialog::acceptable() const
{
    return !trimUnicode(nickname_->text()).isEmpty() &&
           password_->text().toUcs4().size() >= createvip::kMinPassword;
}

// The days field is not rewritten here, so the number sent can differ from the text on screen.
int CreateVipAccountDialog::effectiveDays() const
{
    return effectiveVipDays(days_->text(), vipaccounts::kDefaultDays);
}

// Builds a body from any input, so call acceptable first. Name and note are trimmed; the password
// goes out exactly as typed.
QJsonObject CreateVipAccountDialog::request() const
{
    return {{QStringLiteral("nickname"), trimUnicode(nickname_->text())},
            {QStringLiteral("password"), password_->text()},
            {QStringLiteral("roomId"), room_},
            {QStringLiteral("roleCode"), role_},
            {QStringLiteral("tier"), tier_},
            {QStringLiteral("days"), effectiveDays()},
            {QStringLiteral("notes"), trimUnicode(note_->text())}};
}

QString CreateVipAccountDialog::successText(const QString &tier, const QString &nickname)
{
    return QStringLiteral("تم إنشاء وتفعيل اشتراك ") + vipTierTitle(tier) + QStringLiteral(" لـ ") +
           nickname + QStringLiteral(" بنجاح ✅");
}

VipTierCard *CreateVipAccountDialog::card(const QString &tier) const
{
    return picker_->card(tier);
}

void CreateVipAccountDialog::refresh()
{
    setBorder(ui::withAlpha(vipTierColor(tier_), kOutlineAlpha));
    // Chips match by text, not by value: " 90 " checks the 90 chip, but "090" checks none.
    // setChecked does not emit clicked, so this loop cannot set off the chips' own handlers.
    const QString typed = trimUnicode(days_->text());
    for (int i = 0; i < chips_.size(); ++i)
        chips_[i]->setChecked(typed == QString::number(kDayChips[i].first));
    setButtonFill(confirm_, vipTierButtonColor(tier_), Qt::white);
}

QCoro::Task<std::optional<QJsonObject>>
openCreateVipAccountDialog(QWidget *context, QList<RoomChoice> rooms, QString roomId)
{
    auto *dialog = new CreateVipAccountDialog(std::move(rooms), std::move(roomId));
    const QVariant result = co_await DialogShell::present(context, dialog);
    // Only the confirm button finishes with a JSON object; any other result counts as declined.
    if (result.typeId() != QMetaType::QJsonObject)
        co_return std::nullopt;
    co_return result.toJsonObject();
}

} // namespace tilmo::admin
