#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace tilmo {

// Runs `fn` once, `delay` from now, on Qt's animation clock: the clock the effects are drawn
// by, so an effect's end and the removal of what it shows keep to one timeline (and a test's
// virtual clock moves both). Unlike the effects it is neither slowed nor switched off. Nothing
// runs when `context` goes away first.
void afterOnFrameClock(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn);

} // namespace tilmo
