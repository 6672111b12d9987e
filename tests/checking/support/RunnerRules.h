// The rule base the rule runner's tests and benchmarks run: the shipped one, packed by the build
// into the build tree's Rules/current.ruleset, when it holds rules; else the test rules of
// tests/data/runner (every want, range and owner, and predicates of many shapes).
#pragma once

#include <string>

// Loads the process's rule base as start-up does, from the build tree's install folder, or from
// the test rules when that holds none; the global settings must exist. Returns whether the
// shipped rules were loaded. The keyword lists get three key phrases and two error phrases
// that occur on the generated site.
bool LoadRunnerRules(const std::string& installFolder, const std::string& testDataDir);
