// Support of the XML layer's tests: the start of the engine, and hostile documents.
//
// A suite that uses XML registers the start in one of its files with
//   QV_XML_LAYER_ENVIRONMENT();
// so that the layer starts once per test program, before any test (and any thread) runs, as
// main does for the program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/XmlLayer.h"

class XmlLayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitXmlLayer(); }
    void TearDown() override { TermXmlLayer(); }
};

#define QV_XML_LAYER_ENVIRONMENT()                                                                                     \
    [[maybe_unused]] static ::testing::Environment* const g_xmlLayerEnvironment =                                      \
        ::testing::AddGlobalTestEnvironment(new XmlLayerEnvironment)

// depth nested "page" elements, as the site XML nests pages.
inline std::string NestedPages(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<page>";
    for (int i = 0; i < depth; ++i)
        text += "</page>";
    return text;
}

// "Billion laughs": ten entities, each ten references to the one before, 10^10 bytes expanded.
inline std::string BillionLaughs()
{
    std::string text = "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'>";
    for (char name = 'b'; name <= 'j'; ++name) {
        text += std::string("<!ENTITY ") + name + " '";
        for (int i = 0; i < 10; ++i)
            text += std::string("&") + static_cast<char>(name - 1) + ";";
        text += "'>";
    }
    return text + "]><l>&j;</l>";
}
