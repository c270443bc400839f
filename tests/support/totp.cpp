/*
 * Turns a base32 secret into raw key bytes, derives a six-digit code from them and a time, and
 * finds a code that no nearby step yields. The owner's codes follow the system clock, so two calls
 * can straddle a step boundary.
 */
#include "tests/support/totp.h"

#include <QDateTime>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tilmo::test {

QByteArray base32Decode(const QByteArray &text)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int index = alphabet.indexOf(c);
        // Characters outside the alphabet, such as padding, spaces and lower-case letters, are
        // skipped.
        if (index < 0)
            continue;
        buffer = (buffer << 5) | quint32(index);
        bits += 5;
        // "MY" is 12 and 24, ten bits 0110011000: the first eight give 0x66 and two stay pending.
        // Leftover bits at the end are dropped.
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

QString totpAt(const QByteArray &key, qint64 unixSeconds)
{
    quint64 counter = quint64(unixSeconds / 30);
    unsigned char message[8];
    // Big-endian, filled from the last byte: second 59 is counter 1, so only message[7] is 1.
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<unsigned char>(counter & 0xff);
        counter >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha1(), key.constData(), int(key.size()), message, sizeof message, mac, &macLength);
    // At most 15, so offset + 3 stays within SHA-1's 20 bytes.
    const int offset = mac[macLength - 1] & 0x0f;
    const quint32 number = (quint32(mac[offset] & 0x7f) << 24) | (quint32(mac[offset + 1]) << 16) |
                           (quint32(mac[offset + 2]) << 8) | quint32(mac[offset + 3]);
    return QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0'));
}

QString ownerCode(qint64 offsetSteps)
{
    return totpAt(base32Decode(kOwnerTotpSecret),
                  QDateTime::currentSecsSinceEpoch() + offsetSteps * 30);
}

QString wrongOwnerCode()
{
    // The double accepts the step before and after too; one more on each side for a step
    // boundary passed while the test runs.
    QStringList accepted;
    for (int step = -2; step <= 2; ++step)
        accepted << ownerCode(step);
    QString wrong = QStringLiteral("000000");
    // Five codes at most are excluded, so this ends by "000005".
    for (int n = 1; accepted.contains(wrong); ++n)
        wrong = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
    return wrong;
}

} // namespace tilmo::test
