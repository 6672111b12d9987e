// CScheduler: scheduled checks from the window. Schedules the open document, edits, renames and
// deletes tasks, shows the task list page in the web view and the task menu, over a task store
// (none: no scheduler) and the window's IScheduleUi. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ScriptServices.h"
#include "app/schedule/ScheduleUi.h"
#include "app/schedule/TaskStore.h"

class CCommandRegistry;

inline constexpr uint32_t kTaskMenuId = 219;
inline constexpr uint32_t kIdRenameTask = 32899;
inline constexpr uint32_t kIdTaskProperties = 32900;
inline constexpr uint32_t kIdDeleteTask = 32901;
inline constexpr const char* kTaskListTemplateName = "_TaskList.htm.xsl";
inline constexpr const char* kTaskListPageName = "tasks.htm";

// What the task list page shows besides the tasks.
struct TaskListParams {
    std::string graphicsDirUrl; // a file address ending in "/"
    std::string siteFile;       // the current document's path; "" unsaved
    bool newEnabled = false;    // a current map exists
};

// The task list XML: <tasks><task><name/><site-path/><site-file/><url/><trigger/></task>...
// for every item whose command is a scheduled check (ReadCommand), texts escaped.
std::string MakeTaskListXml(const std::vector<TaskItem>& items);
// The list transformed by the template into the page at outPath.
void WriteTaskListPage(const std::string& xml, const std::string& templatePath, const TaskListParams& params,
                       const std::string& outPath);

// What the scheduler reads of the program: the open document and the folders. The program's
// reads CMapDoc and the settings; tests give their own.
class IScheduleContext {
public:
    virtual ~IScheduleContext() = default;
    // The open document's path; "" when unsaved or none is open.
    virtual std::string GetDocumentPath() const = 0;
    virtual bool HasCurrentMap() const = 0;
    virtual std::string GetTemplatesFolder() const = 0;
    virtual std::string GetGraphicsFolder() const = 0;
};

class CScheduler : public IScriptScheduler {
public:
    // store null: no scheduler (every operation but FindTask and CreateWorkItem raises 0xE001A).
    // context null: the program's document and settings.
    CScheduler(ITaskStore* store, IScheduleUi& ui, const IScheduleContext* context = nullptr);

    void ScheduleDocument() override;
    void EditTask(const std::string& name) override;
    void ShowTaskMenu(const BrowserRect& rect, const std::string& name) override;
    void ShowTaskList(bool refresh) override;

    // The menu at the cursor inside rect, else at its corner; without a rect Rename is refused.
    void ShowTaskMenu(const std::optional<BrowserRect>& rect, const std::string& name);
    void RenameTask(const std::string& oldName, const std::string& newName);
    void DeleteTask(const std::string& name);
    // The last task of that name; none without a store.
    std::optional<TaskItem> FindTask(const std::string& name);
    // A new item in memory (nothing written): the comment, the creator and a daily trigger at the
    // next full hour. None without a store.
    std::optional<TaskItem> CreateWorkItem(const std::string& name);

    // The task menu's commands, with this scheduler as owner and no enable rules.
    void RegisterCommands(CCommandRegistry& registry);
    // Runs a command of the task menu on the context task; false for another id.
    bool OnTaskCommand(uint32_t id);

    ITaskStore* GetStore() const { return m_store; }
    IScheduleUi& GetUi() const { return m_ui; }
    const std::string& GetContextTaskName() const { return m_contextName; }
    // Where the task list page is written: "tasks.htm" in the process's temporary folder.
    static std::string TaskListPath();

private:
    void RequireStore(int line) const;

    ITaskStore* m_store;
    IScheduleUi& m_ui;
    std::unique_ptr<IScheduleContext> m_programContext; // when no context was given
    const IScheduleContext* m_context;
    std::string m_contextName;
    std::optional<BrowserRect> m_contextRect;
};

// The scheduler of a window with the task store it owns: the crontab of FindCrontabCommand()
// with "crontab.lock" in the data folder, or none when no crontab program is found.
class CWindowScheduler : public CScheduler {
public:
    CWindowScheduler(std::unique_ptr<ITaskStore> store, IScheduleUi& ui);

private:
    std::unique_ptr<ITaskStore> m_ownedStore;
};
std::unique_ptr<CScheduler> MakeScheduler(IScheduleUi& ui);
