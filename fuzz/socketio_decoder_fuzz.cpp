// One WebSocket text frame from the server, as the room channel reads it: the Engine.IO
// frame, the handshake in an open packet, the Socket.IO packet in a message and its
// attachment placeholders; a packet that decodes is written out and read back.

#include "platform/socketio/socket_io_packet.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace tilmo::socketio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PacketCodec codec; // kept across inputs, as the client keeps it across frames
    const QString frame = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<EnginePacket> engine = decodeEnginePacket(frame);
    if (!engine)
        return 0;
    if (engine->type == EngineType::Open) {
        if (const std::optional<EngineHandshake> h = parseEngineHandshake(engine->data)) {
            if (h->pingInterval.count() <= 0 || h->pingTimeout.count() <= 0 || h->maxPayload < 0)
                std::abort();
        }
        return 0;
    }
    if (engine->type != EngineType::Message)
        return 0;
    QString error;
    const std::optional<Packet> packet = codec.decode(engine->data, &error);
    if (!packet) {
        if (error.isEmpty())
            std::abort(); // every refusal says why
        return 0;
    }
    if ((packet->type == PacketType::BinaryEvent || packet->type == PacketType::BinaryAck) &&
        checkPlaceholders(packet->data, packet->attachments))
        std::abort(); // decode let through a placeholder it should have refused
    const QString again = codec.encode(*packet);
    if (!codec.decode(again))
        std::abort(); // what we write, we read
    codec.trim();
    return 0;
}
