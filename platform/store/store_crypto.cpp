/*
 * Encrypts and authenticates byte arrays with AES-256-GCM through OpenSSL, and on Windows also
 * through the system's per-user data protection. Sealed data is laid out as nonce, ciphertext,
 * tag, and open cuts it apart by the same fixed sizes, so both must change together. Sealing
 * throws Failure when a step fails, while data that does not open comes back as nullopt.
 */
#include "platform/store/store_crypto.h"

#include "platform/base/failure.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#ifdef _WIN32
#include <dpapi.h>
#include <windows.h>
#endif

namespace tilmo::storecrypto {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw Failure(QStringLiteral("The protected store could not start its cipher."));
    return ctx;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The non-const data() detaches a shared buffer first, so writing through this pointer leaves
// other copies unchanged.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    if (RAND_bytes(bytes(out), count) != 1)
        throw Failure(QStringLiteral("The protected store could not draw random bytes."));
    return out;
}

QByteArray seal(const QByteArray &key, const QByteArray &aad, const QByteArray &plain)
{
    // OpenSSL gets only a pointer to the key, so a shorter one would be read past its end.
    if (key.size() != kKeySize)
        throw Failure(QStringLiteral("The protected store's key has the wrong size."));
    // Drawn anew for each call, because GCM loses its protection when a nonce repeats under one
    // key.
    const QByteArray nonce = randomBytes(kNonceSize);
    CipherContext ctx = newContext();
    QByteArray cipher(plain.size() + kTagSize, '\0');
    int len = 0;
    int total = 0;
    // The order matters: cipher first, then the nonce length, then key and nonce, then the
    // additional data (null output: authenticated, not encrypted), and the plaintext last.
    bool ok =
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(aad), int(aad.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), bytes(cipher), &len, bytes(plain), int(plain.size())) == 1;
    // The plaintext step has overwritten the length left by the additional data. For 100 plain
    // bytes total is 100, the tag goes in at offset 100, and the result is kNonceSize + 100 +
    // kTagSize bytes long.
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + total, &len) == 1;
    total += len;
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(cipher) + total) == 1;
    if (!ok)
        throw Failure(QStringLiteral("The protected store could not encrypt its contents."));
    cipher.resize(total + kTagSize);
    return nonce + cipher;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &aad,
                               const QByteArray &sealed)
{
    // Exactly kNonceSize + kTagSize bytes is still valid: that is a sealed empty plaintext.
    if (key.size() != kKeySize || sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray cipher = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.right(kTagSize);
    CipherContext ctx = newContext();
    QByteArray plain(cipher.size(), '\0');
    int len = 0;
    bool ok =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(aad), int(aad.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, bytes(cipher), int(cipher.size())) == 1;
    const int total = len;
    // The expected tag has to be set before the final step, which compares against it.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) == 1;
    // The tag is checked here: a wrong key or altered bytes end in a failure.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + total, &len) == 1;
    if (!ok) {
        // By now plain may hold decrypted bytes that failed authentication, so they are erased and
        // never reach the caller.
        wipe(plain);
        return std::nullopt;
    }
    plain.resize(total + len);
    return plain;
}

#ifdef _WIN32
namespace {
// Takes over the buffer the system allocated: copies it, zeroes it as it may hold plaintext, then
// releases it with LocalFree. A failed call yields nullopt and leaves out untouched.
std::optional<QByteArray> fromBlob(BOOL ok, DATA_BLOB &out)
{
    if (!ok)
        return std::nullopt;
    QByteArray data(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return data;
}
} // namespace

std::optional<QByteArray> protectForUser(const QByteArray &plain)
{
    DATA_BLOB in{DWORD(plain.size()),
                 reinterpret_cast<BYTE *>(const_cast<char *>(plain.constData()))};
    DATA_BLOB out{};
    // With UI forbidden, a call that would need a prompt fails instead of showing one.
    const BOOL ok =
        CryptProtectData(&in, L"TILMO", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    return fromBlob(ok, out);
}

std::optional<QByteArray> unprotectForUser(const QByteArray &blob)
{
    DATA_BLOB in{DWORD(blob.size()),
                 reinterpret_cast<BYTE *>(const_cast<char *>(blob.constData()))};
    DATA_BLOB out{};
    const BOOL ok = CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                       CRYPTPROTECT_UI_FORBIDDEN, &out);
    return fromBlob(ok, out);
}
#endif

void wipe(QByteArray &bytes)
{
    // OPENSSL_cleanse is not optimized away, as a plain memset before clear() could be.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace tilmo::storecrypto
