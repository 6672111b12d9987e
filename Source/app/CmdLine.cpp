// The command-line parser.
#include "app/CmdLine.h"

#include "foundation/CommandSwitch.h"

void CMapCmdLine::ParseParam(std::string_view argument)
{
    if (argument.empty())
        return;
    // Switches are tested before the "-" check, so "-Automap" sets automap instead of being
    // skipped as a Qt option.
    if (IsSwitchArgument(argument, "Automap")) {
        automap = true;
        return;
    }
    if (IsSwitchArgument(argument, "Publish")) {
        publish = true;
        return;
    }
    if (IsSwitchArgument(argument, "UnitTest")) {
        unitTest = true;
        return;
    }
    if (IsSwitchArgument(argument, "TestSuite")) {
        testSuite = true;
        return;
    }
    if (IsSwitchArgument(argument, "Restart")) {
        restart = true;
        return;
    }
    // The LOG switch is consumed here without setting a field.
    if (IsLogSwitch(argument))
        return;
    // The argument is not empty here, so front() reads a real character.
    if (argument.front() == '-') {
        ignored.emplace_back(argument);
        return;
    }
    // These checks do not return, so one argument can fill more than one field; with "doc.map
    // /Publish site", doc.map becomes fileName and site becomes publishTarget.
    if (publish && publishTarget.empty())
        publishTarget = argument;
    if ((unitTest || testSuite) && testArgument.empty())
        testArgument = argument;
    if (fileName.empty())
        fileName = argument;
}

CMapCmdLine ParseCommandLine(int argc, const char* const* argv)
{
    CMapCmdLine commandLine;
    // Index 0, the program's name, is skipped, and so is any null entry.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr)
            commandLine.ParseParam(argv[i]);
    }
    return commandLine;
}
