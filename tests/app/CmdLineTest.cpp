// The command line: switches only as whole arguments, plain parameters in their roles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CmdLine.h"

namespace {

// The program name goes in as argv[0], as main receives it. The pointers point into arguments,
// which lives until ParseCommandLine returns.
CMapCmdLine Parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "quorvale");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// One command line and every field of the parse result expected from it.
struct Case {
    std::vector<std::string> arguments;
    std::string file;
    bool automap;
    bool publish;
    bool restart;
    bool unitTest;
    std::string target;
    std::string testArgument;
};

// Switches match in any case with a leading "/" or "-". A switch-like word starting with "/" but
// not equal to a switch is a path and becomes the file. The first plain argument is the file and
// later ones are dropped. After /PUBLISH the next plain argument is the target, and it is also the
// file when none came before. After /UnitTest the next plain word is the test argument and also
// the file. /LOG takes no value here, so the word after it is the file. Bytes that are not UTF-8
// pass through unchanged.
TEST(CommandLine, SwitchesAndParameters)
{
    const Case cases[] = {
        {{"/home/u/a b.qchk", "/AUTOMAP", "/PUBLISH", "web 1"}, "/home/u/a b.qchk", true, true, false, false, "web 1", ""},
        {{"-automap", "x.qchk"}, "x.qchk", true, false, false, false, "", ""},
        {{"/AutoMap"}, "", true, false, false, false, "", ""},
        {{"/Restart", "x.qchk"}, "x.qchk", false, false, true, false, "", ""},
        {{"/UnitTest", "word", "/Automap"}, "word", true, false, false, true, "", "word"},
        {{"/LOG", "site.qchk"}, "site.qchk", false, false, false, false, "", ""},
        {{"/home/u/site.qchk"}, "/home/u/site.qchk", false, false, false, false, "", ""},
        {{"/PUBLISH", "site.qchk", "/AUTOMAP"}, "site.qchk", true, true, false, false, "site.qchk", ""},
        // Not switches: a longer word, a doubled dash, a value after the name, a path.
        {{"--automap", "site.qchk"}, "site.qchk", false, false, false, false, "", ""},
        {{"/AUTOMAP=1"}, "/AUTOMAP=1", false, false, false, false, "", ""},
        {{"/automap.qchk"}, "/automap.qchk", false, false, false, false, "", ""},
        {{"a.qchk", "b.qchk"}, "a.qchk", false, false, false, false, "", ""},
        // Empty arguments and Qt's options are skipped; "-" alone is an option too.
        {{"", "--no-sandbox", "-", "c #1 %20.qchk"}, "c #1 %20.qchk", false, false, false, false, "", ""},
        {{"/home/u/\xff\xfe.qchk", "/automap"}, "/home/u/\xff\xfe.qchk", true, false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        // The first argument names the failing case; the empty check only guards front().
        SCOPED_TRACE(c.arguments.empty() ? std::string() : c.arguments.front());
        CMapCmdLine line = Parse(c.arguments);
        EXPECT_EQ(line.fileName, c.file);
        EXPECT_EQ(line.automap, c.automap);
        EXPECT_EQ(line.publish, c.publish);
        EXPECT_EQ(line.restart, c.restart);
        EXPECT_EQ(line.unitTest, c.unitTest);
        EXPECT_EQ(line.publishTarget, c.target);
        EXPECT_EQ(line.testArgument, c.testArgument);
    }
}

TEST(CommandLine, HugeCommandLines)
{
    // Ten thousand copies of one switch count as that switch once, and the file after them is
    // still taken.
    std::vector<std::string> many(10000, "/automap");
    many.push_back("first.qchk");
    CMapCmdLine line = Parse(many);
    EXPECT_TRUE(line.automap);
    EXPECT_EQ(line.fileName, "first.qchk");

    // A 100 KiB argument is kept whole as the file name.
    std::string long_(100 * 1024, 'a');
    line = Parse({"/Automap", long_});
    EXPECT_EQ(line.fileName, long_);
    EXPECT_TRUE(line.automap);
}

} // namespace
