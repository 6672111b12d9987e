// Fuzz target: an imported ".qset" (from someone else) as the rule options dialog takes it: read
// as outside XML with a "prefs" root, made into the dialog's page by the shipped template, then
// a form made from the input's bytes applied to it. The page never holds a script element, a
// refused form leaves the document exactly as it was, a form applied twice changes nothing the
// second time, and the document still reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/RuleOptionsForm.h"
#include "foundation/Error.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "platform/XmlLayer.h"

namespace {

CXmlDoc* g_template = nullptr;

// The input's bytes handed out one after another; 0 once they are used up.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string Text()
    {
        const size_t length = Next() % 16;
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>(Next());
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Every name and rule id of the document, as the page's boxes carry them.
void CollectNames(XmlNode node, std::vector<std::string>& names)
{
    for (XmlNode child = FirstChild(node); child; child = NextSibling(child)) {
        if (Type(child) != XmlNodeType::Element)
            continue;
        for (const char* attribute : {"name", "ruleid"})
            if (std::optional<std::string> value = GetAttr(child, attribute))
                names.push_back(*value);
        CollectNames(child, names);
    }
}

FormValues MakeForm(const CXmlDoc& doc, Bytes& bytes)
{
    std::vector<std::string> ids = {"select-AccGuideline", "select-AccPriority", "text-SeoKeywords",
                                    "text-ErrKeywords",    "text-ErrPageWeight", "text-Unknown"};
    std::vector<std::string> names;
    CollectNames(doc.Document(), names);
    for (const std::string& name : names)
        ids.push_back("check-" + name);
    FormValues form;
    for (const std::string& id : ids) {
        const uint8_t choice = bytes.Next();
        if ((choice & 1) == 0)
            continue; // not on the page
        std::string value;
        if (id.rfind("check-", 0) == 0)
            value = (choice & 4) != 0 ? "true" : "false";
        else if ((choice & 8) != 0 && !names.empty())
            value = names[bytes.Next() % names.size()];
        else
            value = bytes.Text();
        form.Add(id, std::move(value), (choice & 2) != 0);
    }
    return form;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    g_template = new CXmlDoc;
    try {
        g_template->Load(std::string(QV_SOURCE_DATA) + "Templates/Reports/_RuleOptions.htm.xsl", XmlSourceKind::Own);
        g_template->SetXslNamespace();
    } catch (CError* error) {
        CErrorHolder held(error);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CXmlDoc doc;
    try {
        doc.LoadXMLUtf8(std::string_view(reinterpret_cast<const char*>(data), size), XmlSourceKind::Outside);
    } catch (CError* error) {
        CErrorHolder held(error);
        return 0;
    }
    XmlNode root = doc.DocumentElement();
    if (!root || Name(root) != "prefs")
        return 0;
    try {
        const std::string page = doc.TransformToString(*g_template);
        if (page.find("<script") != std::string::npos || page.find("<SCRIPT") != std::string::npos)
            std::abort();
    } catch (CError* error) {
        CErrorHolder held(error);
    }
    Bytes bytes(data, size);
    const FormValues form = MakeForm(doc, bytes);
    const std::string before = Serialize(doc.Document());
    std::optional<FormRefusal> refusal = ApplyRuleOptionsForm(doc, form);
    const std::string once = Serialize(doc.Document());
    if (refusal && once != before)
        std::abort();
    if (ApplyRuleOptionsForm(doc, form) != refusal || Serialize(doc.Document()) != once)
        std::abort();
    CXmlDoc again;
    try {
        again.LoadXMLUtf8(once, XmlSourceKind::Outside);
    } catch (CError* error) {
        CErrorHolder held(error);
        std::abort();
    }
    return 0;
}
