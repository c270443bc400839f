#include "admin/accounts_tab.h"

#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"

namespace tilmo::admin {

QWidget *buildAccountsTab(AdminPanelState &, AdminPanelContext &)
{
    return notAvailablePage();
}

void openCreateAccountDialog(AdminPanelState &, AdminPanelContext &context, const QString &)
{
    showNotAvailable(context.host);
}

} // namespace tilmo::admin
