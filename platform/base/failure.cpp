/*
 * Builds failures from server text or caught exceptions and turns their text into the shown form.
 */
#include "platform/base/failure.h"

namespace tilmo {

Failure serverFailure(const QString &serverText)
{
    const bool gone = serverText.contains(QLatin1String("invalid session"));
    return Failure(QStringLiteral("Exception: ") + serverText,
                   gone ? FailureKind::InvalidSession : FailureKind::ServerRefusal);
}

Failure failureOf(std::exception_ptr error)
{
    try {
        // Needs a non-null pointer. Failure is caught before std::exception, its base, because the
        // general handler would lose the kind.
        std::rethrow_exception(error);
    } catch (const Failure &f) {
        return f;
    } catch (const std::exception &e) {
        return Failure(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return Failure(QStringLiteral("Exception"));
}

QString shownFailureText(const QString &text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

} // namespace tilmo
