// The product's name, version text and build number, which documents, maps, reports and the
// user-agent text carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kProductName = "Quorvale";
inline constexpr std::string_view kProductVersion = "3.0";
// The third field of the file version.
inline constexpr uint32_t kProductBuildNumber = 1;

// The application name, a blank and the product version ("Quorvale 3.0"); never empty.
std::string GetProductNameAndVersion();
