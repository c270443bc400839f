// The one symbol app.so exports: the engine calls it to build the app into its view.

#include "platform/engine/app_host.h"
#include "platform/base/assets.h"
#include "shell/tilmo.h"

extern "C" __attribute__((visibility("default"))) void tilmo_app_entry(tilmo::engine::AppHost *host)
{
    tilmo::setAssetRoot(host->assetDirectory());
    tilmo::main(host->view());
}
