#include "platform/base/config.h"

#include <QByteArray>

namespace tilmo {

namespace {

QString fromEnvironment(const char *name, const char *fallback)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        value = QString::fromUtf8(fallback);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString &backendUrl()
{
    static QString url = fromEnvironment("TILMO_BACKEND_URL", TILMO_BACKEND_BASE_URL);
    return url;
}

QString &updateUrl()
{
    static QString url = fromEnvironment("TILMO_UPDATE_URL", TILMO_UPDATE_BASE_URL);
    return url;
}

} // namespace

QString backendBaseUrl() { return backendUrl(); }
QString updateBaseUrl() { return updateUrl(); }
void setBackendBaseUrl(const QString &url) { backendUrl() = url; }
void setUpdateBaseUrl(const QString &url) { updateUrl() = url; }
QString companyName() { return QStringLiteral(TILMO_COMPANY_NAME); }
QString productName() { return QStringLiteral(TILMO_PRODUCT_NAME); }

} // namespace tilmo
