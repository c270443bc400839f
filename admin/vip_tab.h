#pragma once

class QWidget;

namespace tilmo::admin {

class AdminPanelState;
struct AdminPanelContext;

// The VIP management tab; `wide` is the panel's wide layout. It refreshes itself on the
// state's `changed`; the panel builds it again when `wide` flips.
QWidget *buildVipTab(AdminPanelState &state, AdminPanelContext &context, bool wide);

} // namespace tilmo::admin
