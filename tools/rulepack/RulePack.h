// The rule packer: merges rule source documents into one rule document, refuses sources the
// program would load wrongly or whose expressions it could not run, and writes the packed rule
// file the program loads at start-up. Used by the rulepack command and by the tests, which pack
// their fixtures with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RulePackResult {
    bool ok = false;
    // On failure: the file, the line and the reason ("a.rules.xml:12: ...").
    std::string error;
    // The merged document (UTF-8).
    std::string merged;
    size_t ruleCount = 0;
};

// Loads each source (its own document type's entities expanded), takes the category, rule,
// parselink and statsrule children of its rules element (files in byte order of their names,
// elements in file order) into <ruleset version="V"><rules>...</rules></ruleset>, checks it, and
// reads it with the program's readers to make sure no rule is dropped.
RulePackResult MergeRuleSources(std::string_view version, std::vector<std::string> sources);

// The bytes of a packed rule file: the signature, a zero byte, then the text compressed by zlib
// at level 9.
std::string PackRuleText(std::string_view text);

// Replaces the file through a temporary file in its folder; a failure leaves it as it was.
// Returns "" or the reason.
std::string WriteFileSafely(const std::string& path, std::string_view bytes);

struct RulePackOptions {
    std::string version;
    std::string output;
    std::string merged; // optional copy of the merged document
    std::vector<std::string> sources;
};

// Merges, checks and writes; on failure nothing is written.
RulePackResult RunRulePack(const RulePackOptions& options);
