#pragma once

#include <QString>

// The room's seat policy and my own seat access, as GET "/voice/state" gives them. The codes
// are the server's; the room decides by the enums.
namespace tilmo {

// Who may take a seat: anyone at once, by a request staff decide, or nobody.
enum class MicMode { Free, Request, Closed, Other };
// My own access: seated at once, never, or by a request (any other code).
enum class MicAccess { Direct, Closed, Request };

MicMode micModeFromCode(const QString &code);
// "free", "request" or "closed"; empty for Other.
QString micModeCode(MicMode mode);
MicAccess micAccessFromCode(const QString &code);

} // namespace tilmo
