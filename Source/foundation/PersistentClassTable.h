// The persistent classes of the site-check document: tag, current version, whether the loader
// may create them on its own, and whether a registration record exists. Each class takes its
// tag and version from here: static constexpr uint32_t kClassTag = PersistentClassInfoOf("CPage").tag;
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "foundation/PersistentClass.h"

struct PersistentClassInfo {
    std::string_view className;
    uint32_t tag;
    uint16_t version;
    bool standalone;
    bool registered; // false: written under the tag of a registered class that reads it
};

inline constexpr PersistentClassInfo kPersistentClassTable[] = {
    {"CRuleSet", MakeTag("RSet"), 1, true, true},
    {"CRule", MakeTag("Rule"), 5, true, true},
    {"CRuleClass", MakeTag("RCls"), 1, true, true},
    {"CRuleCategory", MakeTag("RulC"), 1, true, true},
    {"CRuleCategoryRef", MakeTag("RCat"), 2, true, true},
    {"CLink", MakeTag("Link"), 4, true, true},
    {"CWeb", MakeTag("CWeb"), 4, false, true},
    {"CSite", MakeTag("Site"), 5, true, true},
    {"CPage", MakeTag("Page"), 11, true, true},
    {"CPageHeaders", MakeTag("PHdr"), 5, false, true},
    {"CIssue", MakeTag("Issu"), 1, false, true},
    {"CTreeWebStruct", MakeTag("WbTS"), 1, true, true},
    {"CTreeSiteStruct", MakeTag("SiTS"), 1, true, true},
    {"CTreePageStruct", MakeTag("PgTS"), 1, true, true},
    // Maps are written under their registered subclass's tag: 'MapM' is never readable.
    {"CSiteMap", MakeTag("MapM"), 3, true, false},
    {"CImageMap", MakeTag("MapM"), 3, true, false},
    {"CSimMap", MakeTag("SimM"), 3, true, true},
    {"CSimErrMap", MakeTag("SimM"), 3, true, false},
    {"CErrMap", MakeTag("ErrM"), 3, true, true},
    {"CXmlMap", MakeTag("XmlM"), 3, true, true},
    {"CMapStyle", MakeTag("MapS"), 8, true, false},
    {"CErrMapStyle", MakeTag("ErrS"), 8, true, true},
    {"CSimMapStyle", MakeTag("SimS"), 8, true, true},
    {"CSimErrMapStyle", MakeTag("SimS"), 8, true, false},
    {"CXmlMapStyle", MakeTag("XmlS"), 8, true, true},
    {"CXmlMapParam", MakeTag("XmlP"), 1, false, true},
    {"CPageSetup", MakeTag("PSup"), 2, true, true},
    {"CBenchmarkSet", MakeTag("BSet"), 1, false, true},
};

// The tags a complete program registers, in the order main registers them.
inline constexpr uint32_t kRegisteredClassTags[] = {
    MakeTag("RSet"), MakeTag("Link"), MakeTag("CWeb"), MakeTag("Page"), MakeTag("PHdr"), MakeTag("PgTS"),
    MakeTag("SiTS"), MakeTag("WbTS"), MakeTag("Site"), MakeTag("Issu"), MakeTag("XmlM"), MakeTag("XmlS"),
    MakeTag("XmlP"), MakeTag("PSup"), MakeTag("Rule"), MakeTag("BSet"), MakeTag("RulC"), MakeTag("RCls"),
    MakeTag("RCat"), MakeTag("SimM"), MakeTag("SimS"), MakeTag("ErrM"), MakeTag("ErrS"),
};

// The tag an older release wrote for the isometric map, read as 'SimM' when the file also
// holds a 'SimS' entry.
inline constexpr uint32_t kOldSimMapTag = MakeTag("NetM");

// The row of a class; an unknown name does not compile.
consteval const PersistentClassInfo& PersistentClassInfoOf(std::string_view className)
{
    for (const PersistentClassInfo& row : kPersistentClassTable)
        if (row.className == className)
            return row;
    throw "no such persistent class";
}

namespace persistent_class_table_detail {

consteval bool RegisteredTagsMatchTable()
{
    // Every registered row's tag is listed once, and every listed tag has one registered row.
    for (uint32_t tag : kRegisteredClassTags) {
        int rows = 0;
        for (const PersistentClassInfo& row : kPersistentClassTable)
            rows += (row.registered && row.tag == tag) ? 1 : 0;
        if (rows != 1 || std::count(std::begin(kRegisteredClassTags), std::end(kRegisteredClassTags), tag) != 1)
            return false;
    }
    int registeredRows = 0;
    for (const PersistentClassInfo& row : kPersistentClassTable)
        registeredRows += row.registered ? 1 : 0;
    return registeredRows == static_cast<int>(std::size(kRegisteredClassTags));
}

} // namespace persistent_class_table_detail

static_assert(std::size(kRegisteredClassTags) == 23);
static_assert(persistent_class_table_detail::RegisteredTagsMatchTable());
