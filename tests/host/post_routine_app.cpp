// An app library for the launcher's tests: it registers an exit routine, as the audio player
// does, that writes the file TILMO_TEST_POST_ROUTINE_MARKER names. It runs only when the
// application object is destroyed.

#include "platform/engine/app_host.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) void tilmo_app_entry(tilmo::engine::AppHost *host)
{
    qAddPostRoutine([] {
        QFile marker(qEnvironmentVariable("TILMO_TEST_POST_ROUTINE_MARKER"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write("ran\n");
    });
    auto *label = new QLabel(QStringLiteral("post routine"), host->view());
    if (host->view()->layout())
        host->view()->layout()->addWidget(label);
}
