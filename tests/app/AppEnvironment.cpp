// The XML layer started once before any test, as main does before the application object.
#include <gtest/gtest.h>

#include "platform/XmlLayer.h"

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitXmlLayer(); }
};

[[maybe_unused]] ::testing::Environment* const g_appEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace
