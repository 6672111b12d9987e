// The document's commands that open a window of another module: the site-properties sheet,
// the rule options dialog and the scheduler. The window module installs them when it makes the
// main window; while one is empty its commands stay greyed. All run on the user-interface thread
// only.
#pragma once

#include <functional>

// Shows the site-properties sheet modally, opened at page startPage (0: the site, 1: its crawl
// problems); the sheet writes what the user changed itself.
using SitePropertiesSheet = std::function<void(int startPage)>;
void SetSitePropertiesSheet(SitePropertiesSheet sheet);
// The installed sheet; empty when none.
const SitePropertiesSheet& GetSitePropertiesSheet();

// Runs the rule options dialog modally; true when it ended with OK (the rule base then holds the
// user's choices).
using RulesDialogAction = std::function<bool()>;
void SetRulesDialog(RulesDialogAction action);
// The installed dialog; empty when none.
const RulesDialogAction& GetRulesDialog();

class IScriptScheduler;
// The scheduled checks' operations of the document's commands (borrowed; null: none, and Schedule
// Update and View Schedule stay greyed).
void SetDocumentScheduler(IScriptScheduler* scheduler);
IScriptScheduler* GetDocumentScheduler();
