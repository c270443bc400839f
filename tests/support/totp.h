#pragma once

#include <QByteArray>
#include <QString>

// One-time codes as an authenticator app makes them (RFC 6238: HMAC-SHA1, 30-second steps,
// 6 digits), for tests of the owner's sign-in against the backend double.
namespace tilmo::test {

// The double's seeded secret of the owner account (tests/backend/lib/accounts.js).
inline const QByteArray kOwnerTotpSecret = "A23FFYHKIALNEAMVHJ4LFJULE6WWPBIG";

QByteArray base32Decode(const QByteArray &text);
// The code of `key` (raw bytes) at a Unix time.
QString totpAt(const QByteArray &key, qint64 unixSeconds);
// The owner's code now, or `offsetSteps` 30-second steps away.
QString ownerCode(qint64 offsetSteps = 0);
// A six-digit code the backend accepts at none of the steps around now.
QString wrongOwnerCode();

} // namespace tilmo::test
