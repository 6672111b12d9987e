// CSimMapStyle: the style of the isometric tower map, and CSimErrMapStyle, the same style for
// the isometric issue map of the dashboard. Both are stored under the tag 'SimS', so a document
// always reads back a CSimMapStyle; the issue map is never saved in a document.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "maps/MapStyle.h"

// Depth colours (0x00BBGGRR) of the tower map: depths 0 to 4, then 5 and deeper.
inline constexpr size_t kSimDepthColourCount = 6;

class CSimMapStyle : public CMapStyle {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CSimMapStyle").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CSimMapStyle").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CSimMapStyle").standalone;

    // Defaults from the global settings when they exist (see CMapStyle); colour scheme 0.
    CSimMapStyle();
    explicit CSimMapStyle(const CPrefs& prefs);
    CSimMapStyle(const CSimMapStyle& other);

    // The registry's factory for reading documents.
    static std::unique_ptr<CPersistentObj> CreateObject();

    // After the base record: DropHeight, DropSize, Spacing, TowerColorScheme, the six colours
    // and Depth, read by the stored version (older layouts keep the later values).
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }
    std::unique_ptr<CMapStyle> Clone() const override;
    // "Spacing", "DropHeight", "DropSize", "TowerColorScheme", "Depth", then the base settings.
    // The colours are not kept in the registry.
    void LoadFromRegistry() override;
    void SaveToRegistry() override;
    int32_t GetKind() const override { return kSimMapStyleKind; }

    // The box footprint in quarters of its cell.
    int32_t GetSpacing() const { return m_spacing; }
    void SetSpacing(int32_t value) { m_spacing = value; }
    // The box height in quarters of a cell's height units.
    int32_t GetDropHeight() const { return m_dropHeight; }
    void SetDropHeight(int32_t value) { m_dropHeight = value; }
    // Stored and restored only.
    int32_t GetDropSize() const { return m_dropSize; }
    void SetDropSize(int32_t value) { m_dropSize = value; }
    // Tree levels below the start page that are laid out.
    int32_t GetDepth() const { return m_depth; }
    void SetDepth(int32_t value) { m_depth = value; }
    // The scheme number is only stored: setting it does not recolour.
    int32_t GetColorScheme() const { return m_towerColorScheme; }
    void SetColorScheme(int32_t value) { m_towerColorScheme = value; }
    // The colour of a tree depth; depths of 5 or more (and below 0) share the last.
    uint32_t GetDepthColour(int32_t depth) const;
    const std::array<uint32_t, kSimDepthColourCount>& GetDepthColours() const { return m_colours; }
    void SetDepthColour(size_t index, uint32_t colour) { m_colours.at(index) = colour; }

private:
    void ApplyColourScheme0();

    CPrefsLong m_towerColorScheme{"TowerColorScheme", 0};
    CPrefsLong m_spacing{"Spacing", 4};
    CPrefsLong m_dropHeight{"DropHeight", 8};
    CPrefsLong m_dropSize{"DropSize", 2};
    CPrefsLong m_depth{"Depth", 3};
    std::array<uint32_t, kSimDepthColourCount> m_colours{};
};

class CSimErrMapStyle : public CSimMapStyle {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CSimErrMapStyle").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CSimErrMapStyle").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CSimErrMapStyle").standalone;

    CSimErrMapStyle() = default;
    explicit CSimErrMapStyle(const CPrefs& prefs) : CSimMapStyle(prefs) {}
    CSimErrMapStyle(const CSimErrMapStyle& other) = default;

    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }
    std::unique_ptr<CMapStyle> Clone() const override;
    int32_t GetKind() const override { return kSimErrMapStyleKind; }
};
