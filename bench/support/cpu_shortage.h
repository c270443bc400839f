#pragma once

// A client short of CPU: the whole process on one core, shared with a thread that keeps that
// core busy, so the scheduler gives the app about half of it, less what its other threads
// take. And the CPU time a thread has used, to tell the app's own work from waiting for a core.

#include <QDir>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

#include <ctime>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tilmo::bench {

// CPU time the calling thread has used.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Every thread of this process (and those it starts later) on the given CPUs.
inline void pinProcess(const cpu_set_t &cpus)
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sched_setaffinity(pid_t(tid.toInt()), sizeof(cpus), &cpus);
}

class CpuShortage
{
public:
    // The CPUs to go back to afterwards: take them after helper processes have started, so
    // they keep every core.
    CpuShortage() { sched_getaffinity(0, sizeof(all_), &all_); }
    ~CpuShortage() { stop(); }
    CpuShortage(const CpuShortage &) = delete;
    CpuShortage &operator=(const CpuShortage &) = delete;

    void start()
    {
        if (hog_.joinable())
            return;
        int core = 0;
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET(c, &all_)) {
                core = c;
                break;
            }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        pinProcess(one);
        busy_ = true;
        hog_ = std::thread([this, one] {
            sched_setaffinity(pid_t(syscall(SYS_gettid)), sizeof(one), &one);
            volatile unsigned long spin = 0;
            while (busy_.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    }

    void stop()
    {
        if (!hog_.joinable())
            return;
        busy_ = false;
        hog_.join();
        pinProcess(all_);
    }

private:
    cpu_set_t all_;
    std::atomic<bool> busy_{false};
    std::thread hog_;
};

} // namespace tilmo::bench
