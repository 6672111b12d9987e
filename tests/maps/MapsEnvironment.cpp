// The map layer's classes and its default-style factory, registered once before any test (and
// so before any test makes global settings).
#include <gtest/gtest.h>

#include <mutex>

#include "maps/MapClasses.h"

namespace {

class MapsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static std::once_flag s_once;
        std::call_once(s_once, [] { RegisterMapClasses(); });
    }
};

[[maybe_unused]] ::testing::Environment* const g_mapsEnvironment =
    ::testing::AddGlobalTestEnvironment(new MapsEnvironment);

} // namespace
