// The menus (resources/Menus.def) as trees of commands, separators and sub-menus, and the steps
// the main window applies to its menu bar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The main window's menu bar.
inline constexpr uint32_t kMenuBar = 10000;

struct MenuNode {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Popup;
    uint32_t id = 0;                // a command's id
    std::string text;               // a sub-menu's title ("_PRODUCT_" replaced)
    std::vector<MenuNode> children; // a menu's items
};

// The menu of that id; none when the table holds no such menu.
std::optional<MenuNode> LoadMenuResource(uint32_t menuId);
// The ids of every menu of the table, in its order.
std::vector<uint32_t> ListMenuResources();

// Removes the command from every menu of the tree, then in each menu a separator that follows
// another, starts the menu or ends it. Whether the command was there.
bool RemoveMenuCommand(MenuNode& menu, uint32_t commandId);

// The menu bar as the main window shows it: Publish to Web (32837) removed while
// "ShowPublishMenu" is 0.
MenuNode MakeMainMenu(bool showPublishMenu);
