// CPageSetup: how a map is printed. The printer's settings (two blocks kept as the printing layer
// gave them), where the map picture goes on the paper and at which scale, the field kinds of the
// header and footer, and the size of the picture to print (its extent). The root map owns one and
// saves it in the document.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/PersistentClassTable.h"
#include "foundation/Rect.h"
#include "platform/gfx/Canvas.h"
#include "engines/print/PrinterSettings.h"

struct PrintInfo;

// The document a map is printed from, as the header and footer show it.
struct PrintDocument {
    std::string title;
    std::string pathName; // empty while untitled
};

// Header and footer field kinds.
enum PrintFieldKind : int32_t {
    kPrintFieldEmpty = 0,
    kPrintFieldTitle = 1,
    kPrintFieldPath = 2,
    kPrintFieldDate = 3,     // "05 Mar 2024"
    kPrintFieldDateTime = 4, // "05 Mar 2024, 14:07"
    kPrintFieldPage = 5,     // "Page 2 of 3"
};

// The text of one header or footer field; any other kind is empty. Dates are local time with
// English month names whatever the locale. Titles and paths print as plain text: invalid UTF-8
// is repaired and each control character becomes one blank.
std::string FormatHeaderFooterField(const PrintDocument& document, const PrintInfo& info, int32_t kind, time_t now);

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
    // extent, and the process's default printer settings as both blocks (no blocks while no
    // default is set).
    CPageSetup();
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CPageSetup>(); }

    // Version 2: the alignments, scale, header and footer fields, the extent (none is written as
    // four zeros) and both printer blocks. Version 1 holds three texts and four numbers first,
    // which are dropped, and no blocks (the defaults' copies stay). Reading always replaces the
    // extent: after it the extent is present, empty for four zeros.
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
    // The printer's settings and names as stored; blocks in another layout are written back
    // unchanged.
    std::vector<uint8_t> deviceMode;
    std::vector<uint8_t> deviceNames;

    // The settings of the blocks; when they are missing or not in our layout, the process
    // defaults (else the PDF output on A4), and *fromBlocks is false. Blocks that are present
    // but unreadable are logged once per page setup.
    PrinterSettings GetPrinterSettings(bool* fromBlocks = nullptr) const;
    // Replaces both blocks by the settings, which must be printable (else CInternalError).
    void SetPrinterSettings(const PrinterSettings& settings);
    // Both blocks present, whatever their layout.
    bool HasDeviceBlocks() const { return !deviceMode.empty() && !deviceNames.empty(); }

    bool HasExtent() const { return m_extent.has_value(); }
    const std::optional<Rect32>& GetExtent() const { return m_extent; }
    void SetExtent(std::optional<Rect32> extent) { m_extent = extent; }
    // An empty extent (present, all zero).
    void ResetExtent() { m_extent = Rect32{}; }
    // At least width by height from the extent's top left corner.
    void WidenExtent(int32_t width, int32_t height);

    // Sets a mapping of 1000 logical units to v device pixels both ways and returns the
    // effective scale in percent. unit := dpiX * 3 / 240; a scale of 0 or more gives factor :=
    // unit * scale; a negative one fits the first picture size that has a width and a height (the
    // extent, else the current root map's picture rectangle) into printable (factor := the
    // smaller side ratio * 100), or prints at 100 % without one. v := factor * 10 and the result
    // factor / unit, both truncated (with 1e-9 against the inexact unit) and saturated to 32
    // bits; v is at least 1.
    int32_t ScalePrintPicture(int32_t scale, int dpiX, const CanvasRect& printable, Canvas& canvas) const;

    // Moves the viewport origin so that the extent, through the mapping in force, lies in
    // printable by the alignments (0 left or top, 1 centred, 2 right or bottom; others put it at
    // 0). A picture larger than the area gets a negative offset when centred.
    static void AlignPrintPicture(const Rect32& extent, const CanvasRect& printable, Canvas& canvas,
                                  int32_t horizontal, int32_t vertical);

private:
    std::optional<Rect32> m_extent;
    mutable bool m_unreadableLogged = false;
};
