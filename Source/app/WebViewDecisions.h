// The web view's decisions, apart from its widgets: the status line's texts from the browser's
// status and progress, the zoom steps, whether a shown document is a news feed, and the support
// mail's address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/UiSnapshot.h"

// String ids of the web view's status texts.
inline constexpr uint32_t kIdsPercentComplete = 40002; // "%d%% complete"
inline constexpr uint32_t kIdsBytesLoaded = 40003;     // "%d bytes loaded"
inline constexpr uint32_t kIdsOpeningPage = 40028;     // "Opening page..."
inline constexpr uint32_t kIdsCheckingPage = 40030;    // "Checking page..."
inline constexpr uint32_t kIdsWebSite = 40969;         // the product's web site
inline constexpr uint32_t kIdsSupportMail = 40970;     // the support mail address
inline constexpr uint32_t kIdsRuleReportMail = 40971;  // where a broken rule is reported

// The status text field's longest text in bytes.
inline constexpr size_t kBrowserStatusMaxBytes = 255;

// The status text the browser's status text becomes: nothing for no text (the field keeps its
// text); during a check "Done" in any case gives "Checking page..." and "" gives "Opening
// page..."; anything else as given. At most kBrowserStatusMaxBytes, never inside a character.
std::optional<std::string> MapBrowserStatusText(const std::optional<std::string>& text, int runState);

// The status text of a progress report: -1 ends the load (the idle status text during a check,
// else "Done"); a maximum above 0 and not below progress gives the percentage; else the count of
// bytes. At most kBrowserStatusMaxBytes, never inside a character.
// The percentage is computed in 64 bits (a progress near 2^31 does not overflow).
std::string FormatBrowserProgress(int64_t progress, int64_t maximum, int runState, std::string_view idleText);

// The zoom range of a view, in percent.
struct ZoomRange {
    int minimum = 0;
    int maximum = 0;
};
inline constexpr int kZoomStep = 10;
inline constexpr int kZoomNormal = 100;
int ZoomInStep(int zoom, const ZoomRange& range);
int ZoomOutStep(int zoom, const ZoomRange& range);

// Whether a shown document is a news feed: its MIME type is one of the feed types exactly, or its
// lower-cased outer markup holds the end tag of a feed root after its first character.
bool IsFeedDocument(std::string_view mimeType, std::string_view lowerOuterHtml);

// A mailto: address with subject and body percent-encoded as UTF-8 (blanks as %20, line ends as
// %0D%0A); the address itself must be a plain mail address.
std::string MakeMailtoUrl(std::string_view address, std::string_view subject, std::string_view body);

// The enable rules of the web view's commands.
std::optional<CommandState> RuleGoBack(const UiSnapshot& snapshot);
std::optional<CommandState> RuleGoForward(const UiSnapshot& snapshot);
std::optional<CommandState> RuleGoStop(const UiSnapshot& snapshot);
std::optional<CommandState> RuleBackToMap(const UiSnapshot& snapshot);
std::optional<CommandState> RuleZoom(const UiSnapshot& snapshot);
// Page Setup and Print: idle with a current map that the browser shows.
std::optional<CommandState> RulePrint(const UiSnapshot& snapshot);
// Print Preview: as Print, and the map's page setup holds both printer blocks.
std::optional<CommandState> RulePrintPreview(const UiSnapshot& snapshot);
