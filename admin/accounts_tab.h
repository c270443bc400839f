#pragma once

#include <QString>

class QWidget;

namespace tilmo::admin {

class AdminPanelState;
struct AdminPanelContext;

// The accounts tab. It may be built more than once (alone, and beside the room tab); each
// copy refreshes itself on the state's `changed`.
QWidget *buildAccountsTab(AdminPanelState &state, AdminPanelContext &context);

// The create-account dialog of the panel's initial action, prefilled with `nickname`.
void openCreateAccountDialog(AdminPanelState &state, AdminPanelContext &context,
                             const QString &nickname);

} // namespace tilmo::admin
