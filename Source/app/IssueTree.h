// The issue tree of the page-issues lists: for one page or the whole check, one top node (the
// first listed page's status) with a node per listed page holding its address, the page that
// linked it, the further status lines and its issues. Built from plain values in one pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/RunTool.h"

class CPage;
class CWeb;

// The pictures of the list (resources/bitmaps/50028.png); 5 to 9 are the status table's icons.
inline constexpr int kIssueImageAddress = 0;
inline constexpr int kIssueImageOk = 1;
inline constexpr int kIssueImageLinkedFrom = 2;
inline constexpr int kIssueImageIssue = 3;
inline constexpr int kIssueImageUnknownFailure = 4;
inline constexpr int kIssueImageCount = 10;

// What the tree shows of one page.
struct IssueTreeIssue {
    std::string description;
    std::vector<int32_t> lines;
};
struct IssueTreePage {
    int32_t pageId = 0;
    int32_t status = 200;
    std::string statusText;
    std::string address;
    std::string linkedFrom; // empty when not known
    std::vector<IssueTreeIssue> issues;
};

struct IssueTreeNode {
    std::string text;
    int image = 0;
    int32_t pageId = 0; // 0: no page
    bool bold = false;
    bool expanded = false;
    std::vector<IssueTreeNode> children;
};

enum class IssueTreeScope { OnePage, WholeCheck };

// The tree's top nodes (always one): for OnePage the page (its status's picture) or, for status
// 200, "No problems were found."; for WholeCheck the pages whose status is listed in the status
// table (not the 200 row) with that row's picture and the unlisted failures with picture 4.
std::vector<IssueTreeNode> BuildIssueTree(const std::vector<IssueTreePage>& pages, IssueTreeScope scope);

// The facts of a page as the tree shows them.
IssueTreePage DescribeIssuePage(const CPage& page);
// Every page of the check that has a map-tree node, sites then pages in order.
std::vector<IssueTreePage> CollectIssuePages(const CWeb& web);

// Which commands of an issue-list item's pop-up menu are on: Open for a page whose status is
// below 400 or above 599, Edit and View Source for such a page when the tool is set.
struct IssueMenuState {
    bool open = false;
    bool edit = false;
    bool viewSource = false;
};
IssueMenuState IssueItemMenuState(const CPage* page, bool hasEditTool, bool hasSourceTool);

// What a user's tool runs on for a page: its own link's address, protocol kind and, for a local
// file, the file's path.
ToolTarget PageToolTarget(const CPage& page);
// Loads the page in the main window's browser (its errors are thrown as the load's).
void LoadPageInBrowser(CPage& page);
// Runs "Tool Paths" entry tool on the page when that tool is set (errors are reported).
void RunToolOnPage(const CPage& page, int tool);
