// The protected store's file as it may lie on disk: damaged, cut short, foreign, or
// sealed with another key. The first byte picks what the rest is:
//   0  a whole store file, opened with a fixed key and with none
//   1  the plain contents, sealed with that key and opened again (the JSON reader behind
//      the seal, which random bytes never get past)

#include "platform/base/failure.h"
#include "platform/store/store_crypto.h"
#include "platform/store/store_file.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

using namespace tilmo;

namespace {
const QByteArray kKey(storecrypto::kKeySize, '\x5a');
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        storefile::open(rest, kKey);
        storefile::open(rest, std::nullopt);
        storefile::recordedKeyHome(rest.left(storefile::kHeaderSize));
        return 0;
    }
    // Seal the bytes as they are (as if a broken writer had made them) and read them back.
    const QByteArray head = storefile::header(storefile::kSchemeAesGcm, storefile::kKeyInFile);
    const QByteArray file = head + storecrypto::seal(kKey, head, rest);
    const std::optional<storefile::Values> values = storefile::open(file, kKey);
    if (values) {
        // Whatever opens seals again to the same values.
        const QByteArray resealed = storefile::seal(*values, kKey, storefile::kKeyInFile);
        if (storefile::open(resealed, kKey) != values)
            std::abort();
    }
    return 0;
}
