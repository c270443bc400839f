/*
 * Turns a map of texts into one sealed byte array and back, without reading or writing files
 * itself. seal puts the header in front of the encrypted compact JSON; open checks the header,
 * unseals the rest and parses it, giving nothing at the first step that fails. The build decides
 * the scheme: data protection for the user on Windows, AES-GCM with the caller's key elsewhere,
 * and open accepts only the scheme of its own build.
 */
#include "platform/store/store_file.h"

#include "platform/base/failure.h"
#include "platform/store/store_crypto.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tilmo::storefile {

namespace {
constexpr char kMagic[] = "TLMS";
constexpr char kFormatVersion = 1;
} // namespace

QByteArray header(char scheme, char keyHome)
{
    // The explicit length leaves out the literal's terminating zero, which would shift every later
    // byte.
    QByteArray h(kMagic, 4);
    h.append(kFormatVersion);
    h.append(scheme);
    h.append(keyHome);
    h.append('\0');
    return h;
}

bool validHeader(const QByteArray &data)
{
    return data.size() >= kHeaderSize && data.startsWith(QByteArray(kMagic, 4)) &&
           data.at(4) == kFormatVersion && data.at(7) == '\0';
}

// Looks at the header bytes alone, so a caller can learn which key to fetch before it calls open.
char recordedKeyHome(const QByteArray &head)
{
    return validHeader(head) && head.at(5) == kSchemeAesGcm ? head.at(6) : kNoKey;
}

std::optional<Values> open(const QByteArray &file, const std::optional<QByteArray> &key)
{
    if (!validHeader(file))
        return std::nullopt;
    const QByteArray head = file.left(kHeaderSize);
    const QByteArray body = file.mid(kHeaderSize);
    std::optional<QByteArray> plain;
#ifdef _WIN32
    Q_UNUSED(key);
    if (head.at(5) == kSchemeUserProtection)
        plain = storecrypto::unprotectForUser(body);
#else
    if (head.at(5) == kSchemeAesGcm && key)
        plain = storecrypto::open(*key, head, body);
#endif
    if (!plain)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*plain, &error);
    // Wiped ahead of the checks below, so every way out leaves this buffer overwritten.
    storecrypto::wipe(*plain);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    Values values;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A single value of another type rejects the whole file instead of being skipped.
        if (!it.value().isString())
            return std::nullopt;
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

QByteArray seal(const Values &values, const std::optional<QByteArray> &key, char keyHome)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);
#ifdef _WIN32
    Q_UNUSED(key);
    Q_UNUSED(keyHome);
    const QByteArray head = header(kSchemeUserProtection, kNoKey);
    const std::optional<QByteArray> blob = storecrypto::protectForUser(plain);
    storecrypto::wipe(plain);
    if (!blob)
        throw Failure(QStringLiteral("The protected store could not be sealed for this user."));
    return head + *blob;
#else
    const QByteArray head = header(kSchemeAesGcm, keyHome);
    if (!key) {
        storecrypto::wipe(plain);
        throw Failure(QStringLiteral("The protected store has no key to seal with."));
    }
    QByteArray contents;
    try {
        contents = head + storecrypto::seal(*key, head, plain);
    } catch (...) {
        // Sealing can throw when no random nonce can be had; the plain text is wiped before the
        // exception travels on.
        storecrypto::wipe(plain);
        throw;
    }
    storecrypto::wipe(plain);
    return contents;
#endif
}

} // namespace tilmo::storefile
