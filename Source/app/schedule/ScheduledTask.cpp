// One scheduled check and its command line.
#include "app/schedule/ScheduledTask.h"

#include <algorithm>
#include <set>

#include "app/CmdLine.h"
#include "app/KelvorApp.h"
#include "app/schedule/Scheduler.h"
#include "foundation/Error.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/ProductVersion.h"
#include "foundation/TextConvert.h"
#include "platform/AsciiCase.h"
#include "platform/Process.h"

namespace {

constexpr uint32_t kIdsScheduleCaption = 40150;
constexpr uint32_t kIdsBadDocumentParameter = 40156;
constexpr uint32_t kIdsBadSiteParameter = 40157;
constexpr const char* kAutomap = "/AUTOMAP";
constexpr const char* kPublish = "/PUBLISH";

// The error is thrown as a pointer to a heap object, so handlers catch CMsgError*.
[[noreturn]] void Refuse(uint32_t id, const std::string& value)
{
    throw new CMsgError(FormatStringTableText(id, value.c_str()), kErrorNoScheduler, QV_SOURCE_FILE, __LINE__);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal text plus one, leading zeros dropped.
std::string Increment(std::string_view digits)
{
    // An empty text or one of only zeros counts as "0" and yields "1"; "009" becomes "9" and then
    // "10", and "99" carries into the prefix to give "100".
    const size_t first = digits.find_first_not_of('0');
    std::string number = first == std::string_view::npos ? std::string(1, '0') : std::string(digits.substr(first));
    for (size_t i = number.size(); i-- > 0;) {
        if (number[i] != '9') {
            ++number[i];
            return number;
        }
        number[i] = '0';
    }
    return "1" + number;
}

} // namespace

std::string TaskFileName(const std::string& path)
{
    // "/home/u/site" gives "site"; a path without '/' is returned unchanged.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TaskNameForDocument(const std::string& path)
{
    std::string file = TaskFileName(path);
    const std::string& extension = GetDocumentExtension();
    // The extension is cut only from the end of the name, in any case, and only when the name is
    // at least as long as the extension.
    if (!extension.empty() && file.size() >= extension.size() &&
        EqualsNoCase(std::string_view(file).substr(file.size() - extension.size()), extension))
        file.resize(file.size() - extension.size());
    return OsToUtf8(std::string(kProductName) + " - " + file);
}

std::string NextTaskName(const std::string& name)
{
    // Trailing blanks are trimmed first, so "Report 2 " gives "Report 3". "Report9" gives "Report
    // 10" (a blank is inserted), "Report" gives "Report 1", and "42" gives "43", because the base
    // is empty.
    std::string_view trimmed = TrimAsciiWhiteSpace(name);
    size_t digits = trimmed.size();
    while (digits > 0 && IsDigit(trimmed[digits - 1]))
        --digits;
    if (digits == trimmed.size())
        return std::string(trimmed) + " 1";
    std::string base(TrimAsciiWhiteSpace(trimmed.substr(0, digits)));
    std::string number = Increment(trimmed.substr(digits));
    return base.empty() ? number : base + " " + number;
}

bool IsPlainParameter(const std::string& value)
{
    // The value is plain only when the command-line parser takes all of it as the file name;
    // anything the parser treats as a switch, or changes, fails.
    CMapCmdLine parsed;
    parsed.ParseParam(value);
    return !value.empty() && parsed.fileName == value;
}

CScheduledTask CScheduledTask::FromName(std::string name)
{
    CScheduledTask task;
    task.m_taskName = std::move(name);
    return task;
}

CScheduledTask::CScheduledTask(std::string documentPath)
    : m_documentPath(std::move(documentPath)), m_fileName(TaskFileName(m_documentPath)),
      m_taskName(TaskNameForDocument(m_documentPath))
{}

void CScheduledTask::WriteCommand()
{
    // Without a work item there is nothing to write into.
    if (!m_item)
        return;
    // Both values are checked before any field is written, so a refusal leaves the item as it was.
    if (!IsPlainParameter(m_documentPath))
        Refuse(kIdsBadDocumentParameter, m_documentPath);
    if (!m_publishSite.empty() && !IsPlainParameter(m_publishSite))
        Refuse(kIdsBadSiteParameter, m_publishSite);
    m_item->program = GetProgramPath();
    size_t slash = m_documentPath.rfind('/');
    // The working folder keeps its final '/': "/a/b/site" gives "/a/b/". A path without '/' gives
    // an empty folder.
    m_item->workFolder = slash == std::string::npos ? std::string() : m_documentPath.substr(0, slash + 1);
    // ReadCommand relies on this order: the document first and "/AUTOMAP" after it.
    m_item->arguments = {m_documentPath, kAutomap};
    if (!m_publishSite.empty()) {
        m_item->arguments.push_back(kPublish);
        m_item->arguments.push_back(m_publishSite);
    }
    m_item->environment = GetKeptEnvironment();
}

bool CScheduledTask::ReadCommand(const TaskItem& item)
{
    const auto& args = item.arguments;
    // The document is argument 0, so the search for "/AUTOMAP" starts at argument 1; fewer than
    // two arguments can never be a scheduled check.
    if (args.size() < 2 || std::find(args.begin() + 1, args.end(), kAutomap) == args.end())
        return false;
    m_item = item;
    m_documentPath = args[0];
    m_fileName = TaskFileName(m_documentPath);
    m_publishSite.clear();
    auto publish = std::find(args.begin() + 1, args.end(), kPublish);
    // A "/PUBLISH" that is the last argument has no site after it, so it is ignored.
    if (publish != args.end() && publish + 1 != args.end())
        m_publishSite = *(publish + 1);
    return true;
}

void CScheduledTask::Create(CScheduler& scheduler)
{
    if (scheduler.GetStore() == nullptr)
        return;
    // One read of the table: the loop tries names until one is free, which always happens.
    std::set<std::string> taken;
    // The names are read once, so a name taken by another process between this read and the save
    // is not seen here.
    for (const TaskItem& item : scheduler.GetStore()->List())
        taken.insert(item.name);
    // Steps "X", "X 1", "X 2", ... until the name is not in the set; m_taskName keeps the free
    // name even if no work item is made.
    while (taken.count(m_taskName) != 0)
        m_taskName = NextTaskName(m_taskName);
    m_item = scheduler.CreateWorkItem(m_taskName);
    if (!m_item)
        return;
    ShowProperties(scheduler, FormatStringTableText(kIdsScheduleCaption, m_fileName.c_str()));
}

bool CScheduledTask::ShowProperties(CScheduler& scheduler, const std::string& caption)
{
    if (!m_item || scheduler.GetStore() == nullptr)
        return false;
    const bool publishTab = HasGlobalPrefs() && GetGlobalPrefs().showPublishMenu != 0;
    // The sheet edits a copy, so Cancel leaves both the trigger and the site unchanged.
    TaskSheetValues values{m_item->trigger, m_publishSite};
    if (!scheduler.GetUi().ShowTaskSheet(caption, publishTab, values))
        return false;
    // The site is set before WriteCommand because WriteCommand reads it; if WriteCommand throws,
    // the trigger and name are not set and nothing is saved.
    m_publishSite = values.publishSite;
    WriteCommand();
    m_item->trigger = values.trigger;
    // The item is saved under the task's name, which Create made free.
    m_item->name = m_taskName;
    scheduler.GetStore()->Save(*m_item);
    return true;
}
