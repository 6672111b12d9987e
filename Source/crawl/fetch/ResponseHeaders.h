// GetHeaders: the response record of an answered GET or HEAD, from the head the HTTP layer
// read. Every text that enters the record is valid UTF-8 (a value that is not is read as
// ISO-8859-1), and cookie values are masked on the way in.
#pragma once

#include <string_view>

#include "crawl/PageHeaders.h"
#include "platform/HttpResponse.h"

// Longest status text kept, in bytes.
inline constexpr size_t kMaxStatusText = 255;

// A fresh record filled from head; address is the requested address (the final address when
// the answer has no Location, and the key of the MIME type when it has no Content-Type).
CPageHeaders GetHeaders(std::string_view address, const ResponseHead& head);

// The server flag bits of a Server header value (nullptr: no header).
uint32_t ServerFlagsOf(const std::string* server);
