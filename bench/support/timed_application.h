#pragma once

// The application of a bench that watches its UI thread's events: while watching, the single
// delivery of an event that took the most of the thread's CPU time, its wall-clock time and
// what it was (the receiver's class and the event's type), so a stall is pinned on the work
// that made it however busy the machine is.

#include "bench/support/cpu_shortage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>
#include <QString>
#include <QThread>

namespace tilmo::bench {

class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    static TimedApplication *instance()
    {
        return static_cast<TimedApplication *>(QCoreApplication::instance());
    }

    void startWatching()
    {
        longestCpuMs_ = 0;
        longestMs_ = 0;
        longestWhat_.clear();
        watching_ = true;
    }
    void stopWatching() { watching_ = false; }

    double longestCpuMs() const { return longestCpuMs_; }
    double longestMs() const { return longestMs_; }
    // "receiver class/event type"
    const QString &longestWhat() const { return longestWhat_; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!watching_ || depth_ > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // Read before: the delivery may delete both.
        const QEvent::Type type = event->type();
        const char *className = receiver->metaObject()->className();
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        const bool done = QApplication::notify(receiver, event);
        const double used = threadCpuMs() - cpu;
        --depth_;
        if (used > longestCpuMs_) {
            longestCpuMs_ = used;
            longestMs_ = double(clock.nsecsElapsed()) / 1e6;
            const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            longestWhat_ = QString::fromLatin1(className) + QLatin1Char('/') +
                           (name ? QString::fromLatin1(name) : QString::number(int(type)));
        }
        return done;
    }

private:
    bool watching_ = false;
    int depth_ = 0;
    double longestCpuMs_ = 0;
    double longestMs_ = 0;
    QString longestWhat_;
};

} // namespace tilmo::bench
