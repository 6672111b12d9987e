// The pop-up menus of the script members and the document's operations for them.
#include "app/ScriptServices.h"

#include "app/CommandTable.h"
#include "app/MapDoc.h"
#include "app/MenuTable.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/Utf8.h"

namespace {

// Flattens the tree: a sub-menu's items are appended in place, without its title, so the result is
// one flat list; a separator becomes id 0 with empty text.
void AddItems(PopupMenu& menu, const MenuNode& node)
{
    for (const MenuNode& child : node.children) {
        switch (child.kind) {
        case MenuNode::Kind::Command:
            menu.items.push_back({child.id, CommandMenuText(child.id)});
            break;
        case MenuNode::Kind::Separator:
            menu.items.push_back({0, {}});
            break;
        case MenuNode::Kind::Popup:
            AddItems(menu, child);
            break;
        }
    }
}

} // namespace

PopupMenu MakePopupMenu(uint32_t menuId)
{
    PopupMenu menu;
    // An unknown id leaves the menu empty, with no radio or default command.
    if (std::optional<MenuNode> node = LoadMenuResource(menuId))
        AddItems(menu, *node);
    return menu;
}

bool CMapDocScriptDocument::SaveModified()
{
    // Without a document there is nothing to save, so the answer is true and the caller goes
    // ahead.
    CMapDoc* document = GetMapDoc();
    return document == nullptr || document->SaveModified();
}

void CMapDocScriptDocument::Build(const std::string& address, int mode)
{
    // Build and RecheckPage do nothing when no document exists.
    if (CMapDoc* document = GetMapDoc())
        document->Build(address.c_str(), mode);
}

bool CMapDocScriptDocument::HasTreeDocument() const
{
    return GetMapDoc() != nullptr;
}

void CMapDocScriptDocument::RecheckPage(CPage& page)
{
    if (CMapDoc* document = GetMapDoc())
        document->RecheckPage(&page);
}
