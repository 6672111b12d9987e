// The run state and the status line as the site model uses them.
#pragma once

#include <cstdint>
#include <string_view>

// Run state 5: the program is closing.
bool IsExiting();
// Run state 2: a check is running.
bool IsChecking();
// Run state 4 or 5: a stop or exit was asked for.
bool IsStopping();

// A string-table text with "%s" for one text, shown in the status pane.
void ShowStatusWithText(uint32_t stringId, std::string_view text);
// A string-table text with "%d" for one number, shown in the status pane.
void ShowStatusWithNumber(uint32_t stringId, int number);
// String 50007 "Looking for robots.txt...".
void ShowRobotsStatus();
