// The cool bar's decisions and the tree pane's, as tables over plain values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/CoolBarDecisions.h"
#include "app/TreeDecisions.h"
#include "crawl/Page.h"
#include "foundation/RunState.h"

namespace {

// The expected greys are fixed results of DisabledGrey: white stays 255 and black 0, and each pure
// primary gives its own grey. HotChannel keeps 0 and 255 and lowers the inner values listed.
TEST(CoolBarPictures, DisabledGreyAndHotChannels)
{
    struct Grey {
        QRgb colour;
        int grey;
    } greys[] = {{0xFF0000, 139}, {0x00FF00, 195}, {0x0000FF, 86}, {0x808080, 180}, {0xFFFFFF, 255}, {0x000000, 0}};
    for (const Grey& c : greys)
        EXPECT_EQ(DisabledGrey(qRed(c.colour), qGreen(c.colour), qBlue(c.colour)), c.grey) << std::hex << c.colour;
    struct Hot {
        int channel;
        int hot;
    } hots[] = {{0, 0}, {128, 97}, {200, 181}, {255, 255}};
    for (const Hot& c : hots)
        EXPECT_EQ(HotChannel(static_cast<uint8_t>(c.channel)), c.hot) << c.channel;

    // Over a picture: straight values, alpha kept in both forms.
    QImage picture(2, 1, QImage::Format_ARGB32);
    // Pixel 0 is half-transparent red; pixel 1 is fully transparent but still has colour channels.
    picture.setPixel(0, 0, qRgba(255, 0, 0, 128));
    picture.setPixel(1, 0, qRgba(128, 200, 255, 0));
    const QImage disabled = MakeDisabled(picture);
    // Red becomes the grey 139 from the table above and the alpha of 128 survives.
    EXPECT_EQ(disabled.pixel(0, 0), qRgba(139, 139, 139, 128));
    EXPECT_EQ(qAlpha(disabled.pixel(1, 0)), 0);
    const QImage hot = MakeHot(picture);
    EXPECT_EQ(hot.pixel(0, 0), qRgba(255, 0, 0, 128));
    // The colour channels of a fully transparent pixel still go through HotChannel (128 to 97, 200
    // to 181), so the values are not premultiplied by alpha.
    EXPECT_EQ(qRed(hot.pixel(1, 0)), 97);
    EXPECT_EQ(qGreen(hot.pixel(1, 0)), 181);
    EXPECT_EQ(qAlpha(hot.pixel(1, 0)), 0);
}

// Cases are (run state, view watched, web pane busy, current frame) to the expected next frame.
// Idle advances only while the pane is busy, checking advances on its own, and any state with no
// view watched rests at 0. Checking wraps from 14 to 0.
TEST(CoolBarIcon, NextFrameAndInterval)
{
    struct Case {
        int state;
        bool view;
        bool busy;
        int frame;
        int next;
    } cases[] = {
        {kRunIdle, true, false, 6, 0},       // idle and quiet: at rest
        {kRunIdle, true, true, 6, 7},        // the web pane loads
        {kRunIdle, false, true, 7, 0},       // no view watched
        {kRunChecking, true, false, 7, 8},   // a check runs
        {kRunChecking, true, false, 14, 0},  // wraps
        {kRunChecking, false, false, 14, 0}, // no view: at rest
        {kRunModal, true, false, 0, 1},
        {kRunStopping, true, false, 6, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextIconFrame(c.state, c.view, c.busy, c.frame), c.next)
            << "state " << c.state << " view " << c.view << " busy " << c.busy << " frame " << c.frame;
    // Frame 6 and frame 0 wait 140 ms; frame 7 waits 100 ms.
    EXPECT_EQ(IconTickInterval(6), 140);
    EXPECT_EQ(IconTickInterval(7), 100);
    EXPECT_EQ(IconTickInterval(0), 140);
    for (int state : {kRunIdle, kRunChecking, kRunModal})
        EXPECT_TRUE(IconAnimates(state)) << state;
    // Stopping does not animate, although NextIconFrame above still moves it from 6 to 7.
    for (int state : {kRunStarting, kRunStopping, kRunExiting})
        EXPECT_FALSE(IconAnimates(state)) << state;
}

// An empty or all-whitespace entry opens nothing. A javascript, jscript or vbscript scheme is
// refused in any letter case, after a leading space, and when split by a line break. Outer spaces
// are trimmed. CR, LF, tab, NUL and DEL inside the text are dropped. A percent escape and UTF-8
// letters are kept as typed.
TEST(CoolBarAddress, TypedText)
{
    struct Case {
        std::string typed;
        std::optional<std::string> opened;
    } cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\r\n\t", std::nullopt},
        {"javascript:x", std::nullopt},
        {" JScript:y", std::nullopt},
        {"JaVaScRiPt:alert(1)", std::nullopt},
        {"VBSCRIPT:msgbox", std::nullopt},
        {"java\nscript:x", std::nullopt}, // a line break does not hide the scheme
        {" example.org ", "example.org"},
        {"http://a.example/\r\nx", "http://a.example/x"},
        {std::string("a\0b", 3), "ab"},
        {"a\x7F" "b", "ab"},
        {"%00", "%00"},
        {"http://h/x.qchk", "http://h/x.qchk"},
        {"http://b\xC3\xBC" "cher.example/", "http://b\xC3\xBC" "cher.example/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedAddress(c.typed), c.opened) << c.typed;
}

TEST(CoolBarAddress, BoxListFromTheSetting)
{
    // The list holds an empty entry, one 1 MiB entry, then 1000 entries alternating empty and "u"
    // plus an odd index.
    std::vector<std::string> recent;
    recent.push_back("");
    recent.push_back(std::string(1 << 20, 'a'));
    for (int i = 0; i < 1000; ++i)
        recent.push_back(i % 2 == 0 ? "" : "u" + std::to_string(i));
    // Empty entries are skipped and at most ten remain: the long entry cut to kAddressMaxLength,
    // then u1, u3 and so on up to u17.
    const std::vector<std::string> entries = AddressBoxEntries(recent);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0].size(), static_cast<size_t>(kAddressMaxLength));
    EXPECT_EQ(entries[1], "u1");
    EXPECT_EQ(entries[9], "u17");
    // Cut on a character, never inside one.
    const std::vector<std::string> wide = AddressBoxEntries({std::string(3000, 'x') + "\xC3\xBC"});
    // Like the all-'a' entry, the cut entry is exactly kAddressMaxLength bytes.
    EXPECT_EQ(wide[0].size(), static_cast<size_t>(kAddressMaxLength));
}

// Status 200 shows the ok picture and 404 the error picture; 1000 and 1003 show the plain page
// picture while 1002 shows the error one. kPageRefetch turns any status into the changed picture,
// while kPageOnMap alone changes nothing.
TEST(TreePane, ItemPictures)
{
    struct Case {
        int32_t status;
        uint32_t flags;
        int image;
    } cases[] = {
        {200, 0, kTreeImageOk},
        {404, 0, kTreeImageError},
        {1000, 0, kTreeImagePage},
        {1003, 0, kTreeImagePage},
        {1002, 0, kTreeImageError},
        {200, kPageRefetch, kTreeImageChanged},
        {404, kPageRefetch | kPageOnMap, kTreeImageChanged},
        {200, kPageOnMap, kTreeImageOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TreeItemImage(c.status, c.flags), c.image) << c.status << " " << c.flags;
    // Each pair of flags gives its own state picture from 1 to 4; with a false second flag, true
    // gives 1 and false 2.
    EXPECT_EQ(TreeStateImage(true, false), 1);
    EXPECT_EQ(TreeStateImage(false, false), 2);
    EXPECT_EQ(TreeStateImage(true, true), 3);
    EXPECT_EQ(TreeStateImage(false, true), 4);
    // Of the relations 0 to 6, only relation 4 gets an overlay.
    for (int32_t relation = 0; relation <= 6; ++relation)
        EXPECT_EQ(TreeItemHasOverlay(relation), relation == 4) << relation;
}

TEST(TreePane, DropPlacement)
{
    // Either flag set drops the item as first child; only both clear places it after the target.
    EXPECT_EQ(DropPlacement(true, false), DropPlace::FirstChild);
    EXPECT_EQ(DropPlacement(false, true), DropPlace::FirstChild);
    EXPECT_EQ(DropPlacement(true, true), DropPlace::FirstChild);
    EXPECT_EQ(DropPlacement(false, false), DropPlace::After);
}

// With no selection the search starts at the first item going forwards or the last going
// backwards. With a selection it starts past the selected item, so a match that is selected is
// skipped. It does not wrap: forwards from 4 and backwards from 1 or 0 find nothing. An empty list
// finds nothing.
TEST(TreePane, FindInOrderWithoutWrapping)
{
    // Items 0-5; matches at 1 and 4.
    auto match = [](size_t i) { return i == 1 || i == 4; };
    struct Case {
        std::optional<size_t> selected;
        bool backwards;
        std::optional<size_t> found;
    } cases[] = {
        {std::nullopt, false, 1}, {std::nullopt, true, 4}, {0, false, 1}, {1, false, 4}, {4, false, std::nullopt},
        {5, true, 4},             {4, true, 1},            {1, true, std::nullopt},      {0, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindInOrder(6, c.selected, c.backwards, match), c.found)
            << (c.selected ? static_cast<int>(*c.selected) : -1) << " " << c.backwards;
    EXPECT_EQ(FindInOrder(0, std::nullopt, false, match), std::nullopt);
}

TEST(TreePane, CommandRules)
{
    // An idle map with a shown page at depth 2 that has a shown first child, and only the first
    // tool available.
    UiSnapshot page;
    page.runState = kRunIdle;
    page.currentMap = true;
    page.tree.kind = TreeItemKind::Page;
    page.tree.depth = 2;
    page.tree.shown = true;
    page.tree.hasChildren = true;
    page.tree.firstChildShown = true;
    page.tools[0] = true;
    EXPECT_EQ(RuleTreeOpen(page), (CommandState{true}));
    EXPECT_EQ(RuleTreeTool(page, 0), (CommandState{true}));
    EXPECT_EQ(RuleTreeTool(page, 1), (CommandState{false})) << "no second tool";
    EXPECT_EQ(RuleTreeRename(page), (CommandState{true}));
    // Where a second value is expected it is compared as well; for RuleTreeMarkChanged it follows
    // tree.changed, and for RuleTreeRefreshMode it follows the bool argument.
    EXPECT_EQ(RuleTreeShowOnMap(page), (CommandState{true, true}));
    EXPECT_EQ(RuleTreeShowChildren(page), (CommandState{true, true}));
    EXPECT_EQ(RuleTreeMarkChanged(page), (CommandState{true, false}));
    EXPECT_EQ(RuleTreeRefreshMode(page, true), (CommandState{true, true}));
    EXPECT_EQ(RuleTreeRefreshMode(page, false), (CommandState{true, false}));

    UiSnapshot top = page;
    // Depth 1 is the start page: it cannot be taken off the map, and with changed set the
    // mark-changed command reports that second value as true.
    top.tree.depth = 1;
    top.tree.changed = true;
    EXPECT_FALSE(RuleTreeShowOnMap(top)->enabled) << "the start page stays on the map";
    EXPECT_EQ(RuleTreeMarkChanged(top), (CommandState{true, true}));

    UiSnapshot root = page;
    // The root, other tree fields at their defaults, can be opened but not renamed, handed to a
    // tool or marked changed.
    root.tree = {};
    root.tree.kind = TreeItemKind::Root;
    EXPECT_TRUE(RuleTreeOpen(root)->enabled);
    EXPECT_FALSE(RuleTreeRename(root)->enabled);
    EXPECT_FALSE(RuleTreeTool(root, 0)->enabled);
    EXPECT_FALSE(RuleTreeMarkChanged(root)->enabled);

    UiSnapshot checking = page;
    // While a check runs, every one of these commands is disabled even for the same page.
    checking.runState = kRunChecking;
    for (const auto& state : {RuleTreeOpen(checking), RuleTreeRename(checking), RuleTreeShowOnMap(checking),
                              RuleTreeMarkChanged(checking), RuleTreeRefreshMode(checking, true)})
        EXPECT_FALSE(state->enabled);
    UiSnapshot none = page;
    // A default tree item (no kind set) cannot be opened.
    none.tree = {};
    EXPECT_FALSE(RuleTreeOpen(none)->enabled);
}

// A new page needs an idle run, an open map and a page item. Depth 1, a user-made status (1003)
// and a broken status (404) still allow it; the root, the placeholder, no selection, no map,
// checking and stopping do not. Only the enabled value is compared.
TEST(TreePane, NewPageRule)
{
    struct Case {
        const char* name;
        int runState;
        bool map;
        TreeItemKind kind;
        int32_t depth;
        int32_t status;
        bool enabled;
    };
    const Case cases[] = {
        {"a page", kRunIdle, true, TreeItemKind::Page, 3, 200, true},
        {"the start page (the root's first child)", kRunIdle, true, TreeItemKind::Page, 1, 200, true},
        {"a page the user made", kRunIdle, true, TreeItemKind::Page, 2, 1003, true},
        {"a broken page", kRunIdle, true, TreeItemKind::Page, 2, 404, true},
        {"the root", kRunIdle, true, TreeItemKind::Root, 0, 0, false},
        {"the placeholder", kRunIdle, true, TreeItemKind::Placeholder, 0, 0, false},
        {"nothing selected", kRunIdle, true, TreeItemKind::None, 0, 0, false},
        {"no map", kRunIdle, false, TreeItemKind::Page, 2, 200, false},
        {"checking", kRunChecking, true, TreeItemKind::Page, 2, 200, false},
        {"stopping", kRunStopping, true, TreeItemKind::Page, 2, 200, false},
    };
    for (const Case& c : cases) {
        UiSnapshot snapshot;
        snapshot.runState = c.runState;
        snapshot.currentMap = c.map;
        snapshot.tree.kind = c.kind;
        snapshot.tree.depth = c.depth;
        snapshot.tree.status = c.status;
        EXPECT_EQ(RuleTreeNewPage(snapshot), (CommandState{c.enabled})) << c.name;
    }
}

} // namespace
