// What the members of window.external reach outside the web view: the pop-up menus through a
// presenter, and the help, print, document and scheduler operations through small interfaces
// their own modules implement. The web view borrows them; tests give fakes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/browser/BrowserEngine.h"

class CPage;

// A pop-up menu as the presenter shows it.
struct PopupMenuItem {
    uint32_t id = 0;  // the command; 0 for a separator
    std::string text; // with its "&" mnemonic
};
struct PopupMenu {
    std::vector<PopupMenuItem> items;
    uint32_t radioId = 0;   // the radio-marked command; 0: none
    uint32_t defaultId = 0; // the default command; 0: none
};

// The menu of the menu table with that id, its items' texts from the command table; empty when
// the table holds no such menu.
PopupMenu MakePopupMenu(uint32_t menuId);

class IMenuPresenter {
public:
    virtual ~IMenuPresenter() = default;
    // Shows the menu at the mouse cursor until the user chose or dismissed it (events run
    // meanwhile); the chosen command's id, 0 when dismissed.
    virtual uint32_t Track(const PopupMenu& menu) = 0;
};

class IScriptHelp {
public:
    virtual ~IScriptHelp() = default;
    // The main window's Help Topics.
    virtual void ShowHelpTopics() = 0;
};

class IScriptPrint {
public:
    virtual ~IScriptPrint() = default;
    // The browser's own print and page-setup dialogs for the shown page.
    virtual void Print() = 0;
    virtual void PageSetup() = 0;
};

// The document operations of the members and menu commands.
class IScriptDocument {
public:
    virtual ~IScriptDocument() = default;
    // Whether the check may be replaced (the user may save it first); false: leave it.
    virtual bool SaveModified() = 0;
    // Starts a check or map of address in mode (CMapDoc::Build).
    virtual void Build(const std::string& address, int mode) = 0;
    // Whether a document is on the tree pane (Recheck Page needs one).
    virtual bool HasTreeDocument() const = 0;
    virtual void RecheckPage(CPage& page) = 0;
};

// The scheduled checks' operations. Each may throw a CError (the caller reports and deletes it).
class IScriptScheduler {
public:
    virtual ~IScriptScheduler() = default;
    virtual void ScheduleDocument() = 0;
    virtual void EditTask(const std::string& name) = 0;
    // rect: the element's rectangle in the main window's client coordinates.
    virtual void ShowTaskMenu(const BrowserRect& rect, const std::string& name) = 0;
    // The list of scheduled checks in the web view; refresh: read the tasks anew.
    virtual void ShowTaskList(bool refresh) = 0;
};

// The document operations on the program's document (CMapDoc).
class CMapDocScriptDocument : public IScriptDocument {
public:
    bool SaveModified() override;
    void Build(const std::string& address, int mode) override;
    bool HasTreeDocument() const override;
    void RecheckPage(CPage& page) override;
};

// What the web view borrows (null: none). Without help or print operations the members log that
// they are not available; without a document they use CMapDocScriptDocument; without a scheduler
// the task members report 0xE001A.
struct ScriptServices {
    IMenuPresenter* menus = nullptr;
    IScriptHelp* help = nullptr;
    IScriptPrint* print = nullptr;
    IScriptDocument* document = nullptr;
    IScriptScheduler* scheduler = nullptr;
};
