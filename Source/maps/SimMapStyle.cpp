// The tower map styles: colour scheme, record versions, registry form and clones.
#include "maps/SimMapStyle.h"

#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"

namespace {

// Scheme 0 as red-green-blue 00B03B, 009F62, 00A49E, 00B2EB, 0069B3, 324395.
constexpr std::array<uint32_t, kSimDepthColourCount> kColourScheme0 = {
    0x003BB000, 0x00629F00, 0x009EA400, 0x00EBB200, 0x00B36900, 0x00954332,
};

} // namespace

// The colours start as scheme 0; the five settings start from their member initializers.
CSimMapStyle::CSimMapStyle()
{
    ApplyColourScheme0();
}

CSimMapStyle::CSimMapStyle(const CPrefs& prefs) : CMapStyle(prefs)
{
    ApplyColourScheme0();
}

// The five settings are assigned value by value through Get. Each setting object is still built
// from its own member initializer, and the colours are copied as a whole array.
CSimMapStyle::CSimMapStyle(const CSimMapStyle& other) : CMapStyle(other), m_colours(other.m_colours)
{
    m_towerColorScheme = other.m_towerColorScheme.Get();
    m_spacing = other.m_spacing.Get();
    m_dropHeight = other.m_dropHeight.Get();
    m_dropSize = other.m_dropSize.Get();
    m_depth = other.m_depth.Get();
}

void CSimMapStyle::ApplyColourScheme0()
{
    m_colours = kColourScheme0;
}

std::unique_ptr<CPersistentObj> CSimMapStyle::CreateObject()
{
    return std::make_unique<CSimMapStyle>();
}

std::unique_ptr<CMapStyle> CSimMapStyle::Clone() const
{
    return std::make_unique<CSimMapStyle>(*this);
}

std::unique_ptr<CMapStyle> CSimErrMapStyle::Clone() const
{
    return std::make_unique<CSimErrMapStyle>(*this);
}

// Any depth outside 0..5 gets the last colour. For example, depth 7 and depth -1 both return
// m_colours[5], the same as depth 5.
uint32_t CSimMapStyle::GetDepthColour(int32_t depth) const
{
    if (depth < 0 || depth >= static_cast<int32_t>(kSimDepthColourCount))
        return m_colours.back();
    return m_colours[static_cast<size_t>(depth)];
}

// The stored version picks the layout. Below 5 nothing past the base record is read, so every
// value keeps its constructor default. Version 5 has no scheme number, colours or depth. Versions
// 6 and 7 stop before Depth, and only 8 and later carry it.
void CSimMapStyle::Read(CObjIStream& is)
{
    CMapStyle::Read(is);
    LogPrintf(LOG_TRACE, "CSimMapStyle::Read\n");
    uint16_t version = is.StoredVersion(this);
    if (version < 5)
        return;
    if (version == 5) {
        is.ReadInt32(); // a value of that version that nothing uses
        m_dropHeight = is.ReadInt32();
        m_dropSize = is.ReadInt32();
        m_spacing = is.ReadInt32();
        return;
    }
    m_dropHeight = is.ReadInt32();
    m_dropSize = is.ReadInt32();
    m_spacing = is.ReadInt32();
    m_towerColorScheme = is.ReadInt32();
    for (uint32_t& colour : m_colours)
        colour = is.ReadUInt32();
    if (version >= 8)
        m_depth = is.ReadInt32();
}

// Always writes the newest layout. Its order must stay that of the version 8 branch of Read, or
// documents read back shifted values.
void CSimMapStyle::Write(CObjOStream& os) const
{
    CMapStyle::Write(os);
    LogPrintf(LOG_TRACE, "CSimMapStyle::Write\n");
    os.WriteInt32(m_dropHeight);
    os.WriteInt32(m_dropSize);
    os.WriteInt32(m_spacing);
    os.WriteInt32(m_towerColorScheme);
    for (uint32_t colour : m_colours)
        os.WriteUInt32(colour);
    os.WriteInt32(m_depth);
}

void CSimMapStyle::LoadFromRegistry()
{
    // The style's own five settings are loaded before the base settings; SaveToRegistry keeps the
    // same order.
    LoadValues({&m_spacing, &m_dropHeight, &m_dropSize, &m_towerColorScheme, &m_depth});
    CMapStyle::LoadFromRegistry();
}

void CSimMapStyle::SaveToRegistry()
{
    SaveValues({&m_spacing, &m_dropHeight, &m_dropSize, &m_towerColorScheme, &m_depth});
    CMapStyle::SaveToRegistry();
}
