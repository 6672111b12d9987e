// The headless start's decision from what the process finds: platform, engine flags and the
// runtime folder, for root and for other users, with and without a display.
#include <gtest/gtest.h>

#include "platform/browser/BrowserEnvironment.h"

// The table's names serve only as SCOPED_TRACE labels. Each facts value is given positionally, in
// the struct's own field order, so a case must be read against that order.
TEST(EnvironmentDecision, PlatformFlagsAndRuntimeFolder)
{
    // One case pairs a set of facts with the whole expected choice. In every row,
    // makeRuntimeFolder is expected true exactly where the last fact is false, whatever the other
    // facts are.
    struct Case {
        const char* what;
        BrowserEnvironmentFacts facts;
        BrowserEnvironmentChoice choice;
    } const cases[] = {
        {"cron as root", {true, false, "", "", false}, {"offscreen", "--no-sandbox --disable-gpu", true}},
        {"cron as a user", {false, false, "", "", false}, {"offscreen", "--disable-gpu", true}},
        {"desktop as a user", {false, true, "", "", true}, {"", "", false}},
        {"desktop as root", {true, true, "", "", true}, {"", "--no-sandbox", false}},
        {"platform chosen", {false, false, "minimal", "", true}, {"minimal", "", false}},
        {"offscreen chosen on a desktop", {false, true, "offscreen", "", true}, {"offscreen", "--disable-gpu", false}},
        {"flags given stay in front",
         {true, false, "", "--lang=en-US", true},
         {"offscreen", "--lang=en-US --no-sandbox --disable-gpu", false}},
        {"flags never repeat",
         {true, false, "", "--disable-gpu --no-sandbox", false},
         {"offscreen", "--disable-gpu --no-sandbox", true}},
        {"a user's own flags are kept",
         {false, false, "", "--no-sandbox", true},
         {"offscreen", "--no-sandbox --disable-gpu", false}},
    };
    // Example, "flags given stay in front": the given "--lang=en-US" stays first and "
    // --no-sandbox --disable-gpu" follows it. "flags never repeat" expects the given flags back
    // unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing each field separately makes a failure name the field that differs.
        BrowserEnvironmentChoice choice = DecideBrowserEnvironment(c.facts);
        EXPECT_EQ(choice.platform, c.choice.platform);
        EXPECT_EQ(choice.engineFlags, c.choice.engineFlags);
        EXPECT_EQ(choice.makeRuntimeFolder, c.choice.makeRuntimeFolder);
    }
}
