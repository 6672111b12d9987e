// The XSL map style and its parameters: records, clone and the binding to the installed
// templates.
#include "maps/XmlMapStyle.h"

#include <algorithm>

#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/Prefs.h"

void CXmlMapParam::Read(CObjIStream& is)
{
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
    static const std::vector<std::string> s_none;
    return HasGlobalPrefs() ? GetGlobalPrefs().xslTemplates.GetItems() : s_none;
}

std::string FirstTemplate(const CPrefs& prefs)
{
    const std::string* first = prefs.xslTemplates.GetAt(0);
    return first != nullptr ? *first : std::string();
}

} // namespace

CXmlMapStyle::CXmlMapStyle()
{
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
    return std::make_unique<CXmlMapStyle>(*this);
}

void CXmlMapStyle::SetTemplate(int32_t kind, std::string_view name)
{
    m_kind = kind;
    m_templateName = name;
}

void CXmlMapStyle::BindToTemplates(const std::vector<std::string>& templates)
{
    int64_t count = static_cast<int64_t>(templates.size());
    int64_t index = std::find(templates.begin(), templates.end(), m_templateName) - templates.begin();
    if (index == count) {
        // Computed in 64 bits: a damaged kind near the ends of the range must not wrap.
        int64_t fromKind = static_cast<int64_t>(m_kind) - kXmlMapStyleKindBase;
        index = (fromKind >= 0 && fromKind < count) ? fromKind : 0;
    }
    m_kind = kXmlMapStyleKindBase + static_cast<int32_t>(index);
    m_templateName = count > 0 ? templates[static_cast<size_t>(index)] : std::string();
}

void CXmlMapStyle::Read(CObjIStream& is)
{
    CMapStyle::Read(is);
    LogPrintf(LOG_TRACE, "CXmlMapStyle::Read\n");
    m_kind = is.ReadInt32();
    m_templateName = is.ReadString();
    for (CXmlMapParam& param : m_params) {
        if (!is.ReadObjectIntoIfAny(param))
            param = CXmlMapParam();
    }
    BindToTemplates(InstalledTemplates());
}

void CXmlMapStyle::Write(CObjOStream& os) const
{
    CMapStyle::Write(os);
    LogPrintf(LOG_TRACE, "CXmlMapStyle::Write\n");
    os.WriteInt32(m_kind);
    os.WriteString(m_templateName);
    for (const CXmlMapParam& param : m_params)
        os.WriteObject(&param);
}
