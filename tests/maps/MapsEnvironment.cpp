// The map layer's classes, services and default-style factory, and the rule base's classes,
// registered once before any test (and so before any test makes global settings), as main does.
#include <gtest/gtest.h>

#include <mutex>

#include "checking/BenchmarkSet.h"
#include "checking/RuleSet.h"
#include "maps/MapClasses.h"
#include "maps/MapServices.h"

namespace {

class MapsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static std::once_flag s_once;
        std::call_once(s_once, [] {
            RegisterMapClasses();
            InstallMapServices();
            RegisterBenchmarkSetClass();
            RegisterRuleSetClasses();
            InstallBenchmarkSetFactory();
        });
    }
};

[[maybe_unused]] ::testing::Environment* const g_mapsEnvironment =
    ::testing::AddGlobalTestEnvironment(new MapsEnvironment);

} // namespace
