// Shared music between two clients on the backend double over loopback, one DJ and one
// listener, both really playing to a private null sink:
//  - sync: the difference between the DJ's and the listener's playback positions once the
//    listener has started a "music:sync" (median and worst of the runs);
//  - first audio: from the DJ's press to the first sound of the listener's player on the sink
//    (the DJ's own player plays silently, so the sink hears only the listener).
// Run by hand: build/bench/music/bench_music [runs]   (20 by default; offscreen)

#include "tests/music/music_fixture.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tilmo;
using namespace tilmo::test;
using audio::AudioPlayer;

namespace {

// How long both play before their positions are compared.
constexpr int kSettleMs = 600;

struct Figures
{
    double median;
    double worst;
};

Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.back()};
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    PulseNullSink sink;
    startMusicLab(sink);
    BackendDouble backend;
    if (!backend.start()) {
        std::fprintf(stderr, "the backend double did not start\n");
        return 1;
    }
    QString why;
    if (!sink.startListening(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    auto dj = enterMusicRoom(backend, staffSignIn(backend));
    auto ear = enterMusicRoom(backend, signIn(backend, QStringLiteral("سامع")));
    (*dj)->setMusicVolumeExactly(0);
    AudioPlayer *djPlayer = dj->seam().musicPlayer();
    AudioPlayer *earPlayer = ear->seam().musicPlayer();

    std::vector<double> offsets;
    std::vector<double> firstAudio;
    for (int run = 0; run < runs; ++run) {
        sink.waitForSilence(150, 3000);
        const std::optional<qint64> before = (*ear)->music().lastSyncedId();
        const qint64 pressed = sink.now();
        tilmo::test::await((*dj)->playMusicAt(run % 2));
        const bool started = waitUntil([&] {
            return (*ear)->music().lastSyncedId() != before &&
                   earPlayer->state() == AudioPlayer::State::Playing;
        });
        if (!started || !sink.waitForSound(pressed, 5000)) {
            std::fprintf(stderr, "run %d: the listener did not start\n", run + 1);
            return 1;
        }
        firstAudio.push_back(double(*sink.firstSoundAfter(pressed) - pressed));
        QTest::qWait(kSettleMs);
        offsets.push_back(
            std::abs(double(djPlayer->position().count() - earPlayer->position().count())));
        tilmo::test::await(earPlayer->stop());
        tilmo::test::await(djPlayer->stop());
    }

    const Figures sync = figures(offsets);
    const Figures first = figures(firstAudio);
    std::printf("music sync over loopback, %d runs\n", runs);
    std::printf("  position difference after a sync: median %.0f ms, worst %.0f ms (goal <= 150)\n",
                sync.median, sync.worst);
    std::printf("  press to first audio on the listener: median %.0f ms, worst %.0f ms\n",
                first.median, first.worst);
    return 0;
}
