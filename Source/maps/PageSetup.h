// CPageSetup: how a map is printed. The printer's settings (two blocks kept as the printing layer
// gave them), where the map picture goes on the paper and at which scale, the field kinds of the
// header and footer, and the size of the picture to print (its extent). The root map owns one and
// saves it in the document.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/PersistentClassTable.h"
#include "foundation/Rect.h"

class CPageSetup : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CPageSetup").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CPageSetup").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CPageSetup").standalone;

    // Alignment values.
    static constexpr int32_t kAlignStart = 0; // left, top
    static constexpr int32_t kAlignCentre = 1;
    static constexpr int32_t kAlignEnd = 2; // right, bottom
    // The scale that fits the picture to the page.
    static constexpr int32_t kScaleToFit = -1;

    // The defaults: centred both ways, fitted, header fields 1, 0, 5, footer fields 2, 0, 4, no
    // printer blocks and no extent.
    CPageSetup() = default;
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CPageSetup>(); }

    // Version 2: the alignments, scale, header and footer fields, the extent (four zeros for
    // none) and both printer blocks. Version 1 holds three texts and four numbers first, which are
    // dropped, and no blocks. Reading always replaces the extent.
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    int32_t horizontalAlignment = kAlignCentre;
    int32_t verticalAlignment = kAlignCentre;
    int32_t scale = kScaleToFit;
    std::array<int32_t, 3> headerFields{1, 0, 5};
    std::array<int32_t, 3> footerFields{2, 0, 4};
    // The printer's settings and names as stored; written back unchanged.
    std::vector<uint8_t> deviceMode;
    std::vector<uint8_t> deviceNames;

    bool HasExtent() const { return m_extent.has_value(); }
    const std::optional<Rect32>& GetExtent() const { return m_extent; }
    void SetExtent(std::optional<Rect32> extent) { m_extent = extent; }
    // An empty extent (present, all zero).
    void ResetExtent() { m_extent = Rect32{}; }
    // At least width by height from the extent's top left corner.
    void WidenExtent(int32_t width, int32_t height);

private:
    std::optional<Rect32> m_extent;
};
