// Files compiled into the program as Qt resources (the bitmap resources), read by name.
#pragma once

#include <string>
#include <string_view>

// The bytes of a compiled-in file such as ":/bitmaps/50030.png"; false when there is none.
bool ReadResourceBytes(std::string_view name, std::string& bytes);
