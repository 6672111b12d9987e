// The small decisions of a GET, kept apart so that each can be tested without a network: the
// not-modified shortcut, the Referer that may be sent, and the name of a page's local file;
// and the two things every request asks: its time limit and whether the user stopped.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/PageHeaders.h"
#include "platform/FileTime.h"

// Longest page file name, in bytes.
inline constexpr size_t kMaxPageFileName = 771;
// Longest extension taken from a page address for its file name.
inline constexpr size_t kMaxPageFileExtension = 256;
// Longest Referer value sent: what the request header buffer always had room for.
inline constexpr size_t kMaxRefererLength = 2087;

// The "PageTimeout" setting: the limit of connecting, of each wait for data, and of the worker
// (0: none).
std::chrono::milliseconds GetPageTimeout();
// The run state says stopping or exiting: a request ends as soon as it notices.
bool IsStopRequested();

// Whether an update may keep the page without reading the body: the previous answer was 200
// (the page kept, 1002 when its check found markup faults),
// Last-Modified did not change (both absent counts as unchanged), the previous Expires lies
// after now, and the user did not mark the page changed. Decided on our side, without a
// conditional request: a server's 304 would bring other headers than the page's own.
bool IsUnchangedSinceLastFetch(const CPageHeaders& previous, FILETIME newLastModified, FILETIME now, bool refetch);

// The Referer value for a page found on the page at ownerAddress: the owner's address in wire
// form, at most maxLength bytes and cut only before a whole escape. None for an owner that is
// not http or https or that carries a user name or password.
std::optional<std::string> RefererFor(std::string_view ownerAddress, size_t maxLength = kMaxRefererLength);

// The extension of a page file: ASCII letters and digits of extension (at most 256 characters
// of it), "htm" when none remain.
std::string PageFileExtension(std::string_view extension);

// "<folder><page pointer>.<extension>", at most 771 bytes; folder ends in '/'.
std::string MakePageFileName(std::string_view folder, const void* page, std::string_view extension);
