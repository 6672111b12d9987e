// The product's name, version text and build number, which documents, maps, reports and the
// user-agent text carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ProductVersionNumbers.h"

inline constexpr std::string_view kProductName = "Quorvale";
// "<major>.<minor>" of the project's version.
inline constexpr std::string_view kProductVersion = QV_VERSION_TEXT;
// The most significant file-version words (major, minor).
inline constexpr uint32_t kProductVersionMajor = QV_VERSION_MAJOR;
inline constexpr uint32_t kProductVersionMinor = QV_VERSION_MINOR;
// The third field of the file version: the build number.
inline constexpr uint32_t kProductBuildNumber = QV_VERSION_BUILD;

// The application name, a blank and the product version ("Quorvale 3.0"); never empty.
std::string GetProductNameAndVersion();
