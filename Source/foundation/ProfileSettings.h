// The framework's profile (window placement, recent files, tool-bar state) beside the settings:
// each section is the key "Software\Zentrova\Quorvale 3.0\<section>" of the process-wide store,
// and every write is stored at once. Section and entry names compare without case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The DWORD entry, or fallback when it is absent, of another type or cannot be read.
uint32_t GetProfileInt(std::string_view section, std::string_view entry, uint32_t fallback);
// The string entry, or fallback likewise.
std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view fallback);
// False when it could not be stored (logged).
bool WriteProfileInt(std::string_view section, std::string_view entry, int32_t value);
bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
