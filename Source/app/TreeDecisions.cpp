// The tree pane's decisions.
#include "app/TreeDecisions.h"

#include <QString>

#include "crawl/HttpStatus.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "foundation/MiscUtil.h"
#include "foundation/RunState.h"

namespace {

constexpr qsizetype kHoverLength = 256;

bool IdleWithMap(const UiSnapshot& snapshot)
{
    return OnUpdateIdleOnly(snapshot.runState) && snapshot.currentMap;
}

bool PageSelected(const UiSnapshot& snapshot)
{
    return snapshot.tree.kind == TreeItemKind::Page;
}

} // namespace

std::string TreeItemText(const CPage& page, int32_t mode)
{
    switch (mode) {
    case 0:
        return page.GetShortTitle().str();
    case 1:
        return page.GetTitle().str();
    default:
        break;
    }
    if (page.GetStatus() == HttpUserCreated)
        if (const CLink* own = page.FindOwnLink())
            return own->GetAbsoluteUrl().empty() ? own->GetWrittenUrl().str() : own->GetAbsoluteUrl().str();
    std::string relative = page.GetRelativeUrl();
    return relative.empty() ? page.GetUrl().str() : relative;
}

int TreeItemImage(int32_t status, uint32_t flags)
{
    if ((flags & kPageRefetch) != 0)
        return kTreeImageChanged;
    switch (status) {
    case HttpOk:
        return kTreeImageOk;
    case HttpNotVisited:
    case HttpUserCreated:
        return kTreeImagePage;
    default:
        return kTreeImageError;
    }
}

int TreeStateImage(bool shown, bool expanded)
{
    return (shown ? 1 : 2) + (expanded ? 2 : 0);
}

bool TreeItemHasOverlay(int32_t relation)
{
    return relation == RelationOutside;
}

DropPlace DropPlacement(bool onLabel, bool targetIsRootFirstChild)
{
    return onLabel || targetIsRootFirstChild ? DropPlace::FirstChild : DropPlace::After;
}

std::optional<size_t> FindInOrder(size_t count, std::optional<size_t> selected, bool backwards,
                                  const std::function<bool(size_t)>& match)
{
    if (count == 0)
        return std::nullopt;
    if (!backwards) {
        for (size_t i = selected ? *selected + 1 : 0; i < count; ++i)
            if (match(i))
                return i;
        return std::nullopt;
    }
    for (size_t i = selected ? std::min(*selected, count) : count; i-- > 0;)
        if (match(i))
            return i;
    return std::nullopt;
}

bool PageMatchesText(const CPage& page, std::string_view text)
{
    if (const CLink* own = page.FindOwnLink()) {
        if (FindNoCase(own->GetAbsoluteUrl().view(), text) || FindNoCase(own->GetWrittenUrl().view(), text))
            return true;
    }
    return FindNoCase(page.GetTitle().view(), text).has_value();
}

std::string TreeHoverText(const CPage* page, std::string_view documentPath)
{
    std::string text;
    if (page == nullptr)
        text = documentPath;
    else if (page->GetStatus() == HttpOk)
        text = page->GetUrl().str();
    else
        text = page->GetUrl().str() + " (" + page->GetStatusText() + ")";
    QString shown = QString::fromStdString(text);
    if (shown.size() > kHoverLength) {
        shown.truncate(kHoverLength);
        // Never half of a surrogate pair.
        if (shown.back().isHighSurrogate())
            shown.chop(1);
    }
    return shown.toStdString();
}

std::optional<CommandState> RuleTreeOpen(const UiSnapshot& snapshot)
{
    return CommandState{IdleWithMap(snapshot) && snapshot.tree.kind != TreeItemKind::None};
}

std::optional<CommandState> RuleTreeTool(const UiSnapshot& snapshot, int tool)
{
    return CommandState{IdleWithMap(snapshot) && PageSelected(snapshot) && snapshot.tools[tool != 0 ? 1 : 0]};
}

std::optional<CommandState> RuleTreeProperties(const UiSnapshot& snapshot, bool issues)
{
    const TreeItemKind kind = snapshot.tree.kind;
    if (kind == TreeItemKind::Root)
        return CommandState{IdleWithMap(snapshot)};
    return CommandState{IdleWithMap(snapshot) && kind == TreeItemKind::Page &&
                        !(issues && snapshot.tree.status == 1003)};
}

std::optional<CommandState> RuleTreeRename(const UiSnapshot& snapshot)
{
    return CommandState{IdleWithMap(snapshot) && PageSelected(snapshot)};
}

std::optional<CommandState> RuleTreeNewPage(const UiSnapshot& snapshot)
{
    return CommandState{IdleWithMap(snapshot) && PageSelected(snapshot)};
}

std::optional<CommandState> RuleTreeShowOnMap(const UiSnapshot& snapshot)
{
    const bool page = PageSelected(snapshot);
    return CommandState{OnUpdateIdleOnly(snapshot.runState) && page && snapshot.tree.depth > 1,
                        page && snapshot.tree.shown};
}

std::optional<CommandState> RuleTreeShowChildren(const UiSnapshot& snapshot)
{
    const bool page = PageSelected(snapshot);
    return CommandState{OnUpdateIdleOnly(snapshot.runState) && page && snapshot.tree.shown && snapshot.tree.hasChildren,
                        page && snapshot.tree.hasChildren && snapshot.tree.firstChildShown};
}

std::optional<CommandState> RuleTreeMarkChanged(const UiSnapshot& snapshot)
{
    const bool page = PageSelected(snapshot);
    return CommandState{OnUpdateIdleOnly(snapshot.runState) && page, page && snapshot.tree.changed};
}

std::optional<CommandState> RuleTreeRefreshMode(const UiSnapshot& snapshot, bool automatic)
{
    return CommandState{OnUpdateIdleOnly(snapshot.runState), snapshot.automaticRefresh == automatic};
}
