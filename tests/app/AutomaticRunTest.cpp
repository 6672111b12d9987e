// The automatic run's steps over a document of the test's own: which step fails with which
// status, and that nothing after a failed step runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/AutomaticRun.h"
#include "app/CmdLine.h"
#include "app/MapDoc.h"

namespace {

// Each action appends a line to steps, so a case can compare which actions ran and in what order.
// The public flags choose each action's outcome, and Update sets hasMap from mapAfterUpdate so a
// map can vanish during the update.
class FakeDocument final : public IAutomaticRunDocument {
public:
    bool HasCurrentMap() const override { return hasMap; }
    int Update(int mode) override
    {
        steps.push_back("update " + std::to_string(mode));
        hasMap = mapAfterUpdate;
        return updateResult;
    }
    uint32_t GetCrawlError() const override { return crawlError; }
    bool OnSaveDocument(const std::string& path) override
    {
        steps.push_back("save " + path);
        return saves;
    }
    bool SavedReport() const override { return savesReport; }
    bool Publish(const std::string& site) override
    {
        steps.push_back("publish " + site);
        // An empty site fails even when publishes is set, so the "empty target" case ends with
        // status 6 after recording "publish ".
        return publishes && !site.empty();
    }

    bool hasMap = true;
    bool mapAfterUpdate = true;
    int updateResult = 1;
    uint32_t crawlError = 0;
    bool saves = true;
    bool savesReport = true;
    bool publishes = true;
    std::vector<std::string> steps;
};

// Every case starts from the same defaults (automap on, file "/d/site.qchk", publish off, stop
// off) and changes only what its setup lambda sets. With publish off no publish step is expected,
// as in "all pass". Steps after a failed one are absent: "report fails" records the save but no
// publish, and "stopped" records the update but no save.
TEST(RunAutomatic, StatusOfEachStep)
{
    struct Case {
        const char* name;
        std::function<void(FakeDocument&, CMapCmdLine&, bool&)> setup;
        int status;
        std::vector<std::string> steps;
    } cases[] = {
        {"all pass", [](FakeDocument&, CMapCmdLine&, bool&) {}, 0, {"update 2", "save /d/site.qchk"}},
        {"nothing opened", [](FakeDocument& d, CMapCmdLine&, bool&) { d.hasMap = false; }, 3, {}},
        {"no crawl", [](FakeDocument& d, CMapCmdLine&, bool&) { d.updateResult = 0; }, 4, {"update 2"}},
        {"crawl error", [](FakeDocument& d, CMapCmdLine&, bool&) { d.crawlError = 0xE0012; }, 4, {"update 2"}},
        {"map gone", [](FakeDocument& d, CMapCmdLine&, bool&) { d.mapAfterUpdate = false; }, 4, {"update 2"}},
        {"stopped", [](FakeDocument&, CMapCmdLine&, bool& stop) { stop = true; }, 8, {"update 2"}},
        {"save fails", [](FakeDocument& d, CMapCmdLine& c, bool&) { d.saves = false; c.publish = true; }, 5,
         {"update 2", "save /d/site.qchk"}},
        {"report fails",
         [](FakeDocument& d, CMapCmdLine& c, bool&) {
             d.savesReport = false;
             c.publish = true;
             c.publishTarget = "web1";
         },
         9, {"update 2", "save /d/site.qchk"}},
        {"publish fails",
         [](FakeDocument& d, CMapCmdLine& c, bool&) {
             d.publishes = false;
             c.publish = true;
             c.publishTarget = "web1";
         },
         6, {"update 2", "save /d/site.qchk", "publish web1"}},
        {"empty target", [](FakeDocument&, CMapCmdLine& c, bool&) { c.publish = true; }, 6,
         {"update 2", "save /d/site.qchk", "publish "}},
        {"published",
         [](FakeDocument&, CMapCmdLine& c, bool&) {
             c.publish = true;
             c.publishTarget = "web1";
         },
         0, {"update 2", "save /d/site.qchk", "publish web1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDocument document;
        CMapCmdLine commandLine;
        // With automap on and this path, the all-pass run records "update 2" and then "save
        // /d/site.qchk".
        commandLine.automap = true;
        commandLine.fileName = "/d/site.qchk";
        bool stop = false;
        c.setup(document, commandLine, stop);
        StderrCapture err;
        // The lambda is the stop query RunAutomatic consults; the "stopped" case sets the flag
        // before the run, so it already reads true.
        int status = RunAutomatic(document, commandLine, [&stop] { return stop; });
        std::string text = err.Take();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(document.steps, c.steps);
        // Success must leave stderr empty; any failure writes exactly one line that starts with
        // "quorvale: " and names the document.
        if (c.status == 0) {
            EXPECT_EQ(text, "");
        } else {
            // One status line naming the document.
            EXPECT_EQ(text.rfind("quorvale: ", 0), 0u) << text;
            EXPECT_NE(text.find("/d/site.qchk"), std::string::npos) << text;
            // For empty text find returns npos and size() - 1 also wraps to npos, so this line
            // alone would pass silence; the "quorvale: " prefix check rules that out.
            EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
        }
    }
}

} // namespace
