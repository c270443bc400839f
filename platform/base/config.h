#pragma once

#include "platform/base/build_info.h"

#include <QString>

// Built-in configuration. The base addresses are build-time constants; the environment
// variables TILMO_BACKEND_URL and TILMO_UPDATE_URL override them (tests, the backend double).
namespace tilmo {

inline constexpr const char *kAppVersion = build::kVersion;
inline constexpr int kAppBuildNumber = build::kBuildNumber;

// "https://" + host, no path and no trailing slash.
QString backendBaseUrl();
QString updateBaseUrl();
void setBackendBaseUrl(const QString &url);
void setUpdateBaseUrl(const QString &url);

// Company and product names of the executable (they place the protected store).
QString companyName();
QString productName();

} // namespace tilmo
