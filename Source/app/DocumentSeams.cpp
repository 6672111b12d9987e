// The installed windows of the document's commands.
#include "app/DocumentSeams.h"

#include <utility>

namespace {

// The sheet lives in a function-local static built on the first call, so a Get before any Set
// returns an empty function rather than reading an object that was never constructed.
SitePropertiesSheet& SheetSlot()
{
    static SitePropertiesSheet sheet;
    return sheet;
}

// Not owned: only the pointer is stored, so the caller must keep the scheduler alive while it is
// installed; it stays null until SetDocumentScheduler is called.
IScriptScheduler* g_scheduler = nullptr;

RulesDialogAction& RulesSlot()
{
    static RulesDialogAction action;
    return action;
}

} // namespace

// Move-assigns over the sheet installed before, so passing an empty function takes the sheet away
// again.
void SetSitePropertiesSheet(SitePropertiesSheet sheet) { SheetSlot() = std::move(sheet); }

const SitePropertiesSheet& GetSitePropertiesSheet() { return SheetSlot(); }

void SetRulesDialog(RulesDialogAction action) { RulesSlot() = std::move(action); }

const RulesDialogAction& GetRulesDialog() { return RulesSlot(); }

void SetDocumentScheduler(IScriptScheduler* scheduler) { g_scheduler = scheduler; }

IScriptScheduler* GetDocumentScheduler() { return g_scheduler; }
