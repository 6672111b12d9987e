// Process-wide quiet mode: while a check runs, the program's own web pages answer script
// dialogs, window.open and file choosers themselves instead of waiting for a person.
#pragma once

void SetQuietMode(bool on);
bool IsQuietMode();
