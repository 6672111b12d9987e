// How a report reaches a person when no message box can: one line on stderr. In an automatic
// run, and whenever no message box is installed, ReportError and the application's message
// codes end here.
#pragma once

#include <string>
#include <string_view>

// Shows a composed report text: through the message box when one is installed and the run is
// not automatic (its answer), else as one line on stderr (1, OK).
int ShowReportText(const std::string& text, unsigned style);
// "quorvale: " + the text on one line: each run of CR and LF becomes one blank, none at the end;
// ends with a line break.
std::string FormatErrorLine(std::string_view text);
void WriteErrorLine(std::string_view text);
