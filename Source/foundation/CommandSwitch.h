// The one matcher of command-line switches, shared by the debug log ("/LOG") and the
// application's command line.
#pragma once

#include <string_view>

// Whether arg is the whole switch: "/" or "-" followed by name, ASCII letters in any case
// ("/automap.qchk" and "--automap" are no switch "Automap").
bool IsSwitchArgument(std::string_view arg, std::string_view name);
// "/LOG" or "-LOG" in any case.
bool IsLogSwitch(std::string_view arg);
