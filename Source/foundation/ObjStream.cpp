// The object-stream header.
#include "foundation/ObjStream.h"

#include <cstring>

#include "foundation/ByteOrder.h"

namespace {

// The fields before the reserved bytes, in file order.
constexpr size_t kHeaderFields = 11;

} // namespace

// Writes the eleven fields as 4-byte words at offsets 0 to 40, in the order of the fields array,
// and then the producer text. With otherByteOrder each word is stored big-endian: for example, a
// version of 2 becomes 00 00 00 02 instead of 02 00 00 00.
std::array<uint8_t, kObjStreamHeaderSize> ObjStreamHeader::Encode(bool otherByteOrder) const
{
    // Value-initialised, so the 20 reserved bytes at offsets 44 to 63 stay zero.
    std::array<uint8_t, kObjStreamHeaderSize> bytes{};
    const uint32_t fields[kHeaderFields] = {magic, version,   guard,    byteOrder, kind,   second,
                                            build, dataStart, dataSize, tocOffset, tocSize};
    for (size_t i = 0; i < kHeaderFields; ++i) {
        if (otherByteOrder)
            StoreBigEndian(&bytes[4 * i], fields[i], 4);
        else
            StoreLittleEndian(&bytes[4 * i], fields[i], 4);
    }
    // The producer text fills the last 64 bytes (128 - 64 = offset 64), padding included.
    std::memcpy(&bytes[kObjStreamHeaderSize - kObjStreamProducerSize], producer.data(), kObjStreamProducerSize);
    return bytes;
}

// The reverse of Encode; bytes must hold all 128 header bytes. No value is checked here, so the
// caller must validate magic, guard, offsets and sizes.
ObjStreamHeader ObjStreamHeader::Decode(const uint8_t* bytes, bool otherByteOrder)
{
    uint32_t fields[kHeaderFields];
    // Field i sits at offset 4 * i; for example, tocOffset (i = 9) is read from offset 36.
    for (size_t i = 0; i < kHeaderFields; ++i)
        fields[i] = static_cast<uint32_t>(otherByteOrder ? LoadBigEndian(bytes + 4 * i, 4)
                                                         : LoadLittleEndian(bytes + 4 * i, 4));
    ObjStreamHeader header;
    header.magic = fields[0];
    header.version = fields[1];
    header.guard = fields[2];
    header.byteOrder = fields[3];
    header.kind = fields[4];
    header.second = fields[5];
    header.build = fields[6];
    header.dataStart = fields[7];
    header.dataSize = fields[8];
    header.tocOffset = fields[9];
    header.tocSize = fields[10];
    std::memcpy(header.producer.data(), bytes + kObjStreamHeaderSize - kObjStreamProducerSize, kObjStreamProducerSize);
    return header;
}
