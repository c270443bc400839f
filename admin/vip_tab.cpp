#include "admin/vip_tab.h"

#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"

namespace tilmo::admin {

QWidget *buildVipTab(AdminPanelState &, AdminPanelContext &, bool)
{
    return notAvailablePage();
}

} // namespace tilmo::admin
