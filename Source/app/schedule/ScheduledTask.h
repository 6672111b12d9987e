// One scheduled check: the document it updates, the task's name made from the document's file
// name, the publishing site, and the command line cron runs for it (the automatic run with its
// switches), written into a task and read back from one.
#pragma once

#include <optional>
#include <string>

#include "app/schedule/TaskStore.h"

class CScheduler;

class CScheduledTask {
public:
    // A task of an existing item, named name (EditTask): the document comes from ReadCommand.
    static CScheduledTask FromName(std::string name);
    // A task for the document at documentPath: the file name and the task name from it.
    explicit CScheduledTask(std::string documentPath);

    // The program (this executable's real path), the document's folder as the working folder,
    // the arguments [document, "/AUTOMAP"] and, with a site, "/PUBLISH" and the site, and the
    // environment the run keeps. Throws CMsgError when the document path or the site would not
    // reach the program as a plain parameter. Needs a work item.
    void WriteCommand();
    // True when "/AUTOMAP" is one of the item's arguments after the first; then the work item is
    // the item, the document path its first argument and the site the argument after
    // "/PUBLISH". The task name is kept.
    bool ReadCommand(const TaskItem& item);

    // Finds a free name ("base", "base 1", "base 2", ...), makes the work item and opens the
    // task sheet; nothing is written unless the sheet ends with OK.
    void Create(CScheduler& scheduler);
    // The task sheet with this caption; OK writes the command and the sheet's values and saves
    // the task; Cancel writes nothing. True on OK.
    bool ShowProperties(CScheduler& scheduler, const std::string& caption);

    const std::string& GetDocumentPath() const { return m_documentPath; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetTaskName() const { return m_taskName; }
    const std::string& GetPublishSite() const { return m_publishSite; }
    void SetPublishSite(std::string site) { m_publishSite = std::move(site); }
    const std::optional<TaskItem>& GetWorkItem() const { return m_item; }
    void SetWorkItem(TaskItem item) { m_item = std::move(item); }

private:
    CScheduledTask() = default;

    std::string m_documentPath;
    std::string m_fileName;
    std::string m_taskName;
    std::string m_publishSite;
    std::optional<TaskItem> m_item;
};

// The part of the path after its last "/" (the whole path without one).
std::string TaskFileName(const std::string& path);
// "Quorvale - <file name>", the document extension cut in any case, made valid UTF-8.
std::string TaskNameForDocument(const std::string& path);
// The next name to try when name is taken: trailing digits n give "base n+1" (any length),
// else "name 1"; trimmed first.
std::string NextTaskName(const std::string& name);
// Whether the value reaches the command line's parser as a plain parameter: not empty, not
// beginning with "-", not a switch.
bool IsPlainParameter(const std::string& value);
