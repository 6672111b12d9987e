// Site maps and their documents under test: the model fixture with the real rule base and the
// map layer's services, a small hand-built check, a summary of a check that two checks can be
// compared by, the lines of a map tree, documents written and opened by path, and the folder
// listings that show what a save left behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "foundation/ObjOStream.h"
#include "maps/ErrMap.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapTree.h"
#include "maps/PageSetup.h"
#include "maps/SiteMap.h"
#include "support/TempDir.h"

namespace map_test {

// Whether the folder holds a file whose name starts with "SIT".
bool HasTemporaryDocument(const std::filesystem::path& folder);

// The code of the CError that action throws (0 when none), and its file name when it names one.
struct Thrown {
    uint32_t code = 0;
    std::string fileName;
    bool silent = false;
};
Thrown ThrownBy(const std::function<void()>& action);

// The shown pages of a tree in walk order, each as its level in blanks and its address.
std::vector<std::string> TreeLines(const CWeb& web);

class MapTest : public model_test::ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A dashboard map of the check, not current.
    static std::unique_ptr<CSiteMap> NewMap();
    // Makes a map of the check current and returns it.
    static CSiteMap& MakeCurrentMap();

    // The check of the round trip: three pages on one site and one outside it, two issues of the
    // two rules of the rule base, a page that does not follow links, a blocked pattern, and the
    // tree built, with one node moved under a sibling.
    void BuildHandCheck();
    // Builds the tree over the check as a crawl does.
    void BuildTree();
    // Adds a rule to the global rule base.
    void EnterRule(const std::string& id, uint32_t pageCount = 0);

    // Everything of the check and the current map that a save and an open keep, one line per
    // item.
    std::vector<std::string> Summary() const;

    // Saves the current map (a new one when there is none) to path with flags; the error code.
    Thrown SaveCurrent(const std::string& path, uint32_t flags = kSaveStandard);
    // Opens path; the error code (0 when opened).
    Thrown OpenPath(const std::string& path);

    TempDir m_dir;
    std::vector<std::string> m_reports;
};

// The body of a version-1 page setup record: printer, driver and port texts, four dropped
// numbers, alignments 0 and 2, scale 150, header fields 3, 4, 5, footer fields 0, 1, 2 and the
// extent (1, 2, 300, 400).
inline void WriteOlderPageSetupRecord(CObjOStream& os)
{
    for (const char* text : {"printer", "driver", "port"})
        os.WriteString(text);
    for (int16_t dropped : {9, 9, 9, 9})
        os.WriteInt16(dropped);
    os.WriteInt16(0);
    os.WriteInt16(2);
    os.WriteInt32(150);
    for (int16_t field : {3, 4, 5, 0, 1, 2})
        os.WriteInt16(field);
    os.WriteRect(Rect32{1, 2, 300, 400});
}

} // namespace map_test
