// The map layer's classes, services and default-style factory, and the rule base's classes,
// registered once before any test (and so before any test makes global settings), and the XML
// layer started (EXSLT, the stylesheets' security settings), as main does.
#include <gtest/gtest.h>

#include <mutex>

#include "checking/BenchmarkSet.h"
#include "checking/RuleSet.h"
#include "maps/MapClasses.h"
#include "maps/MapServices.h"
#include "platform/XmlLayer.h"

namespace {

class MapsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static std::once_flag s_once;
        std::call_once(s_once, [] {
            InitXmlLayer();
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
