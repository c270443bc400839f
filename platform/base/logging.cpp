#include "platform/base/logging.h"

namespace tilmo {
// Debug lines are for developers: off unless the logging rules ask for them.
Q_LOGGING_CATEGORY(lcBase, "tilmo.base", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "tilmo.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "tilmo.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRoom, "tilmo.room", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVip, "tilmo.vip", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAdmin, "tilmo.admin", QtInfoMsg)
} // namespace tilmo
