// Start-up of the checking tests as the program's start-up does it: the XML engine, the
// benchmark member of every settings object, the class registry entries of the benchmarks and
// the rule base, and the checkers. The site model's classes are registered by the model
// fixture (ModelTestSupport.cpp), which this suite shares with the crawl suite.
#include <gtest/gtest.h>

#include <mutex>

#include "checking/BenchmarkSet.h"
#include "checking/CheckerRegistry.h"
#include "checking/RuleSet.h"
#include "support/XmlTestSupport.h"

namespace {

class CheckingEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Environments set up again on every repetition; the registry takes a class once.
        static std::once_flag s_once;
        std::call_once(s_once, [] {
            InstallBenchmarkSetFactory();
            RegisterBenchmarkSetClass();
            RegisterRuleSetClasses();
            RegisterCheckers();
        });
    }
};

} // namespace

QV_XML_LAYER_ENVIRONMENT();
[[maybe_unused]] static ::testing::Environment* const g_checkingEnvironment =
    ::testing::AddGlobalTestEnvironment(new CheckingEnvironment);
