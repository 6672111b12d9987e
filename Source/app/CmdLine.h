// CMapCmdLine: what the program's command line asks for. A switch is a whole argument of "/"
// or "-" followed by "Automap", "Publish", "UnitTest", "TestSuite", "Restart" or "LOG", letters
// in any case ("/automap.qchk" and "--automap" are no switches). "LOG" sets nothing here (the
// debug log reads it). Any other argument starting with "/" is a plain parameter (an absolute
// path); any other starting with "-" is an option of Qt or the web engine and is skipped, and so
// is an empty argument. The first plain parameter is the file name; the first one that follows
// while Publish is set is the publish target, and the first one while UnitTest or TestSuite is
// set is the test argument. Arguments are bytes: a file name need not be UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CMapCmdLine {
public:
    // Parses one argument; isLast as the framework passes it (not needed here).
    void ParseParam(std::string_view argument);

    bool automap = false;
    bool publish = false;
    bool unitTest = false;
    bool testSuite = false;
    bool restart = false;
    std::string fileName;
    std::string publishTarget;
    std::string testArgument;
    // The skipped options, for the log.
    std::vector<std::string> ignored;
};

// Parses argv[1..argc-1] (the arguments the Qt application object left).
CMapCmdLine ParseCommandLine(int argc, const char* const* argv);
