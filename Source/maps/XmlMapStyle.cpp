// The XSL map style and its parameters: records, clone and the binding to the installed
// templates.
#include "maps/XmlMapStyle.h"

#include <algorithm>
#include <climits>

#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/Prefs.h"
#include "foundation/TemplateFile.h"
#include "foundation/XmlDoc.h"

void CXmlMapParam::Read(CObjIStream& is)
{
    // Only name and value are stored, in the same order as Write; labels, bounds and type come
    // back from the template through ReadTemplateParams.
    name = is.ReadString();
    value = is.ReadInt32();
}

void CXmlMapParam::Write(CObjOStream& os) const
{
    os.WriteString(name);
    os.WriteInt32(value);
}

namespace {

const std::vector<std::string>& InstalledTemplates()
{
    // A function-local static, so the returned reference stays valid when there are no global
    // settings.
    static const std::vector<std::string> s_none;
    return HasGlobalPrefs() ? GetGlobalPrefs().xslTemplates.GetItems() : s_none;
}

std::string FirstTemplate(const CPrefs& prefs)
{
    // GetAt(0) gives null on an empty list, and that yields an empty name.
    const std::string* first = prefs.xslTemplates.GetAt(0);
    return first != nullptr ? *first : std::string();
}

} // namespace

CXmlMapStyle::CXmlMapStyle()
{
    // Without global settings the template name stays empty.
    if (HasGlobalPrefs())
        m_templateName = FirstTemplate(GetGlobalPrefs());
}

CXmlMapStyle::CXmlMapStyle(const CPrefs& prefs) : CMapStyle(prefs), m_templateName(FirstTemplate(prefs)) {}

std::unique_ptr<CPersistentObj> CXmlMapStyle::CreateObject()
{
    return std::make_unique<CXmlMapStyle>();
}

std::unique_ptr<CMapStyle> CXmlMapStyle::Clone() const
{
    // Copies the whole style, including all ten parameter slots.
    return std::make_unique<CXmlMapStyle>(*this);
}

void CXmlMapStyle::SetTemplate(int32_t kind, std::string_view name)
{
    // Stores kind and name as given, without binding them to the installed list.
    m_kind = kind;
    m_templateName = name;
}

void CXmlMapStyle::BindToTemplates(const std::vector<std::string>& templates)
{
    int64_t count = static_cast<int64_t>(templates.size());
    // find gives the end, so index equals count, when the name is not in the list.
    int64_t index = std::find(templates.begin(), templates.end(), m_templateName) - templates.begin();
    if (index == count) {
        // Computed in 64 bits: a damaged kind near the ends of the range must not wrap.
        int64_t fromKind = static_cast<int64_t>(m_kind) - kXmlMapStyleKindBase;
        // With templates {"a.xsl", "b.xsl", "c.xsl"} and an unknown name, kind 102 gives fromKind
        // 2 and so "c.xsl"; kind 107 gives 7, past the list, so entry 0 and kind 100.
        index = (fromKind >= 0 && fromKind < count) ? fromKind : 0;
    }
    m_kind = kXmlMapStyleKindBase + static_cast<int32_t>(index);
    // With an empty list the index is 0, the kind becomes the base and the name is empty.
    m_templateName = count > 0 ? templates[static_cast<size_t>(index)] : std::string();
}

void CXmlMapStyle::Read(CObjIStream& is)
{
    CMapStyle::Read(is);
    LogPrintf(LOG_TRACE, "CXmlMapStyle::Read\n");
    m_kind = is.ReadInt32();
    m_templateName = is.ReadString();
    for (CXmlMapParam& param : m_params) {
        // A slot with no object in the stream is reset, so no value from before the read survives.
        if (!is.ReadObjectIntoIfAny(param))
            param = CXmlMapParam();
    }
    // Binding last replaces the name just read with an installed entry before any path is built
    // from it.
    BindToTemplates(InstalledTemplates());
}

void CXmlMapStyle::Write(CObjOStream& os) const
{
    CMapStyle::Write(os);
    LogPrintf(LOG_TRACE, "CXmlMapStyle::Write\n");
    os.WriteInt32(m_kind);
    os.WriteString(m_templateName);
    // Each slot is written as an object, mirroring the per-slot reads in Read.
    for (const CXmlMapParam& param : m_params)
        os.WriteObject(&param);
}

int32_t ParseParamNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
    // Each step is clamped to kLimit, one above INT32_MAX, so value never grows past it however
    // many digits follow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i] - '0'));
    // "-99999999999" saturates to 2147483648 and negates to INT32_MIN; "  +12ab" skips the blanks
    // and the sign and returns 12.
    if (negative)
        return static_cast<int32_t>(-value);
    // A positive value at kLimit is cut back to INT32_MAX.
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

std::string GetMapTemplatePath(std::string_view name)
{
    // Names that could leave the folder are refused: "." and "..", any "/", or an embedded NUL.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return {};
    return (HasGlobalPrefs() ? GetGlobalPrefs().mapTemplatesFolder : std::string()) + std::string(name);
}

int CXmlMapStyle::FindParam(std::string_view name) const
{
    // An empty name matches the first unused slot, because unused slots have empty names.
    for (size_t i = 0; i < kParamCount; ++i)
        if (m_params[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int CXmlMapStyle::FindOrAddParam(std::string_view name)
{
    int index = FindParam(name);
    if (index >= 0)
        return index;
    for (size_t i = 0; i < kParamCount; ++i)
        if (m_params[i].name.empty()) {
            m_params[i].name = name;
            return static_cast<int>(i);
        }
    return -1;
}

void CXmlMapStyle::ReadTemplateParams(const CXmlDoc& tpl)
{
    XmlNode document = tpl.Document();
    if (!document)
        return;
    // Only the document's top-level children are scanned; instructions nested deeper are ignored.
    for (XmlNode child = FirstChild(document); child; child = NextSibling(child)) {
        if (Type(child) != XmlNodeType::ProcessingInstruction || Name(child) != "wsui-param")
            continue;
        XmlAttributes attributes = ParsePIAttributes(child);
        std::string name = GetAttributeText(attributes, "name");
        if (name.empty()) {
            // An empty name would "find" the first free slot.
            LogPrintf(LOG_ERRORS, "CXmlMapStyle::ReadTemplateParams skips an instruction without a name\n");
            continue;
        }
        // Whether the name was already present decides if the stored value is kept or replaced by
        // defaultValue.
        int index = FindParam(name);
        bool known = index >= 0;
        if (!known)
            index = FindOrAddParam(name);
        // When all ten slots are named, slot 0 takes the instruction's default, labels and bounds
        // but keeps its own name.
        if (index < 0)
            index = 0;
        CXmlMapParam& param = m_params[static_cast<size_t>(index)];
        if (!known)
            param.value = ParseParamNumber(GetAttributeText(attributes, "defaultValue"));
        param.label = GetAttributeText(attributes, "label");
        param.minLabel = GetAttributeText(attributes, "minLabel");
        param.maxLabel = GetAttributeText(attributes, "maxLabel");
        param.minimum = ParseParamNumber(GetAttributeText(attributes, "minValue"));
        param.maximum = ParseParamNumber(GetAttributeText(attributes, "maxValue"));
        param.type = GetAttributeText(attributes, "type") == "Checkbox" ? CXmlMapParam::kTypeCheckbox
                                                                        : CXmlMapParam::kTypeOther;
        // The minimum is applied first and the maximum last, so with inverted bounds the maximum
        // wins: minimum 5, maximum 3 and value 4 becomes 5, then 3.
        if (param.value < param.minimum)
            param.value = param.minimum;
        if (param.maximum < param.value)
            param.value = param.maximum;
    }
}

void CXmlMapStyle::ReadTemplateParams()
{
    // Uses the same name check as the map's template path, so an unsafe name throws before any
    // load.
    std::string path = GetMapTemplatePath(m_templateName);
    if (path.empty())
        ThrowTemplateNotFound();
    CXmlDoc tpl;
    tpl.Load(path, XmlSourceKind::Template);
    ReadTemplateParams(tpl);
}
