#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The protected store's file format, without any I/O: an 8-byte header (magic "TLMS", format
// version, scheme, where the key lives, a zero byte) and then the sealed contents, a JSON
// object of texts. The header is authenticated along with the contents.
namespace tilmo::storefile {

using Values = QHash<QString, QString>;

inline constexpr int kHeaderSize = 8;
inline constexpr char kSchemeAesGcm = 'G';
inline constexpr char kSchemeUserProtection = 'D';
inline constexpr char kKeyInKeyring = 'K';
inline constexpr char kKeyInFile = 'F';
inline constexpr char kNoKey = '-';

QByteArray header(char scheme, char keyHome);
bool validHeader(const QByteArray &data);
// Where a file with an AES header says its key lives; kNoKey for anything else.
char recordedKeyHome(const QByteArray &head);

// The values of a whole file, or nothing when it is not a store file, was not sealed with
// `key` (AES) or for this user (Windows), was altered, or holds anything but texts.
std::optional<Values> open(const QByteArray &file, const std::optional<QByteArray> &key);

// The plain contents sealed into a whole file (fails with tilmo::Failure).
QByteArray seal(const Values &values, const std::optional<QByteArray> &key, char keyHome);

} // namespace tilmo::storefile
