// The base of the map styles: defaults, record, registry form, template path and font.
#include "maps/MapStyle.h"

#include <limits>

#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/Prefs.h"
#include "foundation/PrefsHooks.h"
#include "foundation/Utf8.h"
#include "platform/AsciiCase.h"

namespace {

// "MapFontPointSize" of the settings table, for styles made without settings.
constexpr int32_t kTableFontPointSize = 8;
// Appended to the templates folder; with the table defaults the folder is empty, so the default
// path is just "Template.htm".
constexpr std::string_view kDefaultTemplateName = "Template.htm";
// Face names of the drawing layer's fonts hold at most this many bytes.
constexpr size_t kMaxFaceBytes = 31;

// number * numerator / denominator rounded to nearest, halves away from zero, without overflow.
int64_t MulDiv64(int32_t number, int32_t numerator, int32_t denominator)
{
    // A zero denominator yields 0 instead of dividing.
    if (denominator == 0)
        return 0;
    // Two int32 values always multiply within int64.
    int64_t product = static_cast<int64_t>(number) * numerator;
    // The result is negative when exactly one of the product and the denominator is negative.
    bool negative = (product < 0) != (denominator < 0);
    // The magnitudes are taken by unsigned negation, so INT32_MIN and large negative products do
    // not overflow. Rounding adds half the divisor: 8 * 96 / 72 gives (768 + 36) / 72 = 11, and 3
    // * 1 / 2 gives (3 + 1) / 2 = 2.
    uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    uint64_t divisor = denominator < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(denominator))
                                       : static_cast<uint64_t>(denominator);
    // |product| < 2^62 and divisor < 2^31: the quotient fits in int64_t.
    auto quotient = static_cast<int64_t>((magnitude + divisor / 2) / divisor);
    return negative ? -quotient : quotient;
}

// Clamps to the int range, which can be exceeded after the negation in GetLogFont, for example
// with a huge point size read from a document.
int SaturateToInt(int64_t value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

// Gathers what the constructors need from either source: the font size and name, and the templates
// folder the default template path is built from.
struct CMapStyle::FontDefaults {
    int32_t pointSize = kTableFontPointSize;
    std::string fontName;
    std::string templatesFolder;

    static FontDefaults From(const CPrefs& prefs)
    {
        return {prefs.mapFontPointSize, prefs.mapFontName.Get(), prefs.templatesFolder};
    }
    // What a settings object holds before it reads the store; no installation to point at.
    static FontDefaults FromTable() { return {kTableFontPointSize, GetUiFontName(), {}}; }
};

// Every other constructor except the copy constructor delegates here, so m_defaultTemplatePath is
// fixed once per object.
CMapStyle::CMapStyle(const FontDefaults& defaults)
    : m_defaultTemplatePath(defaults.templatesFolder + std::string(kDefaultTemplateName))
{
    m_mapFontPointSize = defaults.pointSize;
    m_mapFontName = defaults.fontName;
}

CMapStyle::CMapStyle(const CPrefs& prefs) : CMapStyle(FontDefaults::From(prefs)) {}

CMapStyle::CMapStyle() : CMapStyle(HasGlobalPrefs() ? FontDefaults::From(GetGlobalPrefs()) : FontDefaults::FromTable())
{}

// The default template path is copied, so a clone resolves "default" to the same file as its
// source.
CMapStyle::CMapStyle(const CMapStyle& other) : CPersistentObj(other), m_defaultTemplatePath(other.m_defaultTemplatePath)
{
    m_titleStyle = other.m_titleStyle.Get();
    m_urlStyle = other.m_urlStyle.Get();
    m_showWhatsNew = other.m_showWhatsNew.Get();
    m_showErrors = other.m_showErrors.Get();
    m_mapFontPointSize = other.m_mapFontPointSize.Get();
    m_mapFontStyle = other.m_mapFontStyle.Get();
    m_mapFontName = other.m_mapFontName.Get();
    m_templatePath = other.m_templatePath.Get();
}

CMapStyle::~CMapStyle() = default;

void CMapStyle::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CMapStyle::Read\n");
    // Items are read by the version the style was stored with. Before version 3 the marks keep
    // their defaults, before 5 templatePath stays "default", and before 7 the font keeps the
    // values from construction. The order must mirror Write.
    uint16_t version = is.StoredVersion(this);
    m_titleStyle = is.ReadInt32();
    m_urlStyle = is.ReadInt32();
    if (version >= 3) {
        m_showWhatsNew = is.ReadInt32();
        m_showErrors = is.ReadInt32();
    }
    if (version >= 5)
        m_templatePath = is.ReadString();
    if (version >= 7) {
        m_mapFontName = is.ReadString();
        m_mapFontPointSize = is.ReadInt32();
        m_mapFontStyle = is.ReadInt32();
    }
}

// Always writes the version 7 layout, in the same order Read takes for version 7 and later.
void CMapStyle::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CMapStyle::Write\n");
    os.WriteInt32(m_titleStyle);
    os.WriteInt32(m_urlStyle);
    os.WriteInt32(m_showWhatsNew);
    os.WriteInt32(m_showErrors);
    os.WriteString(m_templatePath.Get());
    os.WriteString(m_mapFontName.Get());
    os.WriteInt32(m_mapFontPointSize);
    os.WriteInt32(m_mapFontStyle);
}

void CMapStyle::LoadValues(std::initializer_list<CPrefsValue*> values)
{
    for (CPrefsValue* value : values)
        value->Load();
}

void CMapStyle::SaveValues(std::initializer_list<CPrefsValue*> values)
{
    for (CPrefsValue* value : values)
        value->Save();
}

void CMapStyle::LoadFromRegistry()
{
    LoadValues({&m_titleStyle, &m_urlStyle, &m_showWhatsNew, &m_showErrors, &m_mapFontName, &m_mapFontPointSize,
                &m_mapFontStyle});
}

void CMapStyle::SaveToRegistry()
{
    SaveValues({&m_titleStyle, &m_urlStyle, &m_showWhatsNew, &m_showErrors, &m_mapFontName, &m_mapFontPointSize,
                &m_mapFontStyle});
}

std::string CMapStyle::GetTemplatePath() const
{
    // The match ignores case, so "Default" and "DEFAULT" also resolve to the default path.
    if (EqualsNoCase(m_templatePath.Get(), kDefaultTemplateKeyword))
        return m_defaultTemplatePath;
    return m_templatePath.Get();
}

void CMapStyle::SetTemplatePath(std::string_view path)
{
    // Storing the keyword means a document saved with the default template resolves, when read
    // back, to the default path of whichever settings the reading style was made from.
    if (path == m_defaultTemplatePath)
        m_templatePath = kDefaultTemplateKeyword;
    else
        m_templatePath = path;
}

FontDesc CMapStyle::GetLogFont(int dpiY) const
{
    FontDesc font;
    // For example, 8 points at 96 dpi gives -MulDiv64(8, 96, 72) = -11.
    font.height = SaturateToInt(-MulDiv64(m_mapFontPointSize, dpiY, 72));
    // The weights are 700 when the bold bit is set and 400 otherwise; any other bits of the style
    // are ignored.
    font.weight = (m_mapFontStyle & kMapFontBold) != 0 ? 700 : 400;
    font.italic = (m_mapFontStyle & kMapFontItalic) != 0;
    font.antialias = true;
    font.face = std::string(Utf8Truncate(m_mapFontName.Get(), kMaxFaceBytes));
    return font;
}
