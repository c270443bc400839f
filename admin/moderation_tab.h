#pragma once

class QWidget;

namespace tilmo::admin {

class AdminPanelState;
struct AdminPanelContext;

// The moderation tab: microphone mode, clearing the public chat, the users present now (with
// sanction and text mute) and the current bans. Refreshes itself on the state's changes.
QWidget *buildModerationTab(AdminPanelState &state, AdminPanelContext &context);

} // namespace tilmo::admin
