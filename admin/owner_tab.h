#pragma once

class QWidget;

namespace tilmo::admin {

class AdminPanelState;
struct AdminPanelContext;

// The owner's tab: rooms, the app-wide switches and announcement, trusted devices and the
// audit log. Refreshes itself on the state's changes.
QWidget *buildOwnerTab(AdminPanelState &state, AdminPanelContext &context);

} // namespace tilmo::admin
