// The command and menu tables: complete, without duplicates, with the texts the program must
// show, and the menu bar as the main window makes it.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QList>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/CommandTable.h"
#include "app/MenuTable.h"
#include "app/UiText.h"
#include "foundation/MessageTable.h"

namespace {

// Walks the tree depth first and in order: each child is visited before the items of its own
// sub-menu, and the menu passed in is never visited itself.
void ForEachItem(const MenuNode& menu, const std::function<void(const MenuNode&)>& visit)
{
    for (const MenuNode& item : menu.children) {
        visit(item);
        if (item.kind == MenuNode::Kind::Popup)
            ForEachItem(item, visit);
    }
}

// The items of one menu as text: ids, "-" for separators, "[title]" for sub-menus.
std::string Layout(const MenuNode& menu)
{
    std::string text;
    // Only the direct children are listed, so a sub-menu shows as its title alone. The test below
    // shows a separator removed between commands as "1 - 3 - [sub]".
    for (const MenuNode& item : menu.children) {
        if (!text.empty())
            text += ' ';
        if (item.kind == MenuNode::Kind::Separator)
            text += '-';
        else if (item.kind == MenuNode::Kind::Popup)
            text += "[" + item.text + "]";
        else
            text += std::to_string(item.id);
    }
    return text;
}

// Only the bar's top-level popups are searched, and the title must match exactly, ampersand
// included. The callers dereference the result without checking it.
const MenuNode* FindPopup(const MenuNode& bar, const std::string& title)
{
    for (const MenuNode& item : bar.children)
        if (item.kind == MenuNode::Kind::Popup && item.text == title)
            return &item;
    return nullptr;
}

// Every command item in every menu resource, including items in sub-menus, needs a command row and
// a non-empty status text and tooltip. Separators and popups are skipped.
TEST(UiTables, EveryMenuItemHasARowAndAPrompt)
{
    for (uint32_t menuId : ListMenuResources()) {
        std::optional<MenuNode> menu = LoadMenuResource(menuId);
        ASSERT_TRUE(menu.has_value());
        ForEachItem(*menu, [&](const MenuNode& item) {
            if (item.kind != MenuNode::Kind::Command)
                return;
            SCOPED_TRACE(item.id);
            EXPECT_NE(FindCommand(item.id), nullptr);
            EXPECT_FALSE(GetCommandPrompt(item.id).status.empty());
            EXPECT_FALSE(GetCommandPrompt(item.id).toolTip.empty());
        });
    }
    // An id that is not among the menu resources gives an empty optional.
    EXPECT_FALSE(LoadMenuResource(4711).has_value());
}

TEST(UiTables, NoDuplicateIdOrShortcut)
{
    std::set<uint32_t> ids;
    std::map<QKeySequence, uint32_t> shortcuts;
    uint32_t previous = 0;
    // The strictly ascending check alone would rule out duplicates. The map keeps the first
    // command that claimed each key sequence, so a later clash can name it.
    for (const CommandRow& row : GetCommandTable()) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(ids.insert(row.id).second);
        EXPECT_GT(row.id, previous) << "ids ascending";
        previous = row.id;
        // A menu text holds no tab, because the shortcut is kept in its own field.
        EXPECT_EQ(row.text.find('\t'), std::string_view::npos);
        EXPECT_FALSE(GetCommandPrompt(row.id).toolTip.empty()) << "a prompt string";
        if (row.shortcut.empty())
            continue;
        QList<QKeySequence> keys;
        // A "std:" entry names a Qt standard key, and substr(4) drops the prefix, so "std:Save"
        // becomes "Save". keyBindings can return several sequences for one key, and each of them
        // is registered below.
        if (row.shortcut.starts_with("std:")) {
            const std::map<std::string_view, QKeySequence::StandardKey> standard = {
                {"New", QKeySequence::New},   {"Open", QKeySequence::Open},   {"Save", QKeySequence::Save},
                {"Print", QKeySequence::Print}, {"Undo", QKeySequence::Undo}, {"Cut", QKeySequence::Cut},
                {"Copy", QKeySequence::Copy}, {"Paste", QKeySequence::Paste}, {"Find", QKeySequence::Find}};
            auto found = standard.find(row.shortcut.substr(4));
            ASSERT_NE(found, standard.end()) << row.shortcut;
            keys = QKeySequence::keyBindings(found->second);
        } else {
            // Any other entry is parsed as portable text. Text that cannot be parsed gives an
            // empty sequence, which the next check reports.
            keys.push_back(QKeySequence::fromString(QString::fromUtf8(row.shortcut.data(), row.shortcut.size()),
                                                    QKeySequence::PortableText));
            EXPECT_FALSE(keys.front().isEmpty()) << row.shortcut;
        }
        for (const QKeySequence& key : keys) {
            // emplace fails when another row already owns the key, and it->second then holds that
            // row's id.
            auto [it, added] = shortcuts.emplace(key, row.id);
            EXPECT_TRUE(added) << key.toString().toStdString() << " also of " << it->second;
        }
    }
    // Ctrl+Shift+S is the debug command's; Save As takes no shortcut.
    EXPECT_EQ(FindCommand(57604)->shortcut, "");
}

// The tooltip and button texts are exact. For the zoom commands both keep the ampersand and a tab,
// while the menu text of 32830 keeps its trailing space.
TEST(UiTables, TextsTheProgramMustShow)
{
    struct Case {
        uint32_t id;
        std::string menuText;
        std::string shortcut;
        std::string toolTip;
        std::string button;
    } cases[] = {
        {32827, "Check &Entire Site...", "", "Check Entire Site", "Check"},
        {32789, "Back to &Report", "Ctrl+M", "Back to Map", "Report"},
        {32892, "Zoom &In", "Ctrl++", "Zoom &In\tCtrl +", "Zoom &In\tCtrl +"},
        {32893, "Zoom &Out", "Ctrl+-", "Zoom &Out\tCtrl -", "Zoom &Out\tCtrl -"},
        {32894, "&Normal Size", "Ctrl+0", "&Normal Size\tCtrl 0", "&Normal Size\tCtrl 0"},
        {32771, "&Back", "", "Back", "Back"},
        {32807, "&Welcome Page", "", "Welcome Page", "Welcome Page"},
        {57600, "&New...", "std:New", "New", "New"},
        {57664, "&About Quorvale...", "", "About", "About"},
        {32825, "Debug &Dump", "Ctrl+Shift+D", "Debug Dump", "Debug Dump"},
        {32826, "Debug &Logging", "Ctrl+Shift+L", "Debug Logging", "Debug Logging"},
        {32898, "&Performance Logging", "Ctrl+Shift+P", "Performance Logging", "Performance Logging"},
        {32852, "&Address", "Alt+D", "Address", "Address"},
        {32848, "Address &List", "F4", "Address List", "Address List"},
        {32836, "&Rename", "F2", "Rename", "Rename"},
        {32792, "&Properties", "Alt+Return", "Properties", "Properties"},
        {32830, "&Automatic Refresh ", "", "Automatic Refresh", "Automatic Refresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CommandMenuText(c.id), c.menuText);
        EXPECT_EQ(FindCommand(c.id)->shortcut, c.shortcut);
        CommandPrompt prompt = GetCommandPrompt(c.id);
        EXPECT_EQ(prompt.toolTip, c.toolTip);
        EXPECT_EQ(prompt.buttonText, c.button);
    }
    // The string table entry joins the menu text and the shortcut with a tab.
    EXPECT_EQ(LoadStringTableText(kIdsBackToReport), "Back to &Report\tCtrl+M");
    EXPECT_EQ(UiTextUtf8(61699), "Do you want to save the site report %1?");
    EXPECT_EQ(UiTextUtf8(40226), "1) Navigate To Your Site");
    EXPECT_EQ(UiTextUtf8(40229), "Click the Check button to start scanning your site.");
    EXPECT_EQ(UiTextUtf8(40016), "Options");
    // Every occurrence of the placeholder is replaced, not only the first.
    EXPECT_EQ(ReplaceProductName("_PRODUCT_ and _PRODUCT_"), "Quorvale and Quorvale");
}

// With publishing on, the File menu gains only 32837 together with the separator before it.
// Without publishing, 32833 is followed directly by the separator.
TEST(UiTables, MenuBarWithAndWithoutPublishing)
{
    const MenuNode without = MakeMainMenu(false);
    const MenuNode with = MakeMainMenu(true);
    std::vector<std::string> titles;
    for (const MenuNode& popup : with.children)
        titles.push_back(popup.text);
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "&Check", "&Tools", "&Help"}));
    EXPECT_EQ(Layout(*FindPopup(with, "&File")),
              "57600 - 57601 32793 - 57603 57604 - 32833 32837 - 32841 32879 - 57605 57609 57607 - 57616 - 57665");
    EXPECT_EQ(Layout(*FindPopup(without, "&File")),
              "57600 - 57601 32793 - 57603 57604 - 32833 - 32841 32879 - 57605 57609 57607 - 57616 - 57665");
    EXPECT_EQ(Layout(*FindPopup(with, "&Tools")), "32788 - [Rule &Updates]");
    EXPECT_EQ(Layout(*FindPopup(with, "&Help")), "57670 32807 32800 32801 - 32835 32834 - 57664");
    // Style is in no menu.
    bool style = false;
    // This walks the sub-menus too, so Style is absent everywhere in the bar.
    ForEachItem(with, [&](const MenuNode& item) { style = style || item.id == 32785; });
    EXPECT_FALSE(style);
}

TEST(UiTables, RemovingACommandLeavesNoStraySeparator)
{
    // The fields are given in order: kind, id, text, children.
    auto command = [](uint32_t id) { return MenuNode{MenuNode::Kind::Command, id, {}, {}}; };
    const MenuNode separator{MenuNode::Kind::Separator, 0, {}, {}};
    MenuNode sub{MenuNode::Kind::Popup, 0, "sub", {command(1), separator, command(2)}};
    MenuNode menu{MenuNode::Kind::Popup, 0, {},
                  {command(9), separator, command(1), separator, command(3), separator, command(9), std::move(sub)}};
    // Both top-level 9s are removed. The separator left at the front is dropped, which gives "1 -
    // 3 - [sub]".
    EXPECT_TRUE(RemoveMenuCommand(menu, 9));
    EXPECT_EQ(Layout(menu), "1 - 3 - [sub]");
    // Removing 1 also reaches into the sub-menu. There the separator left at its front goes as
    // well, so only "2" remains.
    EXPECT_TRUE(RemoveMenuCommand(menu, 1));
    EXPECT_EQ(Layout(menu), "3 - [sub]");
    EXPECT_EQ(Layout(menu.children.back()), "2");
    // The return value reports whether anything was removed, so an absent id gives false.
    EXPECT_FALSE(RemoveMenuCommand(menu, 77));
}

} // namespace
