// Fuzz target: an imported rule options document (".qset", from someone else) applied to a
// scratch rule base. States stay within 0-5, limits within 1-6, the keyword lists hold trimmed,
// distinct, non-empty lines, and the document the rule base then writes always parses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "checking/RuleSet.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/XmlDoc.h"
#include "platform/AsciiCase.h"
#include "platform/XmlLayer.h"

namespace {

CRuleSet* g_set = nullptr;

// Aborts unless each item is non-empty, already trimmed of ASCII white space and free of CR and
// LF, and differs from every item before it.
void CheckList(const CPrefsStrList& list)
{
    const std::vector<std::string>& items = list.GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty() || TrimAsciiWhiteSpace(items[i]) != items[i] ||
            items[i].find_first_of("\r\n") != std::string::npos)
            std::abort();
        // Each item is compared only with earlier ones, so each duplicate pair is looked at once.
        for (size_t j = 0; j < i; ++j)
            if (items[j] == items[i])
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    // The settings live in a folder of this run; nothing is saved.
    std::string folder = std::filesystem::temp_directory_path().string() + "/fuzz_prefs_xml";
    std::filesystem::create_directories(folder);
    // The settings database and the XDG and home folders are pointed into this run's folder before
    // CreateGlobalPrefs, so the prefs it creates read and write only there.
    setenv("QUORVALE_SETTINGS", (folder + "/settings.sqlite").c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("QUORVALE_HOME", folder.c_str(), 1);
    CreateGlobalPrefs();
    // With saving at the end off, the prefs changed by one input are never written out.
    GetGlobalPrefs().saveAtEnd = false;
    // One scratch rule base is built here and reused, so each input is applied on top of whatever
    // earlier inputs left in it.
    g_set = new CRuleSet;
    // The names "a'b" and "x&y" hold characters XML must escape, so the document written back has
    // to escape them to parse.
    for (const char* name : {"ACC", "SEO", "a'b"}) {
        CRuleClass& ruleClass = g_set->GetRuleClass(name);
        ruleClass.GetCategory(std::string(name) + "-One");
        ruleClass.GetCategory(std::string(name) + "-Two");
    }
    for (const char* id : {"ErrKeyword", "ErrPageWeight", "AccRule", "x&y"})
        g_set->EnterRule(std::make_unique<CRule>(id)).className = "ACC";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CXmlDoc doc;
    try {
        // Bytes that are not well-formed XML end the run here, so only a parsed document reaches
        // SetPrefsXml.
        doc.LoadXMLUtf8(std::string_view(reinterpret_cast<const char*>(data), size), XmlSourceKind::Outside);
    } catch (CError* error) {
        CErrorHolder held(error);
        return 0;
    }
    g_set->SetPrefsXml(doc);
    for (const auto& [name, ruleClass] : g_set->GetClasses()) {
        if (ruleClass->state < 0 || ruleClass->state > 5)
            std::abort();
        for (const auto& [id, category] : ruleClass->categories)
            if (category->state < 0 || category->state > 5 || category->priorityLimit < 1 ||
                category->priorityLimit > 6)
                std::abort();
    }
    for (const auto& [id, rule] : g_set->GetRules())
        if (rule->GetIgnoreState() < 0 || rule->GetIgnoreState() > 5)
            std::abort();
    CheckList(GetGlobalPrefs().seoKeywordList);
    CheckList(GetGlobalPrefs().errorKeywordList);
    CXmlDoc written;
    try {
        // A parse failure of the rule base's own output aborts, whatever the imported document
        // held.
        written.LoadXMLUtf8(g_set->GetPrefsXml(), XmlSourceKind::Outside);
    } catch (CError* error) {
        CErrorHolder held(error);
        std::abort();
    }
    return 0;
}
