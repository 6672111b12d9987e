// The menu table.
#include "app/MenuTable.h"

#include <algorithm>
#include <iterator>

#include "app/CommandTable.h"
#include "app/UiText.h"

namespace {

// Each kind is one row of the flat table; a begin row and its matching end row bracket a menu or
// sub-menu, so nesting is carried by row order alone.
enum class Row { MenuBegin, MenuEnd, PopupBegin, PopupEnd, Item, Separator };

// The id is meaningful only for MenuBegin (the menu's id) and Item (the command's id), and the
// text only for PopupBegin; the other rows carry 0 and an empty string.
struct MenuRow {
    Row kind;
    uint32_t id;
    const char* text;
};

// Each macro in Menus.def expands to one row, so every menu lies in the table in file order; the
// #undef lines keep the macros from reaching the rest of the file.
constexpr MenuRow kMenuRows[] = {
#define MENU_BEGIN(id) {Row::MenuBegin, id, ""},
#define MENU_END() {Row::MenuEnd, 0, ""},
#define POPUP_BEGIN(text) {Row::PopupBegin, 0, text},
#define POPUP_END() {Row::PopupEnd, 0, ""},
#define ITEM(id) {Row::Item, id, ""},
#define SEPARATOR() {Row::Separator, 0, ""},
#include "Menus.def"
#undef MENU_BEGIN
#undef MENU_END
#undef POPUP_BEGIN
#undef POPUP_END
#undef ITEM
#undef SEPARATOR
};

using Iterator = const MenuRow*;

// Reads the items of a menu up to its end row; the rows are ours, so their nesting is right.
void ReadItems(Iterator& row, MenuNode& menu)
{
    // The caller's iterator is advanced in place, so on return it points just past the end row
    // that closed this menu; a popup's recursive call consumes everything up to its PopupEnd, and
    // this loop resumes after it.
    while (row != std::end(kMenuRows)) {
        const MenuRow& current = *row++;
        switch (current.kind) {
        case Row::MenuEnd:
        case Row::PopupEnd:
            return;
        case Row::Item:
            menu.children.push_back({MenuNode::Kind::Command, current.id, {}, {}});
            break;
        case Row::Separator:
            menu.children.push_back({MenuNode::Kind::Separator, 0, {}, {}});
            break;
        case Row::PopupBegin: {
            // The popup is filled completely by the nested call before it is moved into the
            // parent.
            MenuNode popup{MenuNode::Kind::Popup, 0, ReplaceProductName(current.text), {}};
            ReadItems(row, popup);
            menu.children.push_back(std::move(popup));
            break;
        }
        case Row::MenuBegin:
            break;
        }
    }
}

bool IsSeparator(const MenuNode& node)
{
    return node.kind == MenuNode::Kind::Separator;
}

// Drops a separator that opens the list or follows another separator, then a trailing one: [sep,
// A, sep, sep, B, sep] becomes [A, sep, B].
void TidySeparators(std::vector<MenuNode>& items)
{
    std::vector<MenuNode> kept;
    for (MenuNode& item : items) {
        if (IsSeparator(item) && (kept.empty() || IsSeparator(kept.back())))
            continue;
        kept.push_back(std::move(item));
    }
    if (!kept.empty() && IsSeparator(kept.back()))
        kept.pop_back();
    items = std::move(kept);
}

} // namespace

std::optional<MenuNode> LoadMenuResource(uint32_t menuId)
{
    // A linear scan; when two MenuBegin rows share an id, the first one wins.
    for (Iterator row = std::begin(kMenuRows); row != std::end(kMenuRows); ++row) {
        if (row->kind != Row::MenuBegin || row->id != menuId)
            continue;
        // The root is a Popup with the menu's id and no title; row is stepped past the MenuBegin
        // so ReadItems starts at the first item.
        MenuNode menu{MenuNode::Kind::Popup, menuId, {}, {}};
        ++row;
        ReadItems(row, menu);
        return menu;
    }
    return std::nullopt;
}

std::vector<uint32_t> ListMenuResources()
{
    std::vector<uint32_t> ids;
    for (const MenuRow& row : kMenuRows)
        if (row.kind == Row::MenuBegin)
            ids.push_back(row.id);
    return ids;
}

bool RemoveMenuCommand(MenuNode& menu, uint32_t commandId)
{
    bool removed = false;
    auto& items = menu.children;
    // remove_if keeps the remaining items in their order.
    auto end = std::remove_if(items.begin(), items.end(), [commandId](const MenuNode& item) {
        return item.kind == MenuNode::Kind::Command && item.id == commandId;
    });
    removed = end != items.end();
    items.erase(end, items.end());
    // Popups are searched after this level's erase, so the command is removed at any depth.
    for (MenuNode& item : items)
        if (item.kind == MenuNode::Kind::Popup && RemoveMenuCommand(item, commandId))
            removed = true;
    // Tidying runs on this level whenever a removal happened here or below, since an emptied
    // popup's neighbours may now touch.
    if (removed)
        TidySeparators(items);
    return removed;
}

MenuNode MakeMainMenu(bool showPublishMenu)
{
    // Without a menu-bar entry the bar is an empty default node.
    MenuNode bar = LoadMenuResource(kMenuBar).value_or(MenuNode{});
    if (!showPublishMenu)
        RemoveMenuCommand(bar, kCmdPublish);
    return bar;
}
