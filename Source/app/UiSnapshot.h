// What the enable rules of the commands look at: a plain record filled once per refresh of the
// command states, and the state a rule gives a command. Rules are pure functions of the record, so
// tests drive them with a table of records.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

enum class UiFocus {
    None,       // nothing of the program has the focus
    AddressBox, // the cool bar's address box
    WebView,    // the web pane
    Other,      // another widget of the window
};

// The tree pane's selected item.
enum class TreeItemKind { None, Placeholder, Root, Page };
struct TreeSelection {
    TreeItemKind kind = TreeItemKind::None;
    int32_t depth = 0;
    int32_t status = 0;
    bool shown = false;           // on the map
    bool changed = false;         // marked as changed
    bool hasChildren = false;     // the item has child items
    bool firstChildShown = false; // the first child item's page is on the map
};

struct UiSnapshot {
    int runState = 0;
    bool hasMap = false;     // the document's has-map flag
    bool currentMap = false; // a current site map exists
    int32_t crawlScope = 0;  // the check's crawl scope (0 before any crawl)
    bool automaticRun = false;
    UiFocus focus = UiFocus::None;
    bool addressBox = false;          // the cool bar handed over its address box
    bool addressHasSelection = false; // the address box holds selected text
    bool addressCanUndo = false;
    bool clipboardHasText = false;
    int32_t tipFlags = 0;        // "TipFlags"
    bool showPublishMenu = false; // "ShowPublishMenu"
    bool toolbar = false;         // the cool bar exists
    bool toolbarVisible = false;
    bool statusBarVisible = false;
    TreeSelection tree;           // the tree pane's selection
    bool tools[2] = {false, false}; // "Tool Paths" entries 0 and 1 configured
    bool automaticRefresh = true; // the tree pane regenerates the map by itself
    bool browserBack = false;     // the web view's browser can go back
    bool browserForward = false;  // ... and forward
    bool mapShown = false;        // the web view shows the current map's page
    bool zoomRange = false;       // the web view's browser zooms
    bool deviceBlocks = false;    // the current map's page setup holds both printer blocks
    bool hasLocation = false;      // the web view's browser shows an address
    bool sourceViewShown = false;  // ... and it is a page's annotated source view
    bool addressKnownPage = false; // the address bar's text is a known link with a page
    bool sitePropertiesSheet = false; // the site-properties sheet is installed
    bool rulesDialog = false;         // the rule options dialog is installed
    bool scheduler = false;           // a scheduler is installed
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool radio = false; // the check shows as a radio mark

    bool operator==(const CommandState&) const = default;
};

// The state of a command for a snapshot; nothing leaves the command as it is.
using CommandRule = std::function<std::optional<CommandState>(const UiSnapshot&)>;

// Rules shared by many commands.
std::optional<CommandState> RuleAlways(const UiSnapshot&);
std::optional<CommandState> RuleIdleOnly(const UiSnapshot& snapshot);

// The frame's rules.
std::optional<CommandState> RuleCopyCut(const UiSnapshot& snapshot);
std::optional<CommandState> RulePaste(const UiSnapshot& snapshot);
std::optional<CommandState> RuleUndo(const UiSnapshot& snapshot);
std::optional<CommandState> RuleNoTips(const UiSnapshot& snapshot);
std::optional<CommandState> RuleShowTips(const UiSnapshot& snapshot);
std::optional<CommandState> RuleToolbar(const UiSnapshot& snapshot);
std::optional<CommandState> RuleStatusBar(const UiSnapshot& snapshot);
