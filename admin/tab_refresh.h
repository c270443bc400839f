#pragma once

#include <functional>

class QWidget;

// How a tab of the panel follows the state: it shows each change while it is on screen, and a
// tab kept hidden behind another catches up once, when it is shown again, instead of redoing
// its lists for every change it cannot show.
namespace tilmo::admin {

class AdminPanelState;

void refreshWhileShown(QWidget *tab, AdminPanelState *state, std::function<void()> refresh);

} // namespace tilmo::admin
