// CPageSetup: defaults and record.
#include "maps/PageSetup.h"

#include <algorithm>
#include <cstdio>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "maps/SiteMap.h"

namespace {

// Gives "" when localtime_r fails or the month lies outside 0 to 11, which also keeps the index
// into kMonths in range; otherwise the day, month name and four-digit year, with the hour and
// minute after a comma when withTime is set.
std::string FormatDate(time_t now, bool withTime)
{
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr || local.tm_mon < 0 || local.tm_mon > 11)
        return {};
    // 64 bytes hold every text these formats can make, and snprintf cuts off rather than
    // overrunning in any case.
    char text[64];
    if (withTime)
        std::snprintf(text, sizeof text, "%02d %s %d, %02d:%02d", local.tm_mday, kMonths[local.tm_mon],
                      local.tm_year + 1900, local.tm_hour, local.tm_min);
    else
        std::snprintf(text, sizeof text, "%02d %s %d", local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900);
    return text;
}

} // namespace

// Titles and paths pass through PlainPrintLine, while dates use the time the caller passes in, so
// every field of one printed page can share a single time.
std::string FormatHeaderFooterField(const PrintDocument& document, const PrintInfo& info, int32_t kind, time_t now)
{
    switch (kind) {
    case kPrintFieldTitle:
        return PlainPrintLine(document.title);
    case kPrintFieldPath:
        return PlainPrintLine(document.pathName);
    case kPrintFieldDate:
        return FormatDate(now, false);
    case kPrintFieldDateTime:
        return FormatDate(now, true);
    case kPrintFieldPage: {
        char text[64];
        // The page numbers come from the print job's info and are narrowed to int only for the
        // format.
        std::snprintf(text, sizeof text, "Page %d of %d", static_cast<int>(info.currentPage),
                      static_cast<int>(info.maxPage));
        return text;
    }
    default:
        return {};
    }
}

// The blocks are filled only when a default exists and is printable; otherwise both stay empty
// until SetPrinterSettings or Read fills them.
CPageSetup::CPageSetup()
{
    // Copies, so that the page setup owns them.
    if (std::optional<PrinterSettings> defaults = GetDefaultPrinterSettings(); defaults && IsPrintableSettings(*defaults)) {
        deviceMode = EncodeDeviceMode(*defaults);
        deviceNames = EncodeDeviceNames(*defaults);
    }
}

// The blocks are decoded again on every call, so changes made directly to deviceMode or
// deviceNames take effect on the next call.
PrinterSettings CPageSetup::GetPrinterSettings(bool* fromBlocks) const
{
    std::optional<PrinterSettings> decoded = DecodePrinterBlocks(deviceMode, deviceNames);
    if (fromBlocks != nullptr)
        *fromBlocks = decoded.has_value();
    if (decoded)
        return *decoded;
    // Both blocks empty means nothing was stored, which is not logged; stored blocks that cannot
    // be decoded are logged once, and the mutable flag lets this const method record that.
    if ((!deviceMode.empty() || !deviceNames.empty()) && !m_unreadableLogged) {
        m_unreadableLogged = true;
        LogPrintf(LOG_ERRORS, "CPageSetup: printer blocks not readable, defaults used\n");
    }
    std::optional<PrinterSettings> defaults = GetDefaultPrinterSettings();
    // The process defaults are used when printable; otherwise the PDF output on an A4 page.
    return defaults && IsPrintableSettings(*defaults) ? *defaults : PdfPrinterSettings(kA4Width, kA4Height);
}

void CPageSetup::SetPrinterSettings(const PrinterSettings& settings)
{
    // The check runs before anything is changed, so a rejected call leaves both blocks as they
    // were.
    if (!IsPrintableSettings(settings))
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    deviceMode = EncodeDeviceMode(settings);
    deviceNames = EncodeDeviceNames(settings);
    // Fresh blocks may be logged again if they later turn out to be unreadable.
    m_unreadableLogged = false;
}

// A missing extent starts as all zero. Each edge only grows: with left 10, right 50 and width 100,
// right becomes 110, while width 20 leaves it at 50.
void CPageSetup::WidenExtent(int32_t width, int32_t height)
{
    Rect32 extent = m_extent.value_or(Rect32{});
    // In 64 bits: a picture rectangle from a document may be anywhere.
    auto clamp = [](int64_t value) {
        // Sums are taken in 64 bits and pinned to the int32 range, so left INT32_MAX - 5 plus
        // width 10 gives INT32_MAX instead of wrapping.
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    extent.right = std::max(extent.right, clamp(int64_t{extent.left} + width));
    extent.bottom = std::max(extent.bottom, clamp(int64_t{extent.top} + height));
    m_extent = extent;
}

void CPageSetup::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CPageSetup::Read\n");
    // The reads must follow Write's order exactly; version-1 records also carry three texts and
    // four numbers at the front, which are read and dropped.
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
    // This always makes the extent present, since a rectangle is read even where Write stored four
    // zeros for no extent.
    m_extent = is.ReadRect();
    if (version >= 2) {
        deviceMode = is.ReadGlobal();
        deviceNames = is.ReadGlobal();
        // New blocks clear the logged flag, so if they are unreadable that is reported once again.
        m_unreadableLogged = false;
    }
}

// Write always uses the version-2 layout, with the alignments and fields narrowed to 16 bits and a
// missing extent written as four zeros.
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
