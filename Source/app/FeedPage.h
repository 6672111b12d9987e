// The feed page: a news feed the browser shows is fetched again, read as outside XML and turned
// by the feed template into a plain page of ours in the private temporary folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kFeedTemplateName = "_Feeds.htm.xsl";
// The feed template puts this into its page's head; a result without it is no feed page.
inline constexpr std::string_view kFeedPageMarker = "Zentrova-Contained-Feed";

// The feed file turned into a page's text by the template; none when the result lacks the
// marker after its first character. Errors (an unreadable or broken feed or template, a failed
// transform) are thrown as CError.
std::optional<std::string> TransformFeedFile(const std::string& feedPath, const std::string& templatePath);

// Fetches the feed at an http or https address with the process's browser object and writes its
// feed page to "Feeds/feed<N>.htm" in the private temporary folder (a counter of its own). The
// path of the page, none for another address or when the feed gives no page; errors are thrown
// as CError. The fetched copy of the feed is removed in every case.
std::optional<std::string> BuildFeedPage(std::string_view address, const std::string& templatePath);
