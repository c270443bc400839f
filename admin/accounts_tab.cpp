/*
 * Builds the accounts tab and carries out what its chips ask for. The tab keeps no account data of
 * its own: refresh reads records, rights, query and busy flag from AdminPanelState and pushes them
 * into the widgets, while typing in the search field writes back to that state. A tapped chip goes
 * to onChip, which either posts a request at once or opens a dialog whose answer leads to one.
 * Dialogs answer later, when the state may be gone, so those steps hold it through a QPointer and
 * check it before use.
 */
#include "admin/accounts_tab.h"

#include "admin/account_cards.h"
#include "admin/admin_buttons.h"
#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/confirm_dialog.h"
#include "admin/create_account_dialog.h"
#include "admin/permissions_dialog.h"
#include "admin/rank_dialog.h"
#include "admin/role_choice.h"
#include "admin/tab_refresh.h"
#include "admin/text_edit_dialog.h"
#include "platform/base/async.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo::admin {

namespace {
constexpr const char *kSearchHint = "ابحث عن حساب بالاسم أو الرتبة...";
constexpr const char *kNewAccount = "حساب جديد";
constexpr const char *kNoMatch = "لا توجد حسابات مطابقة";
constexpr int kMinPassword = 4;
constexpr int kPad = kit::kTabPadding;
constexpr int kGap = 10;
constexpr int kSearchIcon = 18;

// The body for changing a single field of an account. The id is copied as the JSON value it
// arrived as, so a number stays a number and a string stays a string.
QJsonObject change(const QJsonObject &account, const char *key, const QJsonValue &value)
{
    return {{QStringLiteral("accountId"), account.value(QStringLiteral("id"))},
            {QString::fromLatin1(key), value}};
}

QList<RoomChoice> roomChoicesFor(const AdminPanelState &state)
{
    // The owner picks the room when there is more than one.
    const QList<AdminRoomRecord> rooms = state.reply().rooms();
    // With one room or none there is nothing to pick, so the owner gets the same empty list as
    // everybody else.
    if (!state.isOwner() || rooms.size() <= 1)
        return {};
    QList<RoomChoice> out;
    for (const AdminRoomRecord &r : rooms)
        out.append({r.idText(), r.name()});
    return out;
}

// The arguments are taken by value so that they live in the coroutine's frame; the caller has
// usually returned long before the dialog is answered.
QCoro::Task<> createAccountFlow(QPointer<AdminPanelState> state, QPointer<QWidget> host,
                                QString prefill)
{
    if (!state || !host)
        co_return;
    const QList<RoleChoice> roles = roleChoices(assignableRoles(state->myRole(), state->perms()));
    auto dialog =
        openCreateAccountDialog(host, roles, roomChoicesFor(*state), state->roomId(), prefill);
    const std::optional<QJsonObject> body = co_await std::move(dialog);
    // Without a body there is nothing to send. The state is tested a second time because it can be
    // destroyed while the dialog is open.
    if (!body || !state)
        co_return;
    // Taken from the dialog's answer and not from `prefill`, so the success text names the account
    // that was really requested.
    const QString nickname = body->value(QStringLiteral("nickname")).toString();
    auto post =
        state->post(QStringLiteral("/accounts"), *body, CreateAccountDialog::successText(nickname));
    co_await std::move(post);
}

// Follows the same pattern as createAccountFlow: choose the roles, wait for the dialog, test the
// state again, then post. The account is a copy, so its id is still there for the request after
// the wait.
QCoro::Task<> rankFlow(QPointer<AdminPanelState> state, QPointer<QWidget> host, QJsonObject account)
{
    if (!state || !host)
        co_return;
    const QList<RoleChoice> roles = roleChoices(assignableRoles(state->myRole(), state->perms()));
    auto dialog = openRankDialog(host, roles, account);
    const std::optional<QString> role = co_await std::move(dialog);
    if (!role || !state)
        co_return;
    auto post = state->post(QStringLiteral("/admin/account"), change(account, "role", *role),
                            QStringLiteral("تم تغيير الرتبة بنجاح"));
    co_await std::move(post);
}

void openPermissions(AdminPanelState &state, QWidget *host, const QJsonObject &account)
{
    // The table is computed once, from the grants and account permissions the state holds at the
    // moment of opening.
    const PermissionTable table = permissionTable(
        state.reply().grants(),
        state.adminState().value(QStringLiteral("accountPermissions")).toArray(), account);
    // Editing needs both the right and an enabled account; for a disabled account the dialog still
    // opens, but with mayEdit false.
    const bool mayEdit =
        state.allows(QStringLiteral("permission.change")) && AdminAccountRecord(account).enabled();
    QPointer<AdminPanelState> guard(&state);
    PermissionsDialog::Hooks hooks;
    hooks.call = state.call();
    // The hooks can run long after this function has returned, so they capture the guard and not
    // the `state` reference. A change made in the dialog reloads the panel's data.
    hooks.changed = [guard] {
        if (guard)
            detach(guard->load());
    };
    hooks.failed = [guard](const Failure &failure) {
        if (guard)
            guard->reportError(failure);
    };
    detach(openPermissionsDialog(host, account, table, mayEdit, std::move(hooks)));
}

// Does nothing while another request is running. The flags are read afresh from the record through
// accountCard, and the toggles post their opposite. `account` is only a reference, so whatever
// runs after a dialog captures a copy of it.
void onChip(AdminPanelState &state, QWidget *host, const QJsonObject &account, AccountChip chip)
{
    if (state.busy())
        return;
    QPointer<AdminPanelState> guard(&state);
    const AccountCard card = accountCard(account);
    switch (chip) {
    case AccountChip::Lock:
        // For a locked account this posts ipLock false with the unlocking message, for an unlocked
        // one true with the locking message.
        detach(state.post(QStringLiteral("/admin/account"),
                          change(account, "ipLock", !card.ipLocked),
                          card.ipLocked ? QStringLiteral("تم فك قفل الرتبة عن الجهاز")
                                        : QStringLiteral("تم قفل الرتبة على جهاز واحد (IP)")));
        break;
    case AccountChip::Rank:
        detach(rankFlow(guard, host, account));
        break;
    case AccountChip::Password:
        // The length is measured in code points, not in QChars: three emoji outside the basic
        // plane count as 3 and are refused, although they take up six QChars.
        detach(openTextEditDialog(
            host, QStringLiteral("كلمة المرور الجديدة"),
            [guard, account](const QString &text) {
                // Counted as typed, spaces included; a short one is dropped silently.
                if (!guard || text.toUcs4().size() < kMinPassword)
                    return;
                detach(guard->post(QStringLiteral("/admin/account"),
                                   change(account, "password", text),
                                   QStringLiteral("تم تغيير كلمة المرور")));
            },
            QStringLiteral("كلمة مرور: ") + card.nickname, TextEditOptions{{}, 1, true}));
        break;
    case AccountChip::Name:
        detach(openTextEditDialog(
            host, QStringLiteral("الاسم الجديد"),
            [guard, account](const QString &text) {
                // Outer spaces are removed before the test, so a name made of spaces alone posts
                // nothing.
                const QString name = text.trimmed();
                if (!guard || name.isEmpty())
                    return;
                detach(guard->post(QStringLiteral("/admin/account"),
                                   change(account, "nickname", name),
                                   QStringLiteral("تم تعديل الاسم")));
            },
            QStringLiteral("تعديل اسم الحساب"), TextEditOptions{card.nickname, 1, false}));
        break;
    case AccountChip::Permissions:
        openPermissions(state, host, account);
        break;
    case AccountChip::Enable:
        detach(state.post(QStringLiteral("/admin/account"),
                          change(account, "enabled", !card.enabled),
                          card.enabled ? QStringLiteral("تم تعطيل الحساب")
                                       : QStringLiteral("تم إعادة تفعيل الحساب")));
        break;
    case AccountChip::Delete:
        // The request is sent only from the confirmation's callback. It carries just the id, and
        // is skipped if the state has gone in the meantime.
        detach(confirmAction(host, QStringLiteral("حذف الحساب نهائياً"),
                             QStringLiteral("هل أنت متأكد من حذف حساب \"") + card.nickname +
                                 QStringLiteral("\"؟ لا يمكن التراجع عن هذا الإجراء."),
                             [guard, account] {
                                 if (guard)
                                     detach(guard->post(
                                         QStringLiteral("/admin/account/delete"),
                                         QJsonObject{{QStringLiteral("accountId"),
                                                      account.value(QStringLiteral("id"))}},
                                         QStringLiteral("تم حذف الحساب نهائياً")));
                             }));
        break;
    }
}

// Holds plain references to the state and the context, so both must outlive the widget. The
// connections use the tab as their context object and end with it. After construction the widgets
// are brought up to date in refresh alone.
class AccountsTab : public QWidget
{
public:
    AccountsTab(AdminPanelState &state, AdminPanelContext &context)
        : state_(state)
        , context_(context)
    {
        setObjectName(QStringLiteral("accountsTab"));
        setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPad, kPad, kPad, kPad);
        column->setSpacing(kGap);

        auto *searchRow = new QHBoxLayout;
        searchRow->setSpacing(kGap);
        // Starts from the query held by the state, so a tab that is built again continues the
        // search in progress.
        search_ = new QLineEdit(state.accountQuery(), this);
        search_->setObjectName(QStringLiteral("accountSearch"));
        search_->setPlaceholderText(QString::fromUtf8(kSearchHint));
        search_->addAction(QIcon(ui::iconPixmap(QStringLiteral("search"), kSearchIcon,
                                                ui::argb(palette::kTextMuted))),
                           QLineEdit::LeadingPosition);
        // textEdited fires for the user's typing but not for setText, so the write in refresh does
        // not come back here as a new query.
        connect(search_, &QLineEdit::textEdited, this,
                [this](const QString &text) { state_.setAccountQuery(text); });
        searchRow->addWidget(search_, 1);
        newAccount_ = adminButton(QString::fromUtf8(kNewAccount), ButtonLook::Gold, {}, this);
        newAccount_->setObjectName(QStringLiteral("newAccountButton"));
        setButtonIcon(newAccount_, QStringLiteral("person_add"), ui::argb(kit::kOnGoldButton));
        connect(newAccount_, &QPushButton::clicked, this, [this] {
            // Tested again at the click, besides the disabling in refresh, so that no dialog opens
            // while a request runs.
            if (!state_.busy())
                detach(createAccountFlow(&state_, context_.host, QString()));
        });
        searchRow->addWidget(newAccount_);
        column->addLayout(searchRow);

        list_ = new AccountCardList(this);
        column->addWidget(list_, 1);
        connect(list_, &AccountCardList::chipTapped, this,
                [this](const QJsonObject &account, AccountChip chip) {
                    onChip(state_, context_.host, account, chip);
                });
        empty_ = new QLabel(QString::fromUtf8(kNoMatch), this);
        empty_->setObjectName(QStringLiteral("noAccounts"));
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(kit::kDim)));
        column->addWidget(empty_, 1);
        // Created without a parent; adding it to the column, which is the tab's own layout, makes
        // the tab its owner.
        cut_ = plainLabel(QString(), kit::kDim, 12.5, 500);
        cut_->setObjectName(QStringLiteral("accountsCut"));
        cut_->setAlignment(Qt::AlignCenter);
        cut_->hide();
        column->addWidget(cut_);

        refreshWhileShown(this, &state, [this] { refresh(); });
        // The first fill is made explicitly, so the accounts appear without waiting for a change
        // of the state.
        refresh();
    }

private:
    void refresh()
    {
        ChipRights rights;
        rights.rank = state_.allows(QStringLiteral("rank.change"));
        rights.permissions = state_.allows(QStringLiteral("permission.change"));
        // Deleting depends on the viewer's tier, unlike the other two rights, which are looked up
        // by permission name.
        rights.remove = state_.isMasterTier();
        // The cards are built again only when the data, the search or the rights changed; a
        // busy flip only repaints them.
        const QString shownKey =
            QString::number(state_.dataGeneration()) + QLatin1Char('/') +
            QString::number(rights.rank) + QString::number(rights.permissions) +
            QString::number(rights.remove) + QLatin1Char('/') + state_.accountQuery();
        if (shownKey != shownKey_) {
            shownKey_ = shownKey;
            qsizetype matched = 0;
            const QList<QJsonObject> shown =
                filterAccounts(state_.adminState().value(QStringLiteral("accounts")).toArray(),
                               state_.accountQuery(), kit::kListBound, &matched);
            // `matched` counts beyond the bound, so the note appears only when some matches were
            // left out of the list.
            cut_->setVisible(matched > shown.size());
            cut_->setText(listBoundNote(shown.size(), matched));
            list_->setAccounts(shown, rights);
        }
        // Stays correct when the block above was skipped, since the list keeps its cards from the
        // last setAccounts.
        const bool none = list_->cardCount() == 0;
        list_->setBusy(state_.busy());
        list_->setVisible(!none);
        empty_->setVisible(none);
        newAccount_->setVisible(state_.allows(QStringLiteral("account.create")));
        newAccount_->setEnabled(!state_.busy());
        // setText moves the cursor to the end and clears the undo history, so it is called only
        // when the texts differ, for example when another copy of the tab changed the query.
        if (search_->text() != state_.accountQuery())
            search_->setText(state_.accountQuery());
    }

    AdminPanelState &state_;
    AdminPanelContext &context_;
    QLineEdit *search_;
    QPushButton *newAccount_;
    AccountCardList *list_;
    QLabel *empty_;
    QLabel *cut_;
    // Empty at first, while a built key contains at least its slashes, so the first refresh always
    // fills the list.
    QString shownKey_;
};
} // namespace

// The tab is returned without a parent; the caller has to place it in a widget or delete it.
QWidget *buildAccountsTab(AdminPanelState &state, AdminPanelContext &context)
{
    return new AccountsTab(state, context);
}

// Starts the same flow as the tab's button and returns without waiting for the dialog; the
// nickname is copied into the flow.
void openCreateAccountDialog(AdminPanelState &state, AdminPanelContext &context,
                             const QString &nickname)
{
    detach(createAccountFlow(&state, context.host, nickname));
}

} // namespace tilmo::admin
