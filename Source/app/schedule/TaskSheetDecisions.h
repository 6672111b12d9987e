// What the task sheet decides without widgets: which fields of the Schedule tab a kind of trigger
// shows and whether a trigger may be kept; the Publish tab's list of sites, its selection and the
// address it shows; and where the task menu opens.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/publish/PublishSites.h"
#include "app/schedule/TaskStore.h"
#include "platform/browser/BrowserEngine.h"

// The Schedule tab's fields a kind shows (the time and the start date always).
struct TriggerFields {
    bool weekdays = false;
    bool dayOfMonth = false;
};
TriggerFields FieldsOfKind(TaskTrigger::Kind kind);

// The field a refusal points at, and why.
struct TriggerRefusal {
    enum class Field { time, weekdays, dayOfMonth };
    Field field = Field::time;
    std::string message;
};
// Why the trigger cannot be kept, none when it can: a weekly trigger needs a day; a trigger that
// runs once must start after now (local time), or it would never run.
std::optional<TriggerRefusal> CheckTaskTrigger(const TaskTrigger& trigger, std::time_t now);

// The Publish tab's list: "(None)" (data -1) first, then each site by its index.
struct PublishListRow {
    std::string text;
    int data = -1;
};
struct PublishList {
    std::vector<PublishListRow> rows;
    size_t selected = 0;     // the row of the task's site, else "(None)"
    bool enabled = true;     // false without a site
    bool noteShown = false;  // the note on setting up sites, without a site
};
// taskSite: the task's site, matched without case (the last equal name wins).
PublishList MakePublishList(const std::vector<PublishSite>& sites, const std::string& taskSite);
// The address shown for a row's data: the site's address, or "N/A" for "(None)".
std::string PublishAddressText(const std::vector<PublishSite>& sites, int data);
// The task's site for a row's data: the site's name, "" for "(None)".
std::string PublishSiteOfRow(const std::vector<PublishSite>& sites, int data);

// Where the task menu opens, in the main window's coordinates: the cursor when it lies inside rect
// (or without a rect), else rect's top-left corner.
struct MenuPoint {
    int x = 0;
    int y = 0;
    bool operator==(const MenuPoint&) const = default;
};
MenuPoint TaskMenuPoint(MenuPoint cursor, const std::optional<BrowserRect>& rect);

// Whether the web view showing the address shown shows the file of fileUrl (both file addresses
// of one path).
bool ShowsSameFile(const std::string& shown, const std::string& fileUrl);
