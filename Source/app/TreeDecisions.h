// The decisions of the structure tree pane, apart from its widget: an item's text and pictures,
// where a drop puts the dragged page, the search through the items, the hover text and the
// enable rules of the pane's commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/UiSnapshot.h"

class CPage;

// Pictures of strip 150 (items) and 151 (shown on the map).
enum TreeImage : int {
    kTreeImageError = 1,
    kTreeImageChanged = 2,
    kTreeImageSite = 3,
    kTreeImageDropAfter = 4,
    kTreeImageDropInto = 5,
    kTreeImagePage = 6,
    kTreeImageBlank = 7,
    kTreeImageOk = 8,
    kTreeImageOutsideOverlay = 9,
};

// The "TreeViewText" modes: the short title, the title, the address (any other value).
std::string TreeItemText(const CPage& page, int32_t mode);
// The item picture of a page of that status and flags: the changed mark, else the status's.
int TreeItemImage(int32_t status, uint32_t flags);
// The state picture of strip 151: shown or not, in its expanded form while expanded.
int TreeStateImage(bool shown, bool expanded);
// Whether an item carries the outward-arrow overlay: its own link's relation is outside.
bool TreeItemHasOverlay(int32_t relation);

// Where a drop puts the dragged page: the target's first child (the pointer on the target's
// text, or the target is the root's first child), else after the target under its parent.
enum class DropPlace { FirstChild, After };
DropPlace DropPlacement(bool onLabel, bool targetIsRootFirstChild);

// The first index in the items' tree order, from the one after (before) selected and without
// wrapping, for which match holds; with none selected from the first (last).
std::optional<size_t> FindInOrder(size_t count, std::optional<size_t> selected, bool backwards,
                                  const std::function<bool(size_t)>& match);
// Whether a page matches a Find Page text: its own link's absolute or written address or its
// title holds it, case ignored.
bool PageMatchesText(const CPage& page, std::string_view text);

// The message pane's text over an item: the document's path without a page, the address of a
// 200 page, else "address (status text)"; at most 256 characters.
std::string TreeHoverText(const CPage* page, std::string_view documentPath);

// The pane's commands' rules.
std::optional<CommandState> RuleTreeOpen(const UiSnapshot& snapshot);
std::optional<CommandState> RuleTreeTool(const UiSnapshot& snapshot, int tool);
std::optional<CommandState> RuleTreeRename(const UiSnapshot& snapshot);
// New Page: idle with a map and a page item selected (the root's first child too).
std::optional<CommandState> RuleTreeNewPage(const UiSnapshot& snapshot);
std::optional<CommandState> RuleTreeShowOnMap(const UiSnapshot& snapshot);
std::optional<CommandState> RuleTreeShowChildren(const UiSnapshot& snapshot);
std::optional<CommandState> RuleTreeMarkChanged(const UiSnapshot& snapshot);
std::optional<CommandState> RuleTreeRefreshMode(const UiSnapshot& snapshot, bool automatic);
// Properties (issues false) and Page Issues (issues true): the site item while idle with a map,
// a page item likewise; Page Issues not for a page the user made (status 1003).
std::optional<CommandState> RuleTreeProperties(const UiSnapshot& snapshot, bool issues);
