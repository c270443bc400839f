/*
 * Shows one account's permissions as a column of switches and sends each flip as a request of its
 * own. The rows are worked out beforehand from the role's grants and the account's own entries,
 * and the dialog then makes one switch for each. A flip shows at once and is put back if its
 * request fails, with the table and the switch changed together in both directions. The hooks do
 * the calling and reporting, and are copied into each request so that they outlast the dialog.
 */
#include "admin/permissions_dialog.h"
#include "admin/admin_switch.h"

#include "platform/base/async.h"
#include "platform/base/json_text.h"
#include "platform/ui/palette.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tilmo::admin {

namespace {
constexpr const char *kTitle = "صلاحيات: ";
constexpr const char *kEmpty = "لا توجد صلاحيات قابلة للتعديل لهذه الرتبة";
constexpr const char *kClose = "إغلاق";
constexpr int kArea = 360;
constexpr qreal kRowTextSize = 13;

// Pairs the codes used in the data with their Arabic labels in UTF-8. The size is repeated in the
// return type of permissionLabels(), so a new entry changes both.
constexpr std::array<PermissionLabel, 25> kLabels{{
    {"room.settings", "إعدادات الغرفة"},
    {"room.close", "فتح وإغلاق الغرفة"},
    {"room.password", "كلمة مرور الغرفة"},
    {"room.capacity", "سعة الغرفة"},
    {"room.theme", "ثيم الغرفة"},
    {"text.toggle", "فتح/قفل الشات العام"},
    {"text.user_mute", "منع كتابة عضو"},
    {"text.delete", "حذف الرسائل"},
    {"text.clear", "مسح الشات بالكامل"},
    {"mic.mode", "تغيير وضع المايكات"},
    {"mic.request", "قبول/تصعيد المايك"},
    {"mic.mute", "كتم مايك عضو"},
    {"mic.remove", "إنزال من المايك"},
    {"mic.lock", "قفل/فتح مايك"},
    {"kick", "طرد الأعضاء"},
    {"ban", "حظر الأعضاء"},
    {"unban", "فك الحظر"},
    {"ip.view", "عرض الـ IP والدولة"},
    {"account.create", "إنشاء حسابات"},
    {"account.edit", "تعديل وقفل الحسابات"},
    {"rank.change", "تغيير الرتب"},
    {"permission.change", "تعديل الصلاحيات"},
    {"master.assign", "تعيين مالك غرفة"},
    {"announce.room", "إعلانات الغرفة"},
    {"session.end", "فصل جلسة عضو"},
}};
} // namespace

const std::array<PermissionLabel, 25> &permissionLabels()
{
    return kLabels;
}

QString permissionLabel(const QString &code)
{
    for (const PermissionLabel &p : kLabels)
        if (code == QLatin1String(p.code))
            return QString::fromUtf8(p.label);
    // A code without a label is shown as it is, so its row still appears in the dialog.
    return code;
}

// The role's grants decide which rows exist, all on at first; the account's entries only switch
// rows that are there. Grants of kick and ban with entries kick = false and mic.mute = true give
// kick off and ban on, and no row for mic.mute.
PermissionTable permissionTable(const QJsonObject &grants, const QJsonArray &accountPermissions,
                                const QJsonObject &account)
{
    PermissionTable table;
    const QJsonValue role = account.value(QStringLiteral("role_code"));
    // A missing role finds no grants; any other value is looked up by its text.
    if (role.isUndefined())
        return table;
    for (const QJsonValue &code : grants.value(jsonText(role)).toArray()) {
        const QString text = jsonText(code);
        // A code granted twice gets one row, at its first place. The dialog finds switches by
        // code, so a second row would take the first one's place in that lookup.
        const bool known = std::any_of(table.begin(), table.end(),
                                       [&](const auto &entry) { return entry.first == text; });
        if (!known)
            table.append({text, true});
    }
    const QString id = jsonText(account.value(QStringLiteral("id")));
    for (const QJsonValue &entry : accountPermissions) {
        if (!entry.isObject())
            continue;
        const QJsonObject o = entry.toObject();
        if (jsonText(o.value(QStringLiteral("account_id"))) != id)
            continue;
        const QString code = jsonText(o.value(QStringLiteral("permission_code")));
        // If the account has several entries for one code, the last one wins.
        for (auto &row : table)
            if (row.first == code)
                row.second = jsonIsTrue(o.value(QStringLiteral("allowed")));
    }
    return table;
}

PermissionsDialog::PermissionsDialog(const QJsonObject &account, PermissionTable table,
                                     bool mayEdit, Hooks hooks, QWidget *parent)
    : DialogShell("permissionsDialog", ui::argb(palette::kGoldEdge),
                  QString::fromUtf8(kTitle) + jsonText(account.value(QStringLiteral("nickname"))),
                  parent)
    , accountId_(account.value(QStringLiteral("id")))
    , table_(std::move(table))
    , hooks_(std::move(hooks))
{
    setMaximumWidth(kArea + 2 * dialogshell::kPad);
    scroll()->setFixedHeight(kArea);
    scroll()->setMaximumWidth(kArea);
    // An empty table shows a message instead, and the loop further down then adds nothing.
    if (table_.isEmpty()) {
        auto *label = new QLabel(QString::fromUtf8(kEmpty), this);
        label->setObjectName(QStringLiteral("emptyPermissions"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kTextSecondary)));
        // With no alignment of its own the layout can fill the area, and the two equal stretches
        // centre the message in it.
        column()->setAlignment(Qt::Alignment());
        column()->addStretch(1);
        column()->addWidget(label);
        column()->addStretch(1);
        empty_ = label;
    }
    for (const auto &[code, on] : table_) {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        auto *label = new QLabel(permissionLabel(code), row);
        // The label may be a raw code from the data, which must not be read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(theme::cairo(kRowTextSize, 700));
        label->setStyleSheet(QStringLiteral("color:white;"));
        line->addWidget(label, 1);
        auto *sw = new AdminSwitch(row);
        sw->setObjectName(QStringLiteral("switch_") + code);
        sw->setAccessibleName(permissionLabel(code));
        sw->setOn(on);
        // Without the right to edit, the switches still show their state but cannot be flipped.
        sw->setEnabled(mayEdit);
        line->addWidget(sw);
        column()->addWidget(row);
        switches_.insert(code, sw);
        // code refers into table_, so the handler, which lives on after the loop, gets its own
        // copy.
        const QString c = code;
        connect(sw, &AdminSwitch::changeRequested, this, [this, c](bool value) { send(c, value); });
    }
    close_ = addButton("closeButton", QString::fromUtf8(kClose), QStringLiteral("text"));
    connect(close_, &QPushButton::clicked, this, [this] { finish(); });
}

// Null for a code that has no row.
AdminSwitch *PermissionsDialog::switchFor(const QString &code) const
{
    return switches_.value(code);
}

// Keeps the table and the switch in step, for a new flip as well as for one taken back. A code
// without a row changes nothing.
void PermissionsDialog::display(const QString &code, bool value)
{
    for (auto &row : table_)
        if (row.first == code)
            row.second = value;
    if (AdminSwitch *sw = switches_.value(code))
        sw->setOn(value);
}

namespace {
// Each change is its own request; several may be in flight, each reverting only its switch.
QCoro::Task<> sendChange(QPointer<PermissionsDialog> dialog, PermissionsDialog::Hooks hooks,
                         QJsonObject body, QString code, bool allowed,
                         std::function<void(const QString &, bool)> revert)
{
    if (!hooks.call)
        co_return;
    // The parameters are values because the caller has returned by the time the reply comes, and
    // the dialog may be closed by then.
    auto outcome = co_await attempt(hooks.call(QStringLiteral("/permissions"), body));
    if (!outcome.failed()) {
        if (hooks.changed)
            hooks.changed();
        co_return;
    }
    // Only the switch needs the dialog; the hooks report the result even when it is gone. Turning
    // kick from on to off and failing calls revert with true.
    if (dialog)
        revert(code, !allowed);
    if (hooks.failed)
        hooks.failed(outcome.failure());
}
} // namespace

void PermissionsDialog::send(const QString &code, bool allowed)
{
    // Must come before the request: a QCoro task runs at once up to its first suspension, so an
    // early failure could revert the switch before this function goes on, and a later display()
    // would undo that.
    display(code, allowed);
    const QJsonObject body{{QStringLiteral("accountId"), accountId_},
                           {QStringLiteral("permission"), code},
                           {QStringLiteral("allowed"), allowed}};
    QPointer<PermissionsDialog> self(this);
    detach(sendChange(self, hooks_, body, code, allowed, [self](const QString &c, bool v) {
        if (self)
            self->display(c, v);
    }));
}

// The arguments are taken by value, as a coroutine may outlive the caller's objects. The width
// passed on matches the maximum set in the constructor: the 360 area plus the padding on both
// sides.
QCoro::Task<> openPermissionsDialog(QWidget *context, QJsonObject account, PermissionTable table,
                                    bool mayEdit, PermissionsDialog::Hooks hooks)
{
    auto *dialog = new PermissionsDialog(account, std::move(table), mayEdit, std::move(hooks));
    co_await DialogShell::present(context, dialog, kArea + 2 * dialogshell::kPad);
}

} // namespace tilmo::admin
