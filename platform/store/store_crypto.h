#pragma once

#include <QByteArray>

#include <optional>

// Sealing of the protected store's contents.
namespace tilmo::storecrypto {

inline constexpr int kKeySize = 32;   // AES-256
inline constexpr int kNonceSize = 12; // the GCM standard nonce
inline constexpr int kTagSize = 16;

// Cryptographically random bytes; fails (tilmo::Failure) when the generator does.
QByteArray randomBytes(int count);

// AES-256-GCM with a fresh random nonce: nonce | ciphertext | tag. `aad` is authenticated,
// not stored.
QByteArray seal(const QByteArray &key, const QByteArray &aad, const QByteArray &plain);
// Nothing when the data was not sealed with this key and `aad`, or was altered.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &aad,
                               const QByteArray &sealed);

#ifdef _WIN32
// The system's data protection, bound to the current user.
std::optional<QByteArray> protectForUser(const QByteArray &plain);
std::optional<QByteArray> unprotectForUser(const QByteArray &blob);
#endif

// Overwrites a buffer that held secrets before it is released (best effort: a shared
// QByteArray detaches first, and only this copy is overwritten).
void wipe(QByteArray &bytes);

} // namespace tilmo::storecrypto
