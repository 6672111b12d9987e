// Starts the XML layer once per test program, before any test (and any thread) runs, as main
// does for the program. A suite that uses XML registers it in one of its files with
//   QV_XML_LAYER_ENVIRONMENT();
#pragma once

#include <gtest/gtest.h>

#include "platform/XmlLayer.h"

class XmlLayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitXmlLayer(); }
    void TearDown() override { TermXmlLayer(); }
};

#define QV_XML_LAYER_ENVIRONMENT()                                                                                   \
    [[maybe_unused]] static ::testing::Environment* const g_xmlLayerEnvironment =                                    \
        ::testing::AddGlobalTestEnvironment(new XmlLayerEnvironment)
