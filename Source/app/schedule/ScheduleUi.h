// What the scheduler asks of the window: the task sheet, the task menu, the rename dialog, the
// save-first question and Save As, and showing its task list in the web view. The window module
// implements it; tests give fakes. User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/ScriptServices.h"
#include "app/schedule/TaskStore.h"

// What the task sheet edits: the trigger on the Schedule tab, the publishing site on the Publish
// tab ("" for none).
struct TaskSheetValues {
    TaskTrigger trigger;
    std::string publishSite;
};

class IScheduleUi {
public:
    virtual ~IScheduleUi() = default;
    // The task sheet with this caption: the Schedule tab, and the Publish tab when showPublishTab.
    // On OK the values hold the user's choices and the answer is true; Cancel leaves them as they
    // were and answers false.
    virtual bool ShowTaskSheet(const std::string& caption, bool showPublishTab,
                               TaskSheetValues& values) = 0;
    // Shows the menu at the mouse cursor when it lies inside rect (main-window coordinates), else
    // at rect's top-left corner; without a rect at the cursor. The chosen command, 0 when
    // dismissed.
    virtual uint32_t TrackTaskMenu(const PopupMenu& menu, const std::optional<BrowserRect>& rect) = 0;
    // The Edit Name dialog on name; the new name on OK, nullopt on Cancel.
    virtual std::optional<std::string> EditName(const std::string& name) = 0;
    // The question that the document must be saved before it is scheduled (0xE0022, Yes and No);
    // true for Yes.
    virtual bool AskSaveBeforeScheduling() = 0;
    // The document's Save As; true when the document was saved under a name.
    virtual bool SaveDocumentAs() = 0;
    // Shows the file address in the main web view: reloaded when the view shows it already, else
    // navigated to (under the navigation guard).
    virtual void ShowFileInView(const std::string& fileUrl) = 0;
};
