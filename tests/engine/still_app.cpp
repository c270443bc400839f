// An app library for the engine's tests: one label in the view, nothing that animates.

#include "platform/engine/app_host.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) void tilmo_app_entry(tilmo::engine::AppHost *host)
{
    QWidget *view = host->view();
    auto *label = new QLabel(QStringLiteral("still"), view);
    label->setObjectName(QStringLiteral("stillLabel"));
    // What the engine handed over, for the tests to read back.
    view->setProperty("entrypointArguments", host->entrypointArguments());
    view->setProperty("assetDirectory", host->assetDirectory());
    if (view->layout())
        view->layout()->addWidget(label);
}
