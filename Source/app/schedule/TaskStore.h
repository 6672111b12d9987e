// Scheduled tasks kept as marked blocks in the user's crontab: the task and its trigger, the
// store interface and the crontab store, the cron line written for a task and the trigger text.
#pragma once

#include "platform/RunProcess.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint32_t kErrorNoScheduler = 0xE001A;

// One trigger per task. weekdays: bit 0 Sunday ... bit 6 Saturday (weekly only).
struct TaskTrigger {
    enum class Kind { once, daily, weekly, monthly };
    Kind kind = Kind::daily;
    int year = 1970, month = 1, day = 1; // start date
    int hour = 0, minute = 0;
    unsigned weekdays = 0;
    int dayOfMonth = 1; // monthly only
    bool operator==(const TaskTrigger&) const = default;
};

struct TaskItem {
    std::string name;
    std::string comment;
    std::string creator;
    std::string program;
    std::string workFolder;
    std::vector<std::string> arguments;
    std::vector<std::string> environment; // "NAME=value"
    TaskTrigger trigger;
    bool operator==(const TaskItem&) const = default;
};

class ITaskStore {
public:
    virtual ~ITaskStore() = default;
    virtual std::vector<TaskItem> List() = 0;
    // Exact, case-sensitive; the last of equal names.
    virtual std::optional<TaskItem> Find(const std::string& name) = 0;
    // Replaces the block of item.name, else appends one.
    virtual void Save(const TaskItem& item) = 0;
    // False (nothing written) when newName exists already.
    virtual bool Add(const std::string& newName, const TaskItem& item) = 0;
    virtual bool Remove(const std::string& name) = 0;
    // False (nothing written) when oldName is missing or newName exists.
    virtual bool Rename(const std::string& oldName, const std::string& newName) = 0;
};

// Each byte outside A-Za-z0-9-._~/ as %XX (upper case).
std::string PercentEncode(std::string_view text);
// nullopt for a bad escape or a byte that PercentEncode never writes raw.
std::optional<std::string> PercentDecode(std::string_view text);

// The text quoted for sh in single quotes and escaped for cron ("%" as "\%", a backslash before
// a "%" outside the quotes). Throws CMsgError for a line break or another control character.
std::string QuoteForCron(std::string_view text);

// The five cron time fields of a trigger.
std::string FormatCronFields(const TaskTrigger& trigger);
// The whole schedule line (no newline); throws CMsgError for what cannot be written.
std::string FormatScheduleLine(const TaskItem& item);
// Our block for the item: BEGIN, data, schedule and END lines, each ending in "\n".
std::string FormatTaskBlock(const TaskItem& item);

// The first full hour strictly after now in local time; an hour missing on a daylight-saving
// change is skipped.
std::time_t NextFullHour(std::time_t now);

// "At 14:00 every day, starting 2025-01-02" and the like.
std::string FormatTriggerText(const TaskTrigger& trigger);

// The environment a scheduled run keeps from this process (QUORVALE_HOME, QUORVALE_SETTINGS,
// XDG_CONFIG_HOME, XDG_DATA_HOME when set).
std::vector<std::string> GetKeptEnvironment();

// $QUORVALE_CRONTAB when set, else crontab found on PATH; "" when there is none.
std::string FindCrontabCommand();

// The parsed table: lines outside our blocks as they were, our valid blocks by item.
struct CrontabTable {
    struct Segment {
        bool ours = false;
        bool changed = false;
        std::string raw; // the bytes as read (for an unchanged block too)
        TaskItem item;
    };
    std::vector<Segment> segments;
    static CrontabTable Parse(std::string_view text);
    std::string Format() const;
    // Index of the last of our blocks with this name.
    std::optional<size_t> FindLast(const std::string& name) const;
};

class CCrontabTaskStore : public ITaskStore {
public:
    // command "" means no scheduler: every operation throws CError 0xE001A.
    CCrontabTaskStore(std::string command, std::string lockPath,
                      std::chrono::milliseconds lockWait = std::chrono::seconds(10),
                      std::chrono::milliseconds runLimit = std::chrono::seconds(10));

    std::vector<TaskItem> List() override;
    std::optional<TaskItem> Find(const std::string& name) override;
    void Save(const TaskItem& item) override;
    bool Add(const std::string& newName, const TaskItem& item) override;
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& oldName, const std::string& newName) override;

private:
    class CLock;
    void CheckScheduler() const;
    ProcessResult Run(const std::string& option, const std::string& input);
    std::string ReadTable();
    void WriteTable(const std::string& text);

    std::string m_command;
    std::string m_lockPath;
    std::chrono::milliseconds m_lockWait;
    std::chrono::milliseconds m_runLimit;
};
