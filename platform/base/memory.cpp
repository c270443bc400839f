/*
 * Limits how much freed memory the process keeps, through glibc's malloc settings and a Qt
 * environment variable. Direct and delayed releases share one trim function and one counter, which
 * also counts where trimming does nothing.
 */
#include "platform/base/memory.h"

#include <QTimer>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tilmo {

namespace {
int releases = 0;
[[maybe_unused]] constexpr int kOwnPagesFrom = 256 * 1024;
constexpr const char *kJitSwitch = "QT_ENABLE_REGEXP_JIT";

QTimer &quietTimer()
{
    static QTimer *timer = [] {
        auto *t = new QTimer;
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, t, &releaseFreedMemory);
        return t;
    }();
    return *timer;
}
} // namespace

void tuneAllocator()
{
#if defined(__GLIBC__)
    // Set, neither bar follows the buffers freed any more.
    mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
    mallopt(M_TRIM_THRESHOLD, kOwnPagesFrom);
#endif
}

void interpretRegularExpressions()
{
    if (!qEnvironmentVariableIsSet(kJitSwitch))
        qputenv(kJitSwitch, "0");
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    ++releases;
}

void releaseFreedMemoryWhenQuiet(std::chrono::milliseconds quiet)
{
    // Starting a running timer restarts it: calls at 0 s and 1 s with a 2 s quiet time give one
    // release, at 3 s.
    quietTimer().start(quiet);
}

int freedMemoryReleases()
{
    return releases;
}

} // namespace tilmo
