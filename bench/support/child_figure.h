#pragma once

// Benches that measure a process of their own: this program started again with `args`, and
// the number it prints after `label` ("cpu 1.5", "rss 40.2").

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>

namespace tilmo::bench {

inline double childFigure(const QStringList &args, const QByteArray &label, int timeoutMs,
                          const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                          QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(channels);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(timeoutMs);
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf(label + ' ');
    if (at < 0) {
        std::fprintf(stderr, "%s: no figure (%s)\n", qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        return -1;
    }
    return out.mid(at + label.size() + 1).trimmed().split('\n').value(0).toDouble();
}

} // namespace tilmo::bench
