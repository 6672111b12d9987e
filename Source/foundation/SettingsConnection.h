// The process-wide connection to the settings store: opened on first use, closed after the
// global settings object has saved.
#pragma once

#include "platform/SettingsStore.h"

// The store at SettingsStore::GetDefaultPath(), opened now when it is not open; what the opening
// found (a damaged file moved aside, a newer file, no file at all) is logged as an error. Never
// throws: the operations of a store that could not be opened fail.
SettingsStore& GetSettingsStore();

// Closes the connection; the next GetSettingsStore opens the file again (tests point
// $QUORVALE_SETTINGS elsewhere in between).
void CloseSettingsStore();
