#pragma once

#include <QLoggingCategory>

// One logging category per layer; QT_LOGGING_RULES="tilmo.*.debug=true" shows them.
namespace tilmo {
Q_DECLARE_LOGGING_CATEGORY(lcBase)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcRoom)
Q_DECLARE_LOGGING_CATEGORY(lcVip)
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)
} // namespace tilmo
