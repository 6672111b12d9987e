// Fuzz target: a packed rule file as it may lie in the rules folder (damaged, truncated, foreign
// or hostile), loaded into a scratch rule set. Whatever loads must be a consistent set: every rule
// under its own id with at least one category reference, and nothing is loaded from a file that
// does not inflate and parse.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "checking/RuleSet.h"
#include "platform/XmlLayer.h"

namespace {

std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    const char* folder = std::getenv("TMPDIR");
    g_path = std::string(folder != nullptr ? folder : "/tmp") + "/fuzz_rule_file." + std::to_string(::getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CRuleSet set;
    set.EnterRule(std::make_unique<CRule>("Before"));
    bool loaded = set.LoadRuleFile(g_path, "");
    if (loaded == (set.FindRule("Before") != nullptr))
        std::abort();
    if (!loaded)
        return 0;
    for (const auto& [id, rule] : set.GetRules())
        if (rule == nullptr || rule->ruleId != id || rule->categoryRefs.empty() ||
            set.FindRuleClass(rule->className) == nullptr)
            std::abort();
    set.GetMemoryUsage();
    return 0;
}
