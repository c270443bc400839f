/*
 * Compares the segments an ELF file declares with the file's real size, before the library is
 * loaded. The file header gives class, byte order and the place of the program header table; a
 * bounds-checked reader then walks that table. A file that cannot be opened or lacks the ELF magic
 * yields true, but once the magic matches, a field that cannot be read yields false.
 */
#include "platform/engine/library_file.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace tilmo::engine {

namespace {

constexpr char kElfMagic[] = {'\x7f', 'E', 'L', 'F'};
constexpr int kClassOffset = 4; // 1: 32-bit, 2: 64-bit
constexpr int kDataOffset = 5;  // 1: little endian, 2: big endian
constexpr quint32 kLoadableSegment = 1;

class Reader
{
public:
    Reader(const QByteArray &bytes, bool littleEndian)
        : bytes_(bytes)
        , little_(littleEndian)
    {
    }

    // False when the field lies beyond the bytes read.
    template<typename T> bool read(qint64 offset, T &value) const
    {
        if (offset < 0 || offset + qint64(sizeof(T)) > bytes_.size())
            return false;
        // Copied out because a field may lie at an address not aligned for its type.
        T raw;
        std::memcpy(&raw, bytes_.constData() + offset, sizeof(T));
        value = little_ ? qFromLittleEndian(raw) : qFromBigEndian(raw);
        return true;
    }

private:
    // A reference, so the byte array must outlive the reader.
    const QByteArray &bytes_;
    bool little_;
};

struct Layout
{
    // Offsets of the fields this check reads, in the header and in one program header.
    int headerSize, phoff, phentsize, phnum;
    int type, offset, filesz;
    bool wide;
};

constexpr Layout kElf32{52, 28, 42, 44, 0, 4, 16, false};
constexpr Layout kElf64{64, 32, 54, 56, 0, 8, 32, true};

} // namespace

bool librarySegmentsWithinFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // the loader reports what is missing
    const qint64 size = file.size();
    // Reads the longer 64-bit header size for both classes; if the file is shorter, the reader
    // catches the missing fields.
    QByteArray header = file.read(kElf64.headerSize);
    if (header.size() < int(sizeof kElfMagic) ||
        std::memcmp(header.constData(), kElfMagic, sizeof kElfMagic) != 0)
        return true;
    if (header.size() <= kDataOffset)
        return false;
    const char elfClass = header[kClassOffset];
    const char data = header[kDataOffset];
    if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2))
        return false;
    const Layout &layout = elfClass == 2 ? kElf64 : kElf32;
    const Reader head(header, data == 1);

    quint64 phoff = 0;
    quint16 phentsize = 0, phnum = 0;
    if (layout.wide) {
        if (!head.read(layout.phoff, phoff))
            return false;
    } else {
        quint32 phoff32 = 0;
        if (!head.read(layout.phoff, phoff32))
            return false;
        phoff = phoff32;
    }
    if (!head.read(layout.phentsize, phentsize) || !head.read(layout.phnum, phnum))
        return false;
    // Widened before multiplying; two 16-bit factors cannot overflow 64 bits.
    const quint64 tableSize = quint64(phentsize) * phnum;
    // Subtracting instead of adding keeps a huge phoff from wrapping around. With size 1000 and
    // phoff 900, a table of 112 bytes exceeds the 100 left and is refused.
    if (phoff > quint64(size) || tableSize > quint64(size) - phoff)
        return false;
    if (!file.seek(qint64(phoff)))
        return false;
    const QByteArray table = file.read(qint64(tableSize));
    if (quint64(table.size()) != tableSize)
        return false;
    const Reader entries(table, data == 1);

    for (quint16 i = 0; i < phnum; ++i) {
        // Steps by the entry size the file states, not by a fixed one.
        const qint64 at = qint64(i) * phentsize;
        quint32 type = 0;
        quint64 offset = 0, filesz = 0;
        if (!entries.read(at + layout.type, type))
            return false;
        if (type != kLoadableSegment)
            continue;
        if (layout.wide) {
            if (!entries.read(at + layout.offset, offset) ||
                !entries.read(at + layout.filesz, filesz))
                return false;
        } else {
            quint32 offset32 = 0, filesz32 = 0;
            if (!entries.read(at + layout.offset, offset32) ||
                !entries.read(at + layout.filesz, filesz32))
                return false;
            offset = offset32;
            filesz = filesz32;
        }
        // Uses the size in the file, not in memory, since a segment's zero-filled tail has no
        // bytes there. In a 5000-byte file, offset 4096 with filesz 1000 fails: only 904 bytes
        // remain.
        if (offset > quint64(size) || filesz > quint64(size) - offset)
            return false;
    }
    return true;
}

} // namespace tilmo::engine
