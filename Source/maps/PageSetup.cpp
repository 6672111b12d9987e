// CPageSetup: defaults and record.
#include "maps/PageSetup.h"

#include <algorithm>

#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"

void CPageSetup::WidenExtent(int32_t width, int32_t height)
{
    Rect32 extent = m_extent.value_or(Rect32{});
    // In 64 bits: a picture rectangle from a document may be anywhere.
    auto clamp = [](int64_t value) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    extent.right = std::max(extent.right, clamp(int64_t{extent.left} + width));
    extent.bottom = std::max(extent.bottom, clamp(int64_t{extent.top} + height));
    m_extent = extent;
}

void CPageSetup::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CPageSetup::Read\n");
    uint16_t version = is.StoredVersion(this);
    if (version < 2) {
        for (int i = 0; i < 3; ++i)
            is.ReadString();
        for (int i = 0; i < 4; ++i)
            is.ReadInt16();
    }
    horizontalAlignment = is.ReadInt16();
    verticalAlignment = is.ReadInt16();
    scale = is.ReadInt32();
    for (int32_t& field : headerFields)
        field = is.ReadInt16();
    for (int32_t& field : footerFields)
        field = is.ReadInt16();
    Rect32 extent = is.ReadRect();
    m_extent = extent == Rect32{} ? std::nullopt : std::optional<Rect32>(extent);
    if (version >= 2) {
        deviceMode = is.ReadGlobal();
        deviceNames = is.ReadGlobal();
    }
}

void CPageSetup::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CPageSetup::Write\n");
    os.WriteInt16(static_cast<int16_t>(horizontalAlignment));
    os.WriteInt16(static_cast<int16_t>(verticalAlignment));
    os.WriteInt32(scale);
    for (int32_t field : headerFields)
        os.WriteInt16(static_cast<int16_t>(field));
    for (int32_t field : footerFields)
        os.WriteInt16(static_cast<int16_t>(field));
    os.WriteRect(m_extent.value_or(Rect32{}));
    os.WriteGlobal(deviceMode);
    os.WriteGlobal(deviceNames);
}
