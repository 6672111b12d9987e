// The scheduler of the window and the task list page.
#include "app/schedule/Scheduler.h"

#include "app/CommandRegistry.h"
#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/schedule/ScheduledTask.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlDoc.h"
#include "platform/AsciiCase.h"
#include "platform/Url.h"

#include <ctime>

namespace {

constexpr uint32_t kIdsScheduleCaption = 40150;
constexpr uint32_t kIdsCreatedBy = 40151;
constexpr uint32_t kIdsNotADocument = 40155;
constexpr const char* kCreator = "Zentrova";

// Reads the open document and the global settings; with no document or no settings it answers ""
// or false.
class CProgramScheduleContext : public IScheduleContext {
public:
    std::string GetDocumentPath() const override
    {
        CMapDoc* document = GetMapDoc();
        return document != nullptr ? document->GetPathName() : std::string();
    }
    bool HasCurrentMap() const override
    {
        CMapDoc* document = GetMapDoc();
        return document != nullptr && document->HasCurrentMap();
    }
    std::string GetTemplatesFolder() const override
    {
        return HasGlobalPrefs() ? GetGlobalPrefs().templatesFolder : std::string();
    }
    std::string GetGraphicsFolder() const override
    {
        return HasGlobalPrefs() ? GetGlobalPrefs().graphicsFolder : std::string();
    }
};

// Only the text is escaped; the element name is written as given.
void AppendElement(std::string& xml, const char* name, std::string_view text)
{
    xml += '<';
    xml += name;
    xml += '>';
    xml += XmlEscape(text);
    xml += "</";
    xml += name;
    xml += '>';
}

// A rect with zero or negative width or height counts as no rect.
bool IsEmpty(const BrowserRect& rect)
{
    return rect.width <= 0 || rect.height <= 0;
}

} // namespace

std::string MakeTaskListXml(const std::vector<TaskItem>& items)
{
    std::string xml = "<tasks>";
    for (const TaskItem& item : items) {
        // The name is taken from the item itself, and items that are not scheduled checks are left
        // off the page.
        CScheduledTask task = CScheduledTask::FromName(item.name);
        if (!task.ReadCommand(item))
            continue;
        xml += "<task>";
        AppendElement(xml, "name", OsToUtf8(item.name));
        AppendElement(xml, "site-path", OsToUtf8(task.GetDocumentPath()));
        AppendElement(xml, "site-file", OsToUtf8(task.GetFileName()));
        // The "url" element holds the publishing site's name, not an address.
        AppendElement(xml, "url", OsToUtf8(task.GetPublishSite()));
        AppendElement(xml, "trigger", FormatTriggerText(item.trigger));
        xml += "</task>";
    }
    xml += "</tasks>";
    return xml;
}

void WriteTaskListPage(const std::string& xml, const std::string& templatePath, const TaskListParams& params,
                       const std::string& outPath)
{
    CXmlDoc list;
    list.LoadXMLUtf8(xml);
    CXmlDoc stylesheet;
    stylesheet.Load(templatePath, XmlSourceKind::Template);
    stylesheet.SetXslNamespace();
    stylesheet.SetXslParam("graphicsDirUrl", params.graphicsDirUrl);
    stylesheet.SetXslParam("siteFile", OsToUtf8(params.siteFile));
    // The flag reaches the template as the integer 1 or 0.
    stylesheet.SetXslParam("newEnabled", int64_t{params.newEnabled ? 1 : 0});
    list.TransformToFile(stylesheet, outPath);
}

CScheduler::CScheduler(ITaskStore* store, IScheduleUi& ui, const IScheduleContext* context)
    : m_store(store), m_ui(ui)
{
    // With no context given, the scheduler makes and owns the program's context, so m_context
    // stays valid for the scheduler's whole life.
    if (context == nullptr) {
        m_programContext = std::make_unique<CProgramScheduleContext>();
        context = m_programContext.get();
    }
    m_context = context;
}

void CScheduler::RequireStore(int line) const
{
    // The error is thrown as a pointer and carries the caller's line, not this one.
    if (m_store == nullptr)
        throw new CError(kErrorNoScheduler, 0, QV_SOURCE_FILE, line);
}

std::string CScheduler::TaskListPath()
{
    return GetProcessTempFolder() + kTaskListPageName;
}

std::optional<TaskItem> CScheduler::FindTask(const std::string& name)
{
    if (m_store == nullptr)
        return std::nullopt;
    return m_store->Find(name);
}

std::optional<TaskItem> CScheduler::CreateWorkItem(const std::string& name)
{
    if (m_store == nullptr)
        return std::nullopt;
    TaskItem item;
    item.name = name;
    item.comment = std::string(LoadStringTableText(kIdsCreatedBy));
    item.creator = kCreator;
    // The first run is at the next full hour in local time; tm_year counts from 1900 and tm_mon
    // from 0, hence the corrections.
    std::time_t start = NextFullHour(std::time(nullptr));
    std::tm local{};
    localtime_r(&start, &local);
    item.trigger.kind = TaskTrigger::Kind::daily;
    item.trigger.year = local.tm_year + 1900;
    item.trigger.month = local.tm_mon + 1;
    item.trigger.day = local.tm_mday;
    item.trigger.hour = local.tm_hour;
    item.trigger.minute = 0;
    // One weekday bit, with Sunday as bit 0: a Wednesday (tm_wday 3) gives 8. Weekdays and
    // dayOfMonth are filled in so that switching the trigger's kind in the sheet starts from the
    // same day.
    item.trigger.weekdays = 1u << local.tm_wday;
    item.trigger.dayOfMonth = local.tm_mday;
    return item;
}

void CScheduler::ScheduleDocument()
{
    RequireStore(__LINE__);
    std::string path = m_context->GetDocumentPath();
    if (path.empty()) {
        // An unsaved document must first be saved; if the user says No or cancels Save As, nothing
        // is scheduled and the list is not shown.
        if (!m_ui.AskSaveBeforeScheduling() || !m_ui.SaveDocumentAs())
            return;
        // The path is read again because Save As gives the document its name.
        path = m_context->GetDocumentPath();
        if (path.empty())
            return;
    }
    // The unattended run opens only site-check documents: any other task would fail every time.
    if (!IsDocumentFileName(path))
        throw new CMsgError(FormatStringTableText(kIdsNotADocument, path.c_str(), GetDocumentExtension().c_str()),
                            kErrorNoScheduler, QV_SOURCE_FILE, __LINE__);
    CScheduledTask task(path);
    task.Create(*this);
    ShowTaskList(true);
}

void CScheduler::EditTask(const std::string& name)
{
    RequireStore(__LINE__);
    CScheduledTask task = CScheduledTask::FromName(name);
    // When the task is missing or is not a scheduled check, no sheet opens, but the list is still
    // shown again.
    if (std::optional<TaskItem> item = FindTask(name); item && task.ReadCommand(*item))
        task.ShowProperties(*this, FormatStringTableText(kIdsScheduleCaption, name.c_str()));
    ShowTaskList(true);
}

void CScheduler::RenameTask(const std::string& oldName, const std::string& newName)
{
    RequireStore(__LINE__);
    // A blank or whitespace-only name is logged and ignored; other names go to the store as given.
    if (TrimAsciiWhiteSpace(newName).empty()) {
        LogPrintf(LOG_ERRORS, "Scheduler: a task is not renamed to an empty name\n");
        return;
    }
    m_store->Rename(oldName, newName);
}

void CScheduler::DeleteTask(const std::string& name)
{
    RequireStore(__LINE__);
    m_store->Remove(name);
}

void CScheduler::ShowTaskList(bool /*refresh: the list is read anew every time*/)
{
    RequireStore(__LINE__);
    const std::string xml = MakeTaskListXml(m_store->List());
    TaskListParams params;
    std::string graphics = m_context->GetGraphicsFolder();
    params.graphicsDirUrl = CreateFileUrl(graphics);
    // The page expects the graphics folder's address to end in '/'.
    if (!params.graphicsDirUrl.empty() && params.graphicsDirUrl.back() != '/')
        params.graphicsDirUrl += '/';
    params.siteFile = m_context->GetDocumentPath();
    params.newEnabled = m_context->HasCurrentMap();
    const std::string path = TaskListPath();
    // The templates folder and the template name are joined as they are, with no separator added.
    WriteTaskListPage(xml, m_context->GetTemplatesFolder() + kTaskListTemplateName, params, path);
    m_ui.ShowFileInView(CreateFileUrl(path));
}

void CScheduler::ShowTaskMenu(const BrowserRect& rect, const std::string& name)
{
    // An empty rect becomes no rect, which disables Rename in OnTaskCommand.
    ShowTaskMenu(IsEmpty(rect) ? std::nullopt : std::optional<BrowserRect>(rect), name);
}

void CScheduler::ShowTaskMenu(const std::optional<BrowserRect>& rect, const std::string& name)
{
    RequireStore(__LINE__);
    PopupMenu menu = MakePopupMenu(kTaskMenuId);
    menu.defaultId = kIdTaskProperties;
    // The context is set before the menu is tracked, because commands that the registry runs
    // through OnTaskCommand act on this name.
    m_contextName = name;
    m_contextRect = rect;
    // The context is cleared and the list shown again however the command ends.
    struct ClearContext {
        CScheduler& scheduler;
        ~ClearContext()
        {
            scheduler.m_contextName.clear();
            scheduler.m_contextRect.reset();
        }
    };
    {
        ClearContext clear{*this};
        // A dismissed menu returns 0, which OnTaskCommand answers with false and otherwise
        // ignores.
        OnTaskCommand(m_ui.TrackTaskMenu(menu, rect));
    }
    ShowTaskList(true);
}

bool CScheduler::OnTaskCommand(uint32_t id)
{
    if (id != kIdRenameTask && id != kIdTaskProperties && id != kIdDeleteTask)
        return false;
    // A task-menu command with no context task, or without a store, is treated as handled but does
    // nothing.
    if (m_contextName.empty() || m_store == nullptr)
        return true;
    const std::string name = m_contextName;
    switch (id) {
    case kIdRenameTask:
        // Renaming needs the element the menu was opened for.
        if (m_contextRect)
            if (std::optional<std::string> newName = m_ui.EditName(name))
                RenameTask(name, *newName);
        break;
    case kIdTaskProperties:
        EditTask(name);
        break;
    case kIdDeleteTask:
        DeleteTask(name);
        break;
    }
    return true;
}

void CScheduler::RegisterCommands(CCommandRegistry& registry)
{
    for (uint32_t id : {kIdRenameTask, kIdTaskProperties, kIdDeleteTask})
        registry.Register(CommandOwner::Scheduler, id, [this, id] { OnTaskCommand(id); });
}

// The base receives the raw pointer before the unique_ptr is moved into m_ownedStore; the move
// keeps the same object, so the pointer stays valid.
CWindowScheduler::CWindowScheduler(std::unique_ptr<ITaskStore> store, IScheduleUi& ui)
    : CScheduler(store.get(), ui), m_ownedStore(std::move(store))
{}

std::unique_ptr<CScheduler> MakeScheduler(IScheduleUi& ui)
{
    std::unique_ptr<ITaskStore> store;
    // Without a crontab program the store stays null, and the scheduler then raises its
    // no-scheduler error on every operation except FindTask and CreateWorkItem.
    if (std::string command = FindCrontabCommand(); !command.empty()) {
        std::string dataFolder = HasGlobalPrefs() ? GetGlobalPrefs().dataFolder : std::string();
        // With no settings the data folder is "", and the lock path is just "crontab.lock".
        store = std::make_unique<CCrontabTaskStore>(command, dataFolder + "crontab.lock");
    }
    return std::make_unique<CWindowScheduler>(std::move(store), ui);
}
