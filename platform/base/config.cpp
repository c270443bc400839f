/*
 * Keeps the two base addresses in function-local statics, each filled from the environment or its
 * build constant on first use and replaced by its setter after that.
 */
#include "platform/base/config.h"

#include <QByteArray>

namespace tilmo {

namespace {

QString fromEnvironment(const char *name, const char *fallback)
{
    QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset, so the build constant is used.
    if (value.isEmpty())
        value = QString::fromUtf8(fallback);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString &backendUrl()
{
    static QString url = fromEnvironment("TILMO_BACKEND_URL", build::kBackendBaseUrl);
    return url;
}

QString &updateUrl()
{
    static QString url = fromEnvironment("TILMO_UPDATE_URL", build::kUpdateBaseUrl);
    return url;
}

} // namespace

QString backendBaseUrl()
{
    return backendUrl();
}
QString updateBaseUrl()
{
    return updateUrl();
}
void setBackendBaseUrl(const QString &url)
{
    // Stored as given, with no slash trimming, so the caller passes the address without a trailing
    // slash.
    backendUrl() = url;
}
void setUpdateBaseUrl(const QString &url)
{
    updateUrl() = url;
}
QString companyName()
{
    return QString::fromUtf8(build::kCompanyName);
}
QString productName()
{
    return QString::fromUtf8(build::kProductName);
}

} // namespace tilmo
