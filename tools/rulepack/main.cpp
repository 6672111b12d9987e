// rulepack: packs rule source documents into the rule file the program loads, and shows the
// document a packed file holds.
//
//   rulepack --version V --out current.ruleset [--merged merged.xml] source.rules.xml...
//   rulepack --unpack FILE
//
// A source the program would load wrongly, or whose expressions it could not run, is refused
// with its file and line, and nothing is written. The output is replaced only once it is whole.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "RulePack.h"
#include "checking/RuleFile.h"
#include "foundation/Error.h"
#include "platform/XmlLayer.h"

namespace {

int Usage()
{
    std::fputs("usage: rulepack --version V --out FILE [--merged FILE] SOURCE...\n"
               "       rulepack --unpack FILE\n",
               stderr);
    return 2;
}

int Unpack(const std::string& path)
{
    std::string text;
    RuleFileError error = ReadRuleFileText(path, text);
    if (error != RuleFileError::None) {
        std::string_view why = DescribeRuleFileError(error);
        std::fprintf(stderr, "rulepack: %s %.*s\n", path.c_str(), static_cast<int>(why.size()), why.data());
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Pack(const RulePackOptions& options)
{
    RulePackResult result;
    try {
        result = RunRulePack(options);
    } catch (CError* e) {
        CErrorHolder held(e);
        std::fprintf(stderr, "rulepack: %s\n", held->FormatReportText().c_str());
        return 1;
    }
    if (!result.ok) {
        std::fprintf(stderr, "rulepack: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("rulepack: %zu rules into %s\n", result.ruleCount, options.output.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RulePackOptions options;
    std::string unpack;
    bool versionGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--version" && hasValue) {
            options.version = argv[++i];
            versionGiven = true;
        } else if (arg == "--out" && hasValue) {
            options.output = argv[++i];
        } else if (arg == "--merged" && hasValue) {
            options.merged = argv[++i];
        } else if (arg == "--unpack" && hasValue) {
            unpack = argv[++i];
        } else if (arg.starts_with("--")) {
            return Usage();
        } else {
            options.sources.emplace_back(arg);
        }
    }
    if (!unpack.empty() ? versionGiven || !options.output.empty() || !options.sources.empty()
                        : !versionGiven || options.output.empty())
        return Usage();

    InitXmlLayer();
    int result = unpack.empty() ? Pack(options) : Unpack(unpack);
    TermXmlLayer();
    return result;
}
