/*
 * Translates between the server's text codes and the room's enums; one table serves both
 * directions of the mic mode, so a known code is written back just as it was read.
 */
#include "room/state/mic_policy.h"

namespace tilmo {

namespace {
struct ModeCode
{
    MicMode mode;
    const char *code;
};
constexpr ModeCode kModes[] = {
    {MicMode::Free, "free"}, {MicMode::Request, "request"}, {MicMode::Closed, "closed"}};
} // namespace

MicMode micModeFromCode(const QString &code)
{
    for (const ModeCode &m : kModes)
        if (code == QLatin1String(m.code))
            return m.mode;
    // The match is exact and case-sensitive: "Free" or an empty code ends here too.
    return MicMode::Other;
}

QString micModeCode(MicMode mode)
{
    for (const ModeCode &m : kModes)
        if (m.mode == mode)
            return QString::fromLatin1(m.code);
    return QString();
}

MicAccess micAccessFromCode(const QString &code)
{
    if (code == QLatin1String("direct"))
        return MicAccess::Direct;
    if (code == QLatin1String("closed"))
        return MicAccess::Closed;
    return MicAccess::Request;
}

} // namespace tilmo
