#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tilmo::engine {

// What the engine hands the app code's entry: the view to build into, the asset
// directory and the entry arguments (which the app code does not read).
class AppHost
{
public:
    virtual ~AppHost() = default;
    virtual QWidget *view() const = 0;
    virtual QString assetDirectory() const = 0;
    virtual QStringList entrypointArguments() const = 0;
};

// The one C entry that app.so exports.
using AppEntryFunction = void (*)(AppHost *host);
inline constexpr const char *kAppEntrySymbol = "tilmo_app_entry";

} // namespace tilmo::engine
